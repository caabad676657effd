#pragma once
// How the command text of a run-a-program action is taken apart: split into commands,
// each command checked against the list of commands a show must never run, and divided
// into the program and its arguments. Pure text work; running is in action_programs.h.

#include <string>
#include <string_view>
#include <vector>

namespace kv {

// Without a "," the whole text is one command; otherwise the text is split at every ","
// outside double quotation marks and each part is trimmed. An empty text gives none.
std::vector<std::string> SplitCommands(std::string_view text);

// The word a command is judged by: ">" for a command with a ">" anywhere; otherwise the
// first word (blanks inside quotation marks do not end it; "@", quotation marks and "|"
// dropped), without its folder (up to the last "\" or "/") and without everything from
// its first ".", in lower case. "C:\Tools\FORMAT.COM x:" gives "format".
std::string ReduceCommandWord(std::string_view command);

// True when the command must not run: its word, or any word of its argument vector (each
// reduced like the command's word, also with a trailing version taken off: "bash5",
// "perl5.36", and each part of a word between blanks, "=", "," and ":"), is on the refusal
// list (command interpreters, shells and interpreters, launchers and runners of other
// programs, programs that change or remove files, disks, services or users, programs that
// fetch from or reach other machines); or it holds shell syntax (";", "&&", "||", "|",
// "`", "$(", "<", ">"), which no program started from a show is meant to see; or names a
// desktop entry (".desktop": opening one runs its command); or it starts an opener of
// documents ("xdg-open", "gio open" ...) with anything but http, https and mailto
// addresses.
bool IsProhibitedCommand(std::string_view command);

// The refusal list itself, for tests and diagnostics.
const std::vector<std::string_view>& ProhibitedCommandWords();
// The openers of documents, allowed only with web and e-mail addresses.
const std::vector<std::string_view>& AddressOpenerWords();

// A command divided into its program and its parameters. A command that starts with a
// quotation mark ends its program at the next one; otherwise the program ends at the first
// blank. The program loses its quotation marks; both parts are trimmed, the parameters
// keep their quotation marks for the argument split.
struct TCommandParts {
    std::string program;
    std::string parameters;
    bool program_quoted = false;
};
TCommandParts DivideCommand(std::string_view command);

// The argument vector of a command: the program, then its parameters split at blanks
// outside quotation marks (the quotation marks removed). Empty for an empty program.
std::vector<std::string> CommandArguments(std::string_view command);

}  // namespace kv
