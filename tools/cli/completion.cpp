// The bash completion script, made from the command table itself so that it cannot fall
// behind the commands: families, commands (one or two words), their options, and file names
// after the options that take a file.
#include <algorithm>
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

// Works in two steps: it gathers one Case per command, command group and family from the command
// table, then writes them out as branches of a bash function. The order of the branches matters,
// since bash takes the first one that matches.
std::string BashCompletion(const std::vector<std::string>& globalValueOptions,
                           const std::vector<std::string>& globalFlags) {
    std::vector<Case> cases;
    std::vector<std::string> familyNames;
    // Global options that take a value are all completed with file names, whatever their ending.
    std::set<std::string> fileOptions(globalValueOptions.begin(), globalValueOptions.end());
    std::set<std::string> valueOptions;
    for (const Family* family : AllFamilies()) {
        familyNames.push_back(family->name);
        std::vector<std::string> firstWords;
        for (const Command& command : family->commands) {
            std::vector<std::string> options;
            for (const Option& option : command.options) {
                options.push_back(option.name);
                // A flag takes no value, so it goes into neither set and the word after it is
                // completed as usual.
                if (option.valueName.empty()) continue;
                (TakesFile(option.name) ? fileOptions : valueOptions).insert(option.name);
            }
            options.push_back("--help");
            if (family->name == "help") options = familyNames;  // filled in below
            if (family->name == "completion") options = {"bash"};
            const std::string path = family->name + (command.name.empty() ? "" : " " + command.name);
            const auto blanks = std::count(command.name.begin(), command.name.end(), ' ');
            // Counts the words of path: 1 for a family that is itself the command, 2 for "twitch
            // ping", 3 for "ustream third-party channels".
            const std::size_t depth =
                command.name.empty() ? 1 : 2 + static_cast<std::size_t>(blanks);
            cases.push_back({path, options, depth});
            if (command.name.empty()) continue;
            const std::size_t blank = command.name.find(' ');
            // Without a blank, find gives npos and substr returns the whole name.
            const std::string first = command.name.substr(0, blank);
            // Commands that share a first word, such as "third-party", offer it once.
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
                    // push_back may move the elements, which would leave the earlier iterator
                    // dangling, so it is taken anew.
                    found = cases.end() - 1;
                }
                found->offers.push_back(command.name.substr(blank + 1));
            }
        }
        // A family made up of one unnamed command has no first words; its own case, added above
        // with its options, stands alone.
        if (!firstWords.empty()) cases.push_back({family->name, firstWords, 1});
    }
    // This has to wait until the loop over the families has ended: while "help" was being visited,
    // familyNames lacked the families that come after it.
    for (Case& each : cases) {
        if (each.words == "help") each.offers = familyNames;
    }
    // The longest match first: "ustream third-party channels" before "ustream".
    std::stable_sort(cases.begin(), cases.end(),
                     [](const Case& a, const Case& b) { return a.depth > b.depth; });

    std::vector<std::string> globals = globalValueOptions;
    globals.insert(globals.end(), globalFlags.begin(), globalFlags.end());
    // The script's loop steps over the global options, two words for one with a value and one for
    // a flag, and leaves i at the family. The word before the cursor is examined next, because the
    // value of an option takes precedence over command words.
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
    // With no such options the branch would have an empty pattern, which bash rejects. The branch
    // itself offers nothing, as the value is free text.
    if (!valueOptions.empty()) {
        script += "    " + Alternatives({valueOptions.begin(), valueOptions.end()}) +
                  ") COMPREPLY=(); return ;;\n";
    }
    // When i has reached the cursor, no family has been completed yet, so global options and
    // family names are offered.
    script +=
        "  esac\n"
        "  if [ \"$i\" -ge \"$COMP_CWORD\" ]; then\n"
        "    COMPREPLY=($(compgen -W \"" + Join(globals) + " " + Join(familyNames) +
        "\" -- \"$cur\"))\n"
        "    return\n"
        "  fi\n"
        "  local words=\"\"\n"
        "  case \"${COMP_WORDS[*]:i:COMP_CWORD-i} \" in\n";
    // The text compared is the words from the family up to, but not including, the cursor, plus a
    // blank. For "vendrel twitch ping --t" it is "twitch ping ", which the pattern "twitch "*
    // would match too, hence the sort above. The blank before the star stops a name from matching
    // a longer one that begins with it.
    for (const Case& c : cases) {
        script += "    \"" + c.words + " \"*) words=\"" + Join(c.offers) + "\" ;;\n";
    }
    // If no branch matched, words is still empty and nothing is suggested.
    script +=
        "  esac\n"
        "  COMPREPLY=($(compgen -W \"$words\" -- \"$cur\"))\n"
        "}\n"
        "complete -F _vendrel vendrel\n";
    return script;
}

}  // namespace vendrel::cli
