// `vendrel`: the command line that calls the library's exported functions as a host does.
// This file holds the global options, the command parser and dispatcher, and the help texts
// built from the commands' own descriptions. Each family of commands lives in a file of its
// own.
#include <algorithm>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "cli.hpp"
#include "vendrel.h"

#ifndef VENDREL_CLI_VERSION
// A build can define this name on its own; without such a definition the program still compiles
// and PrintVersion shows "unknown" as its version.
#define VENDREL_CLI_VERSION "unknown"
#endif

namespace vendrel::cli {

namespace {

// Global options with a value, then the flags.
const std::vector<std::string> kGlobalValueOptions = {"--settings-file", "--setting", "--proxy",
                                                      "--proxy-credentials-file"};
// The two lists of names decide what IsGlobalOption accepts, supply the candidates for a mistyped
// global option and are handed to BashCompletion. A new global option therefore starts here, but
// Run or ApplyGlobal must also act on it, and its line in PrintGlobalHelp is written by hand.
const std::vector<std::string> kGlobalFlags = {"--json", "--version", "--help", "-h"};

// Compares whole names, so a token such as "--setting=Name=Value" has to go through OptionName
// first. Run uses the answer to accept an option before the command, ParseCommand to tell a
// misplaced global option from an unknown one.
bool IsGlobalOption(const std::string& name) {
    for (const auto* list : {&kGlobalValueOptions, &kGlobalFlags}) {
        for (const auto& option : *list) {
            if (name == option) return true;
        }
    }
    return false;
}

// Help texts and scripts are text in either mode: --json does not wrap them.
void TextOnly() { SetJsonMode(false); }

bool IsHelp(const std::string& token) { return token == "--help" || token == "-h"; }

// A nameless command adds nothing to its family, which gives "vendrel help"; a named one gives
// "vendrel nico stream".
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
        if (option.hidden) continue;
        std::string word = option.name;
        if (!option.valueName.empty()) word += " " + option.valueName;
        line += option.required ? " " + word : " [" + word + "]";
    }
    return line;
}

const char kJsonEnvelope[] =
    "With --json (before the command or after it) the answer is one JSON object on\n"
    "standard output, for a success and for a failure alike: schemaVersion (1; the\n"
    "fields keep their names and meanings while it stays, new ones may be added),\n"
    "command, ok, exitCode;\n"
    "result, resultName and resultText (the library's result code, its name and meaning);\n"
    "report (the library's call report: exportName, step, method, host, httpStatus,\n"
    "transportCode, transportText, transportDetail, serviceReason, serviceMessage,\n"
    "leftBehind, result); on a failure error (the message) and function (the export that\n"
    "failed), or error and suggestion for a usage mistake; and data, the command's own\n"
    "fields.\n";

// The exit-code table, each meaning wrapped to the width of a terminal.
void PrintExitCodes(const char* indent) {
    constexpr std::size_t kWidth = 88;
    for (const auto& entry : kExitCodes) {
        std::string line = std::string(indent) + std::to_string(entry.status) + "  ";
        const std::size_t hang = line.size();
        std::string word;
        std::string words = entry.meaning;
        std::size_t at = 0;
        bool first = true;
        while (at < words.size()) {
            const std::size_t blank = std::min(words.find(' ', at), words.size());
            word = words.substr(at, blank - at);
            at = blank + 1;
            if (!first && line.size() + 1 + word.size() > kWidth) {
                std::printf("%s\n", line.c_str());
                line.assign(hang, ' ');
                first = true;
            }
            line += (first ? "" : " ") + word;
            first = false;
        }
        std::printf("%s\n", line.c_str());
    }
}

void PrintCommandHelp(const Family& family, const Command& command) {
    TextOnly();
    std::string summary = command.summary;
    if (!summary.empty() && summary[0] >= 'a' && summary[0] <= 'z') {
        summary[0] = static_cast<char>(summary[0] - 'a' + 'A');
    }
    std::printf("Usage: %s\n\n%s.\n", UsageLine(family, command).c_str(), summary.c_str());
    if (!command.details.empty()) std::printf("\n%s", command.details.c_str());
    std::printf("\nOptions:\n");
    Table options;
    for (const auto& option : command.options) {
        if (option.hidden) continue;
        std::string word = option.name;
        if (!option.valueName.empty()) word += " " + option.valueName;
        options.Add({"  " + word, option.help + (option.required ? "" : " (optional)")});
    }
    options.Add({"  -h, --help", "show this text"});
    options.Print();
    std::printf("\nJSON fields (data, with --json): %s\n",
                command.fields.empty() ? "none" : command.fields.c_str());
    std::printf("\nGlobal options (--settings-file, --setting, --proxy, --proxy-credentials-file,\n"
                "--json) go before the command or after it; see 'vendrel --help'.\n");
}

void PrintFamilyHelp(const Family& family) {
    TextOnly();
    // Unlike a command's summary, the family's is not capitalized here, so it has to be written
    // with a capital letter and without a final period.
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
    TextOnly();
    std::printf(
        "Usage: vendrel [GLOBAL OPTIONS] COMMAND [ARGUMENTS]\n"
        "\n"
        "Calls the functions of the Vendrel library the way a streaming encoder does: one\n"
        "command per feature, the answers as readable text or as JSON.\n"
        "\n"
        "Global options (before the command or after it; they apply in the order given):\n"
        "  --settings-file PATH  apply every Name=Value line of PATH as a library setting\n"
        "                        ('#' starts a comment line; blank lines are skipped)\n"
        "  --setting NAME=VALUE  apply one library setting; may be repeated (not for the\n"
        "                        credential settings, which belong in a settings file)\n"
        "  --proxy URL           send every request through this proxy:\n"
        "                        [scheme://][user@]host[:port], no password in it\n"
        "  --proxy-credentials-file FILE|-\n"
        "                        the proxy's user:password, from FILE or standard input\n"
        "  --json                answer with one JSON object on standard output\n"
        "  -h, --help            show this text; after a command, that command's help\n"
        "  --version             show the program's and the library's versions\n"
        "\n"
        "Commands:\n");
    Table commands;
    for (const Family* family : AllFamilies()) {
        for (const auto& command : family->commands) {
            commands.Add({"  " + ShortForm(*family, command), command.summary});
        }
    }
    commands.Print();
    std::string settings;
    for (const auto& name : SettingNames()) settings += (settings.empty() ? "" : ", ") + name;
    std::printf(
        "\n"
        "Run 'vendrel help COMMAND' or 'vendrel COMMAND --help' for a command's options and\n"
        "JSON fields; 'vendrel completion bash|zsh|fish' prints a completion script.\n"
        "\n"
        "Settings: %s.\n"
        "Hosts are host[:port]; CaBundle is a PEM file of trusted CA certificates. An empty\n"
        "value restores the built-in default.\n"
        "\n"
        "Secrets: arguments show in the process list, so no secret is taken as one. A token\n"
        "comes from --token-file FILE, or --token-file - for standard input; a trailing line\n"
        "break is dropped. A password comes from --password-file FILE, else from a prompt\n"
        "that does not echo when standard input is a terminal, else from standard input.\n"
        "Client secrets, request and refresh tokens come from their own -file options; the\n"
        "proxy's password from --proxy-credentials-file; the credential settings\n"
        "(%s) from --settings-file only.\n"
        "A secret file holds one line; standard input can feed one of them only.\n"
        "Tokens a command receives are written to its --token-out file (mode 600, checked\n"
        "before the first request), never printed. Printed are what an encoder is given to\n"
        "stream with: stream keys, stream names and RTMP addresses (which may hold a key),\n"
        "and the user code of a sign-in.\n"
        "\n"
        "%s"
        "\n",
        settings.c_str(), CredentialSettingList().c_str(), kJsonEnvelope);
    std::printf(
        "Exit status, the same for every command ('vendrel help exit-codes'):\n");
    PrintExitCodes("  ");
    std::printf(
        "\n"
        "Trying it offline with the simulator (it writes the settings file, then the ready\n"
        "file once it serves):\n"
        "  dir=$(mktemp -d)   # a folder of your own: the settings lead to your tokens\n"
        "  vendrel-sim --settings-file \"$dir/sim.settings\" --ready-file \"$dir/sim.ready\" &\n"
        "  for i in $(seq 100); do [ -e \"$dir/sim.ready\" ] && break; sleep 0.1; done\n"
        "  [ -e \"$dir/sim.ready\" ] || { echo 'vendrel-sim did not start' >&2; exit 1; }\n"
        "  vendrel --settings-file \"$dir/sim.settings\" twitch ingests\n"
        "vendrel-sim accepts these demo credentials:\n"
        "  Twitch      any non-empty client ID; token sim-twitch-token; channel simchannel;\n"
        "              the device sign-in ('twitch login') is approved at its third check\n"
        "  legacy key  login demo, password demo-password\n"
        "  Hitbox      token sim-hitbox-token; user simcaster is a broadcaster; login\n"
        "              simcaster, password demo-password; request token sim-request-token\n"
        "  YouTube     client sim-client-id.apps.googleusercontent.com, secret\n"
        "              sim-client-secret; token sim-youtube-token\n"
        "  UStream     user demo, password demo-password; token sim-ustream-token\n"
        "  NicoNico    mail demo@example.com, password demo-password\n"
        "  ping        127.0.0.1 and the port on the '# PingPort=' line of the settings file\n");
}

// The words of a command line after the program's name, as the parser reads them.
struct Cursor {
    // Only a reference is kept, so the vector must outlive the cursor; a temporary list of words
    // would leave it dangling.
    const std::vector<std::string>& tokens;
    std::size_t at = 0;
    bool done() const { return at >= tokens.size(); }
    // Valid only while done() is false, since nothing checks the index here.
    const std::string& word() const { return tokens[at]; }
};

const Family* FindFamily(const std::string& name) {
    for (const Family* family : AllFamilies()) {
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

// Tells a family that is itself a command, such as "help", from one that needs a second word.
// CommandOrThrow, PrintHelpFor and Run all rely on it to decide whether a command name must
// follow.
bool IsSingle(const Family& family) {
    return family.commands.size() == 1 && family.commands[0].name.empty();
}

std::string CommandNames(const Family& family) {
    std::string names;
    for (const auto& command : family.commands) {
        names += (names.empty() ? "" : ", ") + command.name;
    }
    return names;
}

std::vector<std::string> FamilyNames() {
    std::vector<std::string> names;
    for (const Family* family : AllFamilies()) names.push_back(family->name);
    return names;
}

// Turns the null of FindFamily into a usage mistake, so callers get a reference they need not
// test. UnknownName adds the nearest family name when one is close enough.
const Family& FamilyOrThrow(const std::string& name) {
    const Family* family = FindFamily(name);
    if (!family) throw UnknownName("unknown command '" + name + "'", name, FamilyNames());
    return *family;
}

// The command at the cursor within `family` (one word, or two as in "third-party
// channels"); the cursor moves past it.
const Command& CommandOrThrow(const Family& family, Cursor& cursor) {
    if (IsSingle(family)) return family.commands[0];
    if (cursor.done()) {
        throw UsageError("missing " + family.name + " command: one of " + CommandNames(family));
    }
    const Command* command = nullptr;
    if (cursor.at + 1 < cursor.tokens.size()) {
        command = FindCommand(family, cursor.word() + " " + cursor.tokens[cursor.at + 1]);
        if (command) ++cursor.at;
    }
    if (!command) command = FindCommand(family, cursor.word());
    if (!command) {
        // The first word of a two-word command ("third-party"): what may follow it.
        std::string seconds;
        for (const auto& each : family.commands) {
            if (each.name.rfind(cursor.word() + " ", 0) == 0) {
                seconds += (seconds.empty() ? "" : ", ") + each.name.substr(cursor.word().size() + 1);
            }
        }
        if (!seconds.empty()) {
            const bool given = cursor.at + 1 < cursor.tokens.size();
            throw UsageError((given ? "unknown " : "missing ") + family.name + " " +
                             cursor.word() + " command" +
                             (given ? " '" + cursor.tokens[cursor.at + 1] + "'" : "") +
                             ": one of " + seconds);
        }
        std::vector<std::string> names;
        for (const auto& each : family.commands) names.push_back(each.name);
        throw UnknownName("unknown " + family.name + " command '" + cursor.word() + "': one of " +
                              CommandNames(family),
                          cursor.word(), names);
    }
    ++cursor.at;
    return *command;
}

// Splits "--name=value" into its two parts; `value` is left alone without "=".
std::string OptionName(const std::string& token, std::string& value, bool& inlineValue) {
    // Only the first "=" splits, so a value may hold more of them: "--setting=Name=Value" gives
    // the name "--setting" and the value "Name=Value". Without "=" find returns npos, and substr
    // then yields the whole token as the name.
    const std::size_t equals = token.find('=');
    inlineValue = equals != std::string::npos;
    if (inlineValue) value = token.substr(equals + 1);
    return token.substr(0, equals);
}

// A lone "-" is not an option and can stand as an operand. "--" does count as one, so ParseCommand
// has to handle it before looking up names.
bool LooksLikeOption(const std::string& token) { return token.size() > 1 && token[0] == '-'; }

// A global option waiting to be applied once the command line has been read whole.
struct GlobalSetting {
    // One of the names IsGlobalOption accepts, without its value. Run collects these in the order
    // given, and ApplyGlobal acts on them only after the command itself has been parsed.
    std::string option;
    std::string value;
};

// The global options as the command line gives them, before or after the command.
struct Globals {
    std::vector<GlobalSetting> settings;
    std::string credentialsFile;
    bool showVersion = false;
};

std::vector<std::string> GlobalNames() {
    std::vector<std::string> names = kGlobalValueOptions;
    names.insert(names.end(), kGlobalFlags.begin(), kGlobalFlags.end());
    return names;
}

// Reads the global option at tokens[i] (not --help), moving i past its value.
void TakeGlobal(const std::vector<std::string>& tokens, std::size_t& i, Globals& globals) {
    std::string value;
    bool inlineValue = false;
    const std::string name = OptionName(tokens[i], value, inlineValue);
    if (name == "--json" || name == "--version") {
        if (inlineValue) throw UsageError(name + " takes no value");
        if (name == "--json") SetJsonMode(true);
        globals.showVersion = globals.showVersion || name == "--version";
        return;
    }
    if (!IsGlobalOption(name)) {
        // -v is what many programs take for their version.
        if (name == "-v" || name == "-V") {
            throw UsageError("unknown global option " + name + "; did you mean '--version'?",
                             "--version");
        }
        throw UnknownName("unknown global option " + name, name, GlobalNames());
    }
    if (!inlineValue) {
        if (i + 1 >= tokens.size()) throw UsageError(name + " needs a value");
        value = tokens[++i];
    }
    if (name == "--proxy-credentials-file") {
        if (!globals.credentialsFile.empty()) throw UsageError(name + " is given twice");
        globals.credentialsFile = value;
    } else {
        globals.settings.push_back({name, value});
    }
}

// Reads a command's operands and options from tokens[start...]; the global options among
// them go to `globals`.
Arguments ParseCommand(const Family& family, const Command& command,
                       const std::vector<std::string>& tokens, std::size_t start,
                       Globals& globals) {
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
        std::vector<std::string> names;
        for (const auto& option : command.options) {
            if (option.name == name) spec = &option;
            if (!option.hidden) names.push_back(option.name);
        }
        if (!spec) {
            if (IsGlobalOption(name)) {
                TakeGlobal(tokens, i, globals);
                continue;
            }
            if (name == "-v" || name == "-V") {
                throw UsageError("unknown option " + name + "; did you mean '--version'?",
                                 "--version");
            }
            for (const auto& global : GlobalNames()) names.push_back(global);
            throw UnknownName("unknown option " + name, name, names);
        }
        if (options.count(name)) throw UsageError(name + " is given twice");
        if (spec->valueName.empty()) {
            if (inlineValue) throw UsageError(name + " takes no value");
        } else if (!inlineValue) {
            if (i + 1 >= tokens.size()) throw UsageError(name + " needs a value " + spec->valueName);
            value = tokens[++i];
        }
        if (!spec->choices.empty()) {
            bool known = false;
            for (const auto& choice : spec->choices) known = known || choice == value;
            if (!known) {
                std::string list;
                for (std::size_t c = 0; c < spec->choices.size(); ++c) {
                    list += (c == 0 ? "" : c + 1 == spec->choices.size() ? " or " : ", ") +
                            spec->choices[c];
                }
                if (spec->choices.size() > 4) list = "one of " + list;
                throw UnknownName(name + " must be " + list + ", not '" + value + "'", value,
                                  spec->choices);
            }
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

// "user:password@" for a proxy address, each part percent-encoded as URLs want it.
std::string ProxyUserPart(const std::string& credentials) {
    // The first colon separates user and password, so the password may contain colons while the
    // user may not. An empty user is refused, an empty password is accepted: "demo:" gives
    // "demo:@".
    const std::size_t colon = credentials.find(':');
    if (colon == std::string::npos || colon == 0) {
        throw UsageError("--proxy-credentials-file: expected user:password");
    }
    auto encode = [](const std::string& text) {
        static const char hex[] = "0123456789ABCDEF";
        std::string out;
        for (const char c : text) {
            // The cast matters for bytes above 127: where char is signed they would be negative,
            // and the shift below would give an index outside the hex digits.
            const auto byte = static_cast<unsigned char>(c);
            const bool plain = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                               (byte >= '0' && byte <= '9') || c == '-' || c == '.' || c == '_' ||
                               c == '~';
            if (plain) {
                out += c;
            } else {
                out += '%';
                // High half first, then low half: "@" is byte 0x40 and becomes "%40".
                out += hex[byte >> 4];
                out += hex[byte & 15];
            }
        }
        return out;
    };
    // Encoding each part alone keeps the separators unambiguous. For "demo:a@b:c" the result is
    // "demo:a%40b%3Ac@", in which only the first colon and the last "@" have a meaning in the URL.
    return encode(credentials.substr(0, colon)) + ":" + encode(credentials.substr(colon + 1)) + "@";
}

// The proxy address with the credentials of --proxy-credentials-file put in.
Secret ProxyAddress(const std::string& address, const std::string& credentialsFile) {
    const std::size_t schemeEnd = address.find("://");
    const std::size_t hostStart = schemeEnd == std::string::npos ? 0 : schemeEnd + 3;
    const std::size_t at = address.find('@', hostStart);
    if (at != std::string::npos && address.substr(hostStart, at - hostStart).find(':') !=
                                       std::string::npos) {
        // Not echoed: the address holds a password.
        throw UsageError("--proxy: a password in the address would show in the process list; "
                         "give user:password with --proxy-credentials-file");
    }
    // Without a credentials file the address goes on unchanged, with a user name in it if one was
    // given.
    if (credentialsFile.empty()) return Secret(address);
    // Inserting a second user part would give an address with two "@", so a user in the address
    // and a credentials file exclude each other.
    if (at != std::string::npos) {
        throw UsageError("--proxy: the user goes in --proxy-credentials-file, not in the address");
    }
    const Secret credentials = ReadSecretFile(credentialsFile, "--proxy-credentials-file",
                                              "Proxy user:password: ");
    return Secret(address.substr(0, hostStart) + ProxyUserPart(credentials.c_str()) +
                  address.substr(hostStart));
}

void ApplyGlobal(const GlobalSetting& global, const std::string& credentialsFile) {
    if (global.option == "--settings-file") {
        ApplySettingsFile(global.value);
    } else if (global.option == "--setting") {
        ApplySetting(global.value, "--setting", SettingSource::CommandLine);
    } else if (global.option == "--proxy") {
        const Secret proxy = ProxyAddress(global.value, credentialsFile);
        const int result = SetVendrelProxy(proxy.c_str());
        if (result == ResultOk) SetProxyInUse(global.value);
        if (result != ResultOk) {
            // The address is not echoed: it may hold a password. The library's words name
            // the rule and quote nothing of it.
            const std::string words = LibraryRefusalWords();
            throw UsageError("--proxy: the library refused the proxy address (" +
                             (words.empty() ? std::string("over 255 characters?")
                                            : Printable(words)) +
                             "): SetVendrelProxy returned " + DescribeResult(result));
        }
    }
}

void PrintVersion() {
    int major = 0, minor = 0, patch = 0;
    // The runtime version comes from the library that is loaded, the header's from the one this
    // program was compiled with; both are shown because the two can differ.
    const char* runtime = GetVendrelVersion(&major, &minor, &patch);
    if (JsonMode()) {
        Data()["program"] = VENDREL_CLI_VERSION;
        Data()["library"] = runtime;
        Data()["header"] = VENDREL_VERSION_STRING;
        return;
    }
    std::printf("vendrel %s\nlibrary %s (loaded), built against %s\n", VENDREL_CLI_VERSION,
                runtime, VENDREL_VERSION_STRING);
}

// `vendrel help [COMMAND]`: the help of the program, a family or a command.
void PrintHelpFor(const std::vector<std::string>& words) {
    if (words.empty()) {
        PrintGlobalHelp();
        return;
    }
    if (words[0] == "exit-codes") {
        if (words.size() > 1) throw UsageError("unexpected word '" + words[1] + "'");
        TextOnly();
        std::printf("Exit status of vendrel, the same for every command:\n");
        PrintExitCodes("  ");
        return;
    }
    std::vector<std::string> topics = FamilyNames();
    topics.push_back("exit-codes");
    if (!FindFamily(words[0])) {
        throw UnknownName("no help for '" + words[0] + "'", words[0], topics);
    }
    const Family& family = FamilyOrThrow(words[0]);
    Cursor cursor{words, 1};
    if (cursor.done() && !IsSingle(family)) {
        PrintFamilyHelp(family);
        return;
    }
    const Command& command = CommandOrThrow(family, cursor);
    if (!cursor.done()) throw UsageError("unexpected word '" + cursor.word() + "'");
    PrintCommandHelp(family, command);
}

int Help(const Arguments& arguments) {
    PrintHelpFor(arguments.operands());
    return kExitOk;
}

int Completion(const Arguments& arguments) {
    const std::string& shell = arguments.Operand(0);
    TextOnly();
    if (shell == "bash") {
        std::fputs(BashCompletion(kGlobalValueOptions, kGlobalFlags).c_str(), stdout);
    } else if (shell == "zsh") {
        std::fputs(ZshCompletion(kGlobalValueOptions, kGlobalFlags).c_str(), stdout);
    } else if (shell == "fish") {
        std::fputs(FishCompletion(kGlobalValueOptions, kGlobalFlags).c_str(), stdout);
    } else {
        throw UnknownName("no completion for '" + shell + "': bash, zsh or fish", shell,
                          {"bash", "zsh", "fish"});
    }
    return kExitOk;
}

const Family& HelpFamily() {
    static const Family family{
        "help",
        "Show the help of the program, a family or a command",
        {{"", "[COMMAND...]", 0, 3, {}, "show the help of the program or a command",
          "'vendrel help twitch ingests' is 'vendrel twitch ingests --help'; 'vendrel help\n"
          "exit-codes' shows what each exit status means.\n", "", Help}},
    };
    return family;
}

const Family& CompletionFamily() {
    static const Family family{
        "completion",
        "Print a shell completion script",
        {{"", "SHELL", 1, 1, {}, "print a shell completion script (bash, zsh or fish)",
          "Prints a completion script made from this program's own command table: the\n"
          "commands, their options, file names where a file goes, the setting names after\n"
          "--setting and the values of options that take a few words. Load it with:\n"
          "  bash:  source <(vendrel completion bash)\n"
          "  zsh:   source <(vendrel completion zsh)\n"
          "  fish:  vendrel completion fish | source\n",
          "", Completion}},
    };
    return family;
}

int Run(const std::vector<std::string>& tokens, std::string& helpPath, std::string& commandName) {
    Globals globals;
    Cursor cursor{tokens};
    for (; !cursor.done() && LooksLikeOption(cursor.word()); ++cursor.at) {
        if (IsHelp(cursor.word())) {
            PrintGlobalHelp();
            return kExitOk;
        }
        TakeGlobal(tokens, cursor.at, globals);
    }
    if (globals.showVersion) {
        commandName = "--version";
        PrintVersion();
        return kExitOk;
    }
    if (cursor.done()) throw UsageError("missing command");

    const Family& family = FamilyOrThrow(cursor.word());
    // A mistake in what `help` is asked about is one for the program's own help.
    helpPath = family.name == "help" ? "vendrel" : "vendrel " + family.name;
    commandName = family.name;
    ++cursor.at;
    // Global options may stand between the family and its command too ("vendrel twitch
    // --json ingests"), as they may anywhere else.
    while (!IsSingle(family) && !cursor.done() && LooksLikeOption(cursor.word()) &&
           !IsHelp(cursor.word())) {
        std::string value;
        bool inlineValue = false;
        if (!IsGlobalOption(OptionName(cursor.word(), value, inlineValue))) break;
        TakeGlobal(tokens, cursor.at, globals);
        ++cursor.at;
    }
    if (!IsSingle(family) && !cursor.done() && IsHelp(cursor.word())) {
        PrintFamilyHelp(family);
        return kExitOk;
    }
    const Command& command = CommandOrThrow(family, cursor);
    if (family.name != "help" && !command.name.empty()) helpPath += " " + command.name;
    commandName = family.name + (command.name.empty() ? "" : " " + command.name);
    for (std::size_t j = cursor.at; j < tokens.size() && tokens[j] != "--"; ++j) {
        if (IsHelp(tokens[j])) {
            PrintCommandHelp(family, command);
            return kExitOk;
        }
    }
    const Arguments arguments = ParseCommand(family, command, tokens, cursor.at, globals);
    if (globals.showVersion) {
        commandName = "--version";
        PrintVersion();
        return kExitOk;
    }
    if (!globals.credentialsFile.empty()) {
        bool proxyGiven = false;
        for (const auto& global : globals.settings) {
            proxyGiven = proxyGiven || global.option == "--proxy";
        }
        if (!proxyGiven) throw UsageError("--proxy-credentials-file needs --proxy");
    }
    const std::string commandHelp = helpPath;
    helpPath = "vendrel";  // a global option is wrong: the program's help tells of them
    for (const auto& global : globals.settings) ApplyGlobal(global, globals.credentialsFile);
    helpPath = commandHelp;
    const WaitIndicator waiting;
    return command.run(arguments);
}

}  // namespace

const std::vector<const Family*>& AllFamilies() {
    static const std::vector<const Family*> families = {
        &HelloFamily(),   &ProxyFamily(), &CdnFamily(),     &TwitchFamily(),
        &HitboxFamily(),  &NicoFamily(),  &YoutubeFamily(), &UStreamFamily(),
        &SettingsFamily(), &ServicesFamily(), &HelpFamily(),    &CompletionFamily(),
    };
    return families;
}

}  // namespace vendrel::cli

int main(int argc, char** argv) {
    using namespace vendrel::cli;
    const std::vector<std::string> tokens(argv + 1, argv + argc);
    std::string helpPath = "vendrel";
    std::string commandName;
    int status = kExitFailed;
    std::string error;
    std::string suggestion;
    try {
        status = Run(tokens, helpPath, commandName);
    } catch (const UsageError& mistake) {
        status = kExitUsage;
        error = mistake.what();
        suggestion = mistake.suggestion();
        if (!JsonMode()) {
            std::fflush(stdout);
            std::fprintf(stderr, "vendrel: %s\nTry '%s --help'.\n", Printable(error).c_str(),
                         helpPath.c_str());
        }
    } catch (const std::exception& failure) {
        status = kExitFailed;
        error = failure.what();
        if (!JsonMode()) {
            std::fflush(stdout);
            std::fprintf(stderr, "vendrel: %s\n", Printable(error).c_str());
        }
    }
    if (JsonMode()) EmitJsonAnswer(commandName, status, error, suggestion);
    // An answer that could not be written (a full disk, a closed pipe) is no success.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "vendrel: cannot write standard output\n");
        if (status == kExitOk) status = kExitFailed;
    }
    return status;
}
