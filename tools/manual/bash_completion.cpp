/*
 * Turns the program's help pages into a bash completion script. One pass over the pages grows four
 * strings of shell case arms, for subcommands, options, option values and positionals, keyed by
 * command path. These become the bodies of four shell functions, and the fixed text appended after
 * them calls those functions at completion time. Both halves share the vocabulary that valueKind
 * returns, so a new kind needs a branch in the shell code too.
 */
#include "tools/manual/bash_completion.h"

#include <cctype>

namespace {

// What the shell offers for a value: nothing (a number, a formula), files, or words.
std::string valueKind(const std::string& name, const std::string& text,
                      const std::vector<std::string>& topCommands) {
    if (name == "TOPIC") {
        std::string words = "words:language";
        for (const std::string& command : topCommands) words += " " + command;
        return words;
    }
    // "none" must not be an empty string: the shell code reads an empty kind as an option without
    // a value, and would go on to offer commands or the positional.
    if (name != "FILE" && name != "OUTPUT" && name != "INPUT" && name != "SOURCE") return "none";
    std::string extensions;
    // Collects extensions written as "(.ext)": "a picture (.png) or (.bmp)" gives "png bmp". A
    // group with anything but letters and digits before the closing bracket, or with nothing
    // there, is passed over.
    for (size_t at = text.find("(."); at != std::string::npos; at = text.find("(.", at + 1)) {
        size_t end = at + 2;
        while (end < text.size() && std::isalnum(static_cast<unsigned char>(text[end])) != 0) {
            ++end;
        }
        if (end < text.size() && text[end] == ')' && end > at + 2) {
            extensions += (extensions.empty() ? "" : " ") + text.substr(at + 2, end - at - 2);
        }
    }
    return extensions.empty() ? "file" : "file:" + extensions;
}

// The first word of a row's value: "FILE" of "FILE", "TEXT" of "TEXT REQUIRED".
std::string firstWord(const std::string& text) {
    // Without a space, find gives npos and substr returns the whole text.
    return text.substr(0, text.find(' '));
}

// Single quotes keep |, * and spaces literal in a case pattern. A quote inside closes the string,
// adds an escaped quote and reopens it: it's becomes 'it'\''s'. Empty text becomes '', which still
// matches the empty command path.
std::string shellWord(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// The raw string needs its sh delimiter because the shell text itself contains )" in several
// places.
constexpr const char* kDriver = R"sh(
# The kind of an option's value, the program's own options counting after a command too.
_tinctor_kind() {
    local kind
    kind=$(_tinctor_value "$1" "$2")
    [[ -z $kind ]] && kind=$(_tinctor_value "" "$2")
    echo "$kind"
}

# The command path and the word being completed decide: a value after an option that takes one,
# an option after "-", a command where the path has commands below it, else the positional.
_tinctor() {
    local cur=${COMP_WORDS[COMP_CWORD]} path="" word kind="" i commands
    COMPREPLY=()
    for ((i = 1; i < COMP_CWORD; i++)); do
        word=${COMP_WORDS[i]}
        if [[ $word == -* ]]; then
            [[ $word != *=* && -n $(_tinctor_kind "$path" "$word") ]] && ((i++))
        elif [[ " $(_tinctor_commands "$path") " == *" $word "* ]]; then
            path=${path:+$path }$word
        fi
    done
    if ((COMP_CWORD > 1)) && [[ ${COMP_WORDS[COMP_CWORD - 1]} == -* ]]; then
        kind=$(_tinctor_kind "$path" "${COMP_WORDS[COMP_CWORD - 1]}")
    fi
    if [[ -z $kind ]]; then
        if [[ $cur == -* ]]; then
            COMPREPLY=($(compgen -W "$(_tinctor_options "$path")" -- "$cur"))
            return
        fi
        commands=$(_tinctor_commands "$path")
        if [[ -n $commands ]]; then
            COMPREPLY=($(compgen -W "$commands" -- "$cur"))
            return
        fi
        kind=$(_tinctor_positional "$path")
    fi
    local extension
    case $kind in
        file)
            compopt -o filenames 2>/dev/null
            COMPREPLY=($(compgen -f -- "$cur"))
            ;;
        file:*)
            compopt -o filenames 2>/dev/null
            COMPREPLY=($(compgen -d -- "$cur"))
            for extension in ${kind#file:}; do
                COMPREPLY+=($(compgen -f -X "!*.$extension" -- "$cur"))
            done
            ;;
        words:*)
            COMPREPLY=($(compgen -W "${kind#words:}" -- "$cur"))
            ;;
    esac
}
complete -F _tinctor tinctor
)sh";

}  // namespace

std::string bashCompletion(const std::vector<HelpPage>& pages) {
    // The first page is taken as the program's own; the check is needed because front() on an
    // empty vector is undefined.
    const std::vector<std::string> topCommands =
        pages.empty() ? std::vector<std::string>() : subcommandsOf(pages.front());
    std::string commands, options, values, positionals;
    for (const HelpPage& page : pages) {
        const std::string path = shellWord(page.command);
        const std::vector<std::string> below = subcommandsOf(page);
        // A page without subcommands gets no arm, so the lookup prints nothing and the shell code
        // falls through to the positional.
        if (!below.empty()) {
            std::string words;
            for (const std::string& name : below) words += (words.empty() ? "" : " ") + name;
            commands += "        " + path + ") echo " + shellWord(words) + " ;;\n";
        }
        std::string names;
        for (const HelpSection& section : page.sections) {
            for (const HelpRow& row : section.rows) {
                if (section.title == "Subcommands") continue;
                if (section.title == "Positionals") {
                    // The shell runs the first arm that matches, so with several positional rows
                    // the first one decides.
                    positionals += "        " + path + ") echo " +
                                   shellWord(valueKind(row.names, row.text, topCommands)) + " ;;\n";
                    continue;
                }
                const std::vector<std::string> each = optionNames(row);
                for (const std::string& name : each) names += (names.empty() ? "" : " ") + name;
                // A flag's names are already among the options; having no value arm stops the
                // shell code from skipping the word after it.
                if (row.value.empty()) continue;
                // All spellings share one arm: for command build with -o and --output the pattern
                // is 'build|-o'|'build|--output'. The quoted bars are literal and match the
                // "$1|$2" key, the bare one separates alternatives.
                std::string patterns;
                for (const std::string& name : each) {
                    patterns +=
                        (patterns.empty() ? "" : "|") + shellWord(page.command + "|" + name);
                }
                values += "        " + patterns + ") echo " +
                          shellWord(valueKind(firstWord(row.value), row.text, topCommands)) +
                          " ;;\n";
            }
        }
        options += "        " + path + ") echo " + shellWord(names) + " ;;\n";
    }
    std::string script =
        "# bash completion for tinctor, written from its help when it was built\n\n"
        "# The commands below a command path (\"\" is the program itself).\n"
        "_tinctor_commands() {\n    case $1 in\n" +
        commands +
        "    esac\n}\n\n"
        "# The options of a command path.\n"
        "_tinctor_options() {\n    case $1 in\n" +
        options +
        "    esac\n}\n\n"
        "# What the value of an option is: none (any text), file, file:EXTENSIONS or\n"
        "# words:WORDS; nothing for an option that takes no value.\n"
        "_tinctor_value() {\n    case \"$1|$2\" in\n" +
        values +
        "    esac\n}\n\n"
        "# What a command's positional is, in the same terms.\n"
        "_tinctor_positional() {\n    case $1 in\n" +
        positionals + "    esac\n}\n";
    return script + kDriver;
}
