// `vendrel`: the command line that calls the library's exported functions as a host does.
// This file holds the global options, the command parser and dispatcher, the help texts
// built from the commands' own descriptions, and the names of the library's result codes.
// Each family of commands lives in a file of its own.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "cli.hpp"
#include "vendrel.h"

#ifndef VENDREL_CLI_VERSION
#define VENDREL_CLI_VERSION "unknown"
#endif

namespace vendrel::cli {

namespace {

struct ResultInfo {
    const char* name;
    const char* meaning;
};

// A switch over the header's enum without a default, so that a code added to the header
// and not named here stops the build (-Wswitch); values outside the enum fall through to
// the answer after it.
ResultInfo LookUpResult(int code) {
    // ResultCode is int-sized (the header asserts it) and the compilers this is built with
    // give it the range of int, so every code converts.
    switch (static_cast<ResultCode>(code)) {
        case ResultSlowDown:
            return {"ResultSlowDown", "the service asks to poll less often"};
        case ResultPending:
            return {"ResultPending", "the user has not approved the request yet"};
        case ResultOk:
            return {"ResultOk", "success"};
        case ResultFailed:
            return {"ResultFailed", "an unexpected answer, or a failure without a code of its own"};
        case ResultInvalidArgument:
            return {"ResultInvalidArgument",
                    "an argument was refused: null, a bad index or an unknown type code"};
        case ResultTransportFailed:
            return {"ResultTransportFailed",
                    "the exchange did not complete: name lookup, connection, TLS or time-out"};
        case ResultValueMissing:
            return {"ResultValueMissing", "the answer lacks the expected value"};
        case ResultUnauthorized:
            return {"ResultUnauthorized", "the service refused the credentials"};
        case ResultBufferTooSmall:
            return {"ResultBufferTooSmall", "a value is longer than its buffer allows"};
        case ResultForbidden:
            return {"ResultForbidden", "the service forbids the request"};
        case ResultLoginTicketMissing:
            return {"ResultLoginTicketMissing",
                    "the login gave no ticket: wrong mail address or password"};
        case ResultClientUnavailable:
            return {"ResultClientUnavailable", "no HTTP transfer could be set up"};
        case ResultOutOfMemory:
            return {"ResultOutOfMemory", "the library ran out of memory"};
        case ResultStartTimeRejected:
            return {"ResultStartTimeRejected", "the scheduled start is not in the future"};
        case ResultEndTimeRejected:
            return {"ResultEndTimeRejected",
                    "the scheduled end is not after the scheduled start"};
        case ResultValueRejected:
            return {"ResultValueRejected", "the service rejected a value as invalid"};
        case ResultStreamKeyMissing:
            return {"ResultStreamKeyMissing", "the answer held no stream key"};
        case ResultEmbedSettingRejected:
            return {"ResultEmbedSettingRejected", "the service refused the embed setting"};
    }
    return {"unknown result code", "not a code of this library"};
}

const std::vector<const Family*>& Families() {
    static const std::vector<const Family*> families = {
        &HelloFamily(), &ProxyFamily(), &CdnFamily(),
        &TwitchFamily(), &HitboxFamily(), &NicoFamily(), &YoutubeFamily(),
        &UStreamFamily(),
    };
    return families;
}

const char* const kGlobalOptions[] = {"--settings-file", "--setting", "--proxy"};

bool IsGlobalOption(const std::string& name) {
    for (const char* option : kGlobalOptions) {
        if (name == option) return true;
    }
    return name == "--version";
}

bool IsHelp(const std::string& token) { return token == "--help" || token == "-h"; }

std::string Path(const Family& family, const Command& command) {
    return "vendrel " + family.name + (command.name.empty() ? "" : " " + command.name);
}

// The command as the lists show it: its words and operands.
std::string ShortForm(const Family& family, const Command& command) {
    std::string form = family.name + (command.name.empty() ? "" : " " + command.name);
    if (!command.operands.empty()) form += " " + command.operands;
    return form;
}

std::string UsageLine(const Family& family, const Command& command) {
    std::string line = Path(family, command);
    if (!command.operands.empty()) line += " " + command.operands;
    for (const auto& option : command.options) {
        std::string word = option.name;
        if (!option.valueName.empty()) word += " " + option.valueName;
        line += option.required ? " " + word : " [" + word + "]";
    }
    return line;
}

void PrintCommandHelp(const Family& family, const Command& command) {
    std::string summary = command.summary;
    if (!summary.empty() && summary[0] >= 'a' && summary[0] <= 'z') {
        summary[0] = static_cast<char>(summary[0] - 'a' + 'A');
    }
    std::printf("Usage: %s\n\n%s.\n", UsageLine(family, command).c_str(), summary.c_str());
    if (!command.details.empty()) std::printf("\n%s", command.details.c_str());
    std::printf("\nOptions:\n");
    Table options;
    for (const auto& option : command.options) {
        std::string word = option.name;
        if (!option.valueName.empty()) word += " " + option.valueName;
        options.Add({"  " + word, option.help + (option.required ? "" : " (optional)")});
    }
    options.Add({"  -h, --help", "show this text"});
    options.Print();
    std::printf("\nGlobal options (--settings-file, --setting, --proxy) go before the command;"
                " see 'vendrel --help'.\n");
}

void PrintFamilyHelp(const Family& family) {
    std::printf("Usage: vendrel %s COMMAND [ARGUMENTS]\n\n%s.\n\nCommands:\n",
                family.name.c_str(), family.summary.c_str());
    Table commands;
    for (const auto& command : family.commands) {
        commands.Add({"  " + ShortForm(family, command), command.summary});
    }
    commands.Print();
    std::printf("\nRun 'vendrel %s COMMAND --help' for a command's options.\n",
                family.name.c_str());
}

void PrintGlobalHelp() {
    std::printf(
        "Usage: vendrel [GLOBAL OPTIONS] COMMAND [ARGUMENTS]\n"
        "\n"
        "Calls the functions of the Vendrel library the way a streaming encoder does: one\n"
        "command per feature, the answers as readable text.\n"
        "\n"
        "Global options (they go before the command, and apply in the order given):\n"
        "  --settings-file PATH  apply every Name=Value line of PATH as a library setting\n"
        "                        ('#' starts a comment line; blank lines are skipped)\n"
        "  --setting NAME=VALUE  apply one library setting; may be repeated\n"
        "  --proxy URL           send every request through this proxy:\n"
        "                        [scheme://][user:password@]host[:port]\n"
        "  -h, --help            show this text; after a command, that command's help\n"
        "  --version             show the program's version\n"
        "\n"
        "Commands:\n");
    Table commands;
    for (const Family* family : Families()) {
        for (const auto& command : family->commands) {
            commands.Add({"  " + ShortForm(*family, command), command.summary});
        }
    }
    commands.Print();
    std::printf(
        "\n"
        "Run 'vendrel COMMAND --help' for a command's options.\n"
        "\n"
        "Settings: GoogleAccountsHost, GoogleApisHost, TwitchApiHost, TwitchWebHost,\n"
        "HitboxApiHost, UStreamWebHost, UStreamApiHost, UStreamGatewayHost, NicoSecureHost,\n"
        "NicoLiveHost (each host[:port]), NicoSecurePort, NicoLivePort, DeviceGrantType,\n"
        "UStreamClientId, UStreamClientCredential, HitboxAppToken, HitboxAppHash and\n"
        "CaBundle (a PEM file of trusted CA certificates). An empty value restores the\n"
        "built-in default. Keep credentials in a settings file, not in --setting.\n"
        "\n"
        "Secrets: tokens and passwords are never taken as command-line arguments (others\n"
        "could read them in the process list) and never printed. A token comes from\n"
        "--token-file FILE, or --token-file - for standard input; a trailing line break is\n"
        "dropped. A password comes from --password-file FILE, else from a prompt that does\n"
        "not echo when standard input is a terminal, else from standard input.\n"
        "\n"
        "Exit status:\n"
        "  0  the command succeeded\n"
        "  1  the library or the service reported a failure; its result code is printed\n"
        "  2  the command line was wrong\n"
        "\n"
        "Trying it offline with the simulator:\n"
        "  vendrel-sim --settings-file /tmp/sim.settings &\n"
        "  vendrel --settings-file /tmp/sim.settings twitch ingests --client-id demo\n"
        "vendrel-sim accepts these demo credentials:\n"
        "  Twitch      any non-empty client ID; token sim-twitch-token; channel simchannel\n"
        "  legacy key  login demo, password demo-password\n"
        "  Hitbox      token sim-hitbox-token; user simcaster is a broadcaster; login\n"
        "              simcaster, password demo-password; request token sim-request-token\n"
        "  YouTube     client sim-client-id.apps.googleusercontent.com, secret\n"
        "              sim-client-secret; token sim-youtube-token\n"
        "  UStream     user demo, password demo-password; token sim-ustream-token\n"
        "  NicoNico    mail demo@example.com, password demo-password\n"
        "  ping        127.0.0.1 and the port on the '# PingPort=' line of the settings file\n");
}

// A global option waiting to be applied once the command line has been read whole.
struct GlobalSetting {
    std::string option;
    std::string value;
};

void ApplyGlobal(const GlobalSetting& global) {
    if (global.option == "--settings-file") {
        ApplySettingsFile(global.value);
    } else if (global.option == "--setting") {
        ApplySetting(global.value, "--setting");
    } else {
        const int result = SetVendrelProxy(global.value.c_str());
        if (result != ResultOk) {
            // The address is not echoed: it may hold a password.
            throw UsageError("--proxy: the library refused the proxy address (over 255 "
                             "characters?): SetVendrelProxy returned " +
                             DescribeResult(result));
        }
    }
}

// Splits "--name=value" into its two parts; `value` is left alone without "=".
std::string OptionName(const std::string& token, std::string& value, bool& inlineValue) {
    const std::size_t equals = token.find('=');
    inlineValue = equals != std::string::npos;
    if (inlineValue) value = token.substr(equals + 1);
    return token.substr(0, equals);
}

bool LooksLikeOption(const std::string& token) { return token.size() > 1 && token[0] == '-'; }

// Reads a command's operands and options from tokens[start...].
Arguments ParseCommand(const Family& family, const Command& command,
                       const std::vector<std::string>& tokens, std::size_t start) {
    std::vector<std::string> operands;
    std::map<std::string, std::string> options;
    bool onlyOperands = false;
    for (std::size_t i = start; i < tokens.size(); ++i) {
        const std::string& token = tokens[i];
        if (onlyOperands || !LooksLikeOption(token)) {
            operands.push_back(token);
            continue;
        }
        if (token == "--") {
            onlyOperands = true;
            continue;
        }
        std::string value;
        bool inlineValue = false;
        const std::string name = OptionName(token, value, inlineValue);
        const Option* spec = nullptr;
        for (const auto& option : command.options) {
            if (option.name == name) spec = &option;
        }
        if (!spec) {
            throw UsageError("unknown option " + name +
                             (IsGlobalOption(name) ? " here: global options go before the command"
                                                   : ""));
        }
        if (options.count(name)) throw UsageError(name + " is given twice");
        if (spec->valueName.empty()) {
            if (inlineValue) throw UsageError(name + " takes no value");
        } else if (!inlineValue) {
            if (i + 1 >= tokens.size()) throw UsageError(name + " needs a value " + spec->valueName);
            value = tokens[++i];
        }
        options[name] = value;
    }
    if (operands.size() < command.minOperands) {
        throw UsageError(command.operands.empty() ? "missing operand"
                                                  : "missing operand: expected " + command.operands);
    }
    if (operands.size() > command.maxOperands) {
        throw UsageError("unexpected operand '" + operands[command.maxOperands] + "'");
    }
    for (const auto& option : command.options) {
        if (option.required && !options.count(option.name)) {
            throw UsageError("missing option " + option.name + " " + option.valueName);
        }
    }
    return Arguments(Path(family, command), std::move(operands), std::move(options));
}

const Family* FindFamily(const std::string& name) {
    for (const Family* family : Families()) {
        if (family->name == name) return family;
    }
    return nullptr;
}

const Command* FindCommand(const Family& family, const std::string& name) {
    for (const auto& command : family.commands) {
        if (command.name == name) return &command;
    }
    return nullptr;
}

std::string CommandNames(const Family& family) {
    std::string names;
    for (const auto& command : family.commands) {
        names += (names.empty() ? "" : ", ") + command.name;
    }
    return names;
}

int Run(const std::vector<std::string>& tokens, std::string& helpPath) {
    std::vector<GlobalSetting> globals;
    std::size_t i = 0;
    for (; i < tokens.size() && LooksLikeOption(tokens[i]); ++i) {
        if (IsHelp(tokens[i])) {
            PrintGlobalHelp();
            return kExitOk;
        }
        if (tokens[i] == "--version") {
            std::printf("vendrel %s\n", VENDREL_CLI_VERSION);
            return kExitOk;
        }
        std::string value;
        bool inlineValue = false;
        const std::string name = OptionName(tokens[i], value, inlineValue);
        if (!IsGlobalOption(name) || name == "--version") {
            throw UsageError("unknown global option " + name);
        }
        if (!inlineValue) {
            if (i + 1 >= tokens.size()) throw UsageError(name + " needs a value");
            value = tokens[++i];
        }
        globals.push_back({name, value});
    }
    if (i == tokens.size()) throw UsageError("missing command");

    const Family* family = FindFamily(tokens[i]);
    if (!family) throw UsageError("unknown command '" + tokens[i] + "'");
    helpPath = "vendrel " + family->name;
    ++i;
    const Command* command = family->commands.size() == 1 && family->commands[0].name.empty()
                                 ? &family->commands[0]
                                 : nullptr;
    if (!command) {
        if (i == tokens.size()) {
            throw UsageError("missing " + family->name + " command: one of " + CommandNames(*family));
        }
        if (IsHelp(tokens[i])) {
            PrintFamilyHelp(*family);
            return kExitOk;
        }
        // A command may have two words ("third-party channels").
        if (i + 1 < tokens.size()) command = FindCommand(*family, tokens[i] + " " + tokens[i + 1]);
        if (command) {
            ++i;
        } else {
            command = FindCommand(*family, tokens[i]);
        }
        if (!command) {
            throw UsageError("unknown " + family->name + " command '" + tokens[i] +
                             "': one of " + CommandNames(*family));
        }
        helpPath += " " + command->name;
        ++i;
    }
    for (std::size_t j = i; j < tokens.size() && tokens[j] != "--"; ++j) {
        if (IsHelp(tokens[j])) {
            PrintCommandHelp(*family, *command);
            return kExitOk;
        }
    }
    const Arguments arguments = ParseCommand(*family, *command, tokens, i);
    const std::string commandHelp = helpPath;
    helpPath = "vendrel";  // a global option is wrong: the program's help tells of them
    for (const auto& global : globals) ApplyGlobal(global);
    helpPath = commandHelp;
    return command->run(arguments);
}

}  // namespace

const char* ResultName(int code) { return LookUpResult(code).name; }

const char* ResultMeaning(int code) { return LookUpResult(code).meaning; }

std::string DescribeResult(int code) {
    return std::to_string(code) + " (" + ResultName(code) + ": " + ResultMeaning(code) + ")";
}

int ReportFailure(const char* function, int code) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s failed: %s\n", function, DescribeResult(code).c_str());
    return kExitFailed;
}

}  // namespace vendrel::cli

int main(int argc, char** argv) {
    using namespace vendrel::cli;
    const std::vector<std::string> tokens(argv + 1, argv + argc);
    std::string helpPath = "vendrel";
    try {
        const int status = Run(tokens, helpPath);
        std::fflush(stdout);
        return status;
    } catch (const UsageError& error) {
        std::fflush(stdout);
        std::fprintf(stderr, "vendrel: %s\nTry '%s --help'.\n", error.what(), helpPath.c_str());
        return kExitUsage;
    } catch (const std::exception& error) {
        std::fflush(stdout);
        std::fprintf(stderr, "vendrel: %s\n", error.what());
        return kExitFailed;
    }
}
