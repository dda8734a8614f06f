// The bash completion script, made from the command table itself so that it cannot fall
// behind the commands: families, commands (one or two words), their options, and file names
// after the options that take a file.
#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "cli.hpp"

namespace vendrel::cli {

namespace {

// The first word gets no separator in front, and an empty list gives an empty string.
std::string Join(const std::vector<std::string>& words) {
    std::string joined;
    for (const auto& word : words) joined += (joined.empty() ? "" : " ") + word;
    return joined;
}

// "a|b|c", a case pattern.
std::string Alternatives(const std::vector<std::string>& words) {
    std::string joined;
    for (const auto& word : words) joined += (joined.empty() ? "" : "|") + word;
    return joined;
}

// Decides by the ending of the name alone, so "--token-file" and "--token-out" count. The size
// test comes first because the subtraction would otherwise wrap around for an option shorter than
// the tail.
bool TakesFile(const std::string& option) {
    const auto endsWith = [&option](const std::string& tail) {
        return option.size() >= tail.size() &&
               option.compare(option.size() - tail.size(), tail.size(), tail) == 0;
    };
    return endsWith("-file") || endsWith("-out");
}

// One case of the script: the words from the family on, and what may follow them.
struct Case {
    // Kept without a trailing blank; the blank is added when the case pattern is written.
    std::string words;
    std::vector<std::string> offers;
    // Used only to sort the cases, deepest first.
    std::size_t depth = 0;  // words in `words`
};

}  // namespace

std::string BashCompletion(const std::vector<std::string>& globalValueOptions,
                           const std::vector<std::string>& globalFlags) {
    std::vector<Case> cases;
    std::vector<std::string> familyNames;
    std::set<std::string> fileOptions;
    for (const auto& option : globalValueOptions) {
        if (TakesFile(option)) fileOptions.insert(option);
    }
    std::set<std::string> valueOptions = {"--proxy"};
    std::map<std::string, std::set<std::string>> choiceOptions;
    for (const Family* family : AllFamilies()) {
        familyNames.push_back(family->name);
        std::vector<std::string> firstWords;
        for (const Command& command : family->commands) {
            std::vector<std::string> options;
            for (const Option& option : command.options) {
                if (option.hidden) continue;
                options.push_back(option.name);
                if (option.valueName.empty()) continue;
                if (!option.choices.empty()) {
                    choiceOptions[option.name].insert(option.choices.begin(), option.choices.end());
                } else {
                    (TakesFile(option.name) ? fileOptions : valueOptions).insert(option.name);
                }
            }
            options.push_back("--help");
            if (family->name == "help") options = familyNames;  // filled in below
            if (family->name == "completion") options = {"bash", "zsh", "fish"};
            const std::string path = family->name + (command.name.empty() ? "" : " " + command.name);
            const auto blanks = std::count(command.name.begin(), command.name.end(), ' ');
            const std::size_t depth =
                command.name.empty() ? 1 : 2 + static_cast<std::size_t>(blanks);
            cases.push_back({path, options, depth});
            if (command.name.empty()) continue;
            const std::size_t blank = command.name.find(' ');
            const std::string first = command.name.substr(0, blank);
            if (std::find(firstWords.begin(), firstWords.end(), first) == firstWords.end()) {
                firstWords.push_back(first);
            }
            if (blank != std::string::npos) {
                // "third-party": its second words.
                const std::string group = family->name + " " + first;
                auto found = std::find_if(cases.begin(), cases.end(),
                                          [&group](const Case& c) { return c.words == group; });
                if (found == cases.end()) {
                    cases.push_back({group, {}, 2});
                    found = cases.end() - 1;
                }
                found->offers.push_back(command.name.substr(blank + 1));
            }
        }
        if (!firstWords.empty()) cases.push_back({family->name, firstWords, 1});
    }
    for (Case& each : cases) {
        if (each.words == "help") {
            each.offers = familyNames;
            each.offers.push_back("exit-codes");
        }
        if (each.words == "completion") each.offers = {"bash", "zsh", "fish"};
    }
    // The longest match first: "ustream third-party channels" before "ustream".
    std::stable_sort(cases.begin(), cases.end(),
                     [](const Case& a, const Case& b) { return a.depth > b.depth; });

    std::vector<std::string> globals = globalValueOptions;
    globals.insert(globals.end(), globalFlags.begin(), globalFlags.end());
    std::string script =
        "# bash completion for vendrel; made by 'vendrel completion bash'.\n"
        "# Load it with:  source <(vendrel completion bash)\n"
        "_vendrel() {\n"
        "  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]} i=1\n"
        "  while [ \"$i\" -lt \"$COMP_CWORD\" ]; do\n"
        "    case ${COMP_WORDS[i]} in\n"
        "      " + Alternatives(globalValueOptions) + ") i=$((i + 2)) ;;\n"
        "      -*) i=$((i + 1)) ;;\n"
        "      *) break ;;\n"
        "    esac\n"
        "  done\n"
        "  case $prev in\n";
    script += "    " + Alternatives({fileOptions.begin(), fileOptions.end()}) +
              ") COMPREPLY=($(compgen -f -- \"$cur\")); return ;;\n";
    std::vector<std::string> settings;
    for (const auto& name : SettingNames()) settings.push_back(name + "=");
    script += "    --setting) compopt -o nospace 2>/dev/null; COMPREPLY=($(compgen -W \"" +
              Join(settings) + "\" -- \"$cur\")); return ;;\n";
    for (const auto& [option, choices] : choiceOptions) {
        script += "    " + option + ") COMPREPLY=($(compgen -W \"" +
                  Join({choices.begin(), choices.end()}) + "\" -- \"$cur\")); return ;;\n";
    }
    if (!valueOptions.empty()) {
        script += "    " + Alternatives({valueOptions.begin(), valueOptions.end()}) +
                  ") COMPREPLY=(); return ;;\n";
    }
    script +=
        "  esac\n"
        "  if [ \"$i\" -ge \"$COMP_CWORD\" ]; then\n"
        "    COMPREPLY=($(compgen -W \"" + Join(globals) + " " + Join(familyNames) +
        "\" -- \"$cur\"))\n"
        "    return\n"
        "  fi\n"
        "  local words=\"\"\n"
        "  case \"${COMP_WORDS[*]:$i:$((COMP_CWORD - i))} \" in\n";
    for (const Case& c : cases) {
        script += "    \"" + c.words + " \"*) words=\"" + Join(c.offers) + "\" ;;\n";
    }
    script +=
        "  esac\n"
        "  COMPREPLY=($(compgen -W \"$words\" -- \"$cur\"))\n"
        "}\n"
        "complete -F _vendrel vendrel\n";
    return script;
}

std::string ZshCompletion(const std::vector<std::string>& globalValueOptions,
                          const std::vector<std::string>& globalFlags) {
    // zsh runs the bash script through its own bash completion layer.
    return "# zsh completion for vendrel; made by 'vendrel completion zsh'.\n"
           "# Load it with:  source <(vendrel completion zsh)\n"
           "autoload -U +X compinit && compinit\n"
           "autoload -U +X bashcompinit && bashcompinit\n" +
           BashCompletion(globalValueOptions, globalFlags);
}

namespace {

// A text in fish's single quotes.
std::string FishQuoted(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text) {
        if (c == '\'' || c == '\\') quoted += '\\';
        quoted += c;
    }
    return quoted + "'";
}

}  // namespace

std::string FishCompletion(const std::vector<std::string>& globalValueOptions,
                           const std::vector<std::string>& globalFlags) {
    std::string script =
        "# fish completion for vendrel; made by 'vendrel completion fish'.\n"
        "# Load it with:  vendrel completion fish | source\n"
        "complete -c vendrel -f\n";
    std::vector<std::string> families;
    for (const Family* family : AllFamilies()) families.push_back(family->name);
    const std::string noFamily = "not __fish_seen_subcommand_from " + Join(families);
    for (const auto& option : globalValueOptions) {
        const std::string name = option.substr(2);
        if (option == "--setting") {
            std::vector<std::string> settings;
            for (const auto& each : SettingNames()) settings.push_back(each + "=");
            script += "complete -c vendrel -l setting -x -a " + FishQuoted(Join(settings)) + "\n";
        } else {
            script += "complete -c vendrel -l " + name + (TakesFile(option) ? " -r -F" : " -x") + "\n";
        }
    }
    for (const auto& flag : globalFlags) {
        if (flag.rfind("--", 0) == 0) script += "complete -c vendrel -l " + flag.substr(2) + "\n";
    }
    for (const Family* family : AllFamilies()) {
        script += "complete -c vendrel -n " + FishQuoted(noFamily) + " -a " +
                  FishQuoted(family->name) + " -d " + FishQuoted(family->summary) + "\n";
        const std::string inFamily = "__fish_seen_subcommand_from " + family->name;
        std::set<std::string> firstWords;
        std::vector<std::string> commandWords;
        for (const Command& command : family->commands) {
            if (!command.name.empty()) {
                const std::string first = command.name.substr(0, command.name.find(' '));
                if (firstWords.insert(first).second) commandWords.push_back(first);
            }
        }
        for (const Command& command : family->commands) {
            std::string condition = inFamily;
            if (!command.name.empty()) {
                const std::size_t blank = command.name.find(' ');
                const std::string first = command.name.substr(0, blank);
                if (blank == std::string::npos) {
                    script += "complete -c vendrel -n " +
                              FishQuoted(inFamily + "; and not __fish_seen_subcommand_from " +
                                         Join(commandWords)) +
                              " -a " + FishQuoted(first) + " -d " + FishQuoted(command.summary) +
                              "\n";
                } else {
                    const std::string second = command.name.substr(blank + 1);
                    script += "complete -c vendrel -n " +
                              FishQuoted(inFamily + "; and __fish_seen_subcommand_from " + first) +
                              " -a " + FishQuoted(second) + " -d " + FishQuoted(command.summary) +
                              "\n";
                }
                condition += "; and __fish_seen_subcommand_from " +
                             command.name.substr(command.name.rfind(' ') + 1);
            }
            if (family->name == "help") {
                script += "complete -c vendrel -n " + FishQuoted(inFamily) + " -a " +
                          FishQuoted(Join(families) + " exit-codes") + "\n";
            }
            if (family->name == "completion") {
                script += "complete -c vendrel -n " + FishQuoted(inFamily) +
                          " -a 'bash zsh fish'\n";
            }
            for (const Option& option : command.options) {
                if (option.hidden) continue;
                std::string line = "complete -c vendrel -n " + FishQuoted(condition) + " -l " +
                                   option.name.substr(2);
                if (!option.choices.empty()) {
                    line += " -x -a " + FishQuoted(Join(option.choices));
                } else if (!option.valueName.empty()) {
                    line += TakesFile(option.name) ? " -r -F" : " -x";
                }
                script += line + " -d " + FishQuoted(option.help) + "\n";
            }
        }
    }
    return script;
}

}  // namespace vendrel::cli
