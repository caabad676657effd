// Web pages, e-mail and programs that actions start.

#include <algorithm>

#include "foundation/log.h"
#include "package/disk_names.h"
#include "viewer/action_dispatcher.h"
#include "viewer/command_split.h"

namespace kv {

namespace {

bool StartsWithFolded(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = char(c + 32);
        if (c != prefix[i]) return false;
    }
    return true;
}

// Only spaces and tabs are removed from both ends; a string of nothing but blanks becomes empty.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// The desktop's handler is reached through a script: an address that carries command
// substitution or control characters is not handed on.
bool IsUnsafeAddress(std::string_view address) {
    // Refuses a backquote or "$(" anywhere, and any byte below 32 or equal to 127; the cast to
    // uint8_t lets bytes of 128 and above through.
    if (address.find('`') != std::string_view::npos || address.find("$(") != std::string_view::npos) return true;
    return std::any_of(address.begin(), address.end(), [](char c) { return uint8_t(c) < 32 || c == 127; });
}

// Joins with single spaces for the log only; arguments that hold spaces are not quoted.
std::string JoinForLog(const std::vector<std::string>& argv) {
    std::string s;
    for (const std::string& a : argv) {
        if (!s.empty()) s += ' ';
        s += a;
    }
    return s;
}

}  // namespace

template <class Start>
TSpawnResult TActionDispatcher::OutOfTopmost(Start start) {
    // Topmost is dropped only when it was set, and it comes back only when the start failed.
    const bool topmost = host_.Topmost();
    if (topmost) host_.SetTopmost(false);
    TSpawnResult result = start();
    if (topmost && !result.started) host_.SetTopmost(true);
    return result;
}

bool TActionDispatcher::OpenAddress(std::string_view address, bool email) {
    // An empty or all-blank address returns false with no box.
    address = Trim(address);
    if (address.empty()) return false;
    std::string target;
    if (email)
        target = StartsWithFolded(address, "mailto:") ? std::string(address) : "mailto:" + std::string(address);
    else if (StartsWithFolded(address, "http://") || StartsWithFolded(address, "https://"))
        target = std::string(address);
    else
        target = "http://" + std::string(address);
    // The address is opened by another program: "-norun" refuses it like any program.
    if (options_.refuse_programs) {
        LogMessage("Programs are not run (-norun): " + target);
        host_.ShowMessage("", kProhibitedCommandText, TMessageIcon::None);
        return false;
    }
    // The check runs on the final target, prefix included, after the "-norun" refusal.
    if (IsUnsafeAddress(target)) {
        LogMessage("Refused address: " + target);
        host_.ShowMessage("", kProhibitedCommandText, TMessageIcon::None);
        return false;
    }
    LogMessage("Open address: " + target);
    const TSpawnResult r = OutOfTopmost([&] { return system_.OpenDocument(target); });
    if (!r.started) LogMessage("Open address failed: " + target + ": " + r.ErrorText());
    return r.started;
}

bool TActionDispatcher::RunCommands(std::string_view text, TRunOrigin origin) {
    // Empty text fails silently, before "-norun" is even logged.
    if (text.empty()) return false;
    const std::vector<std::string> commands = SplitCommands(text);
    bool refused = options_.refuse_programs;
    if (refused) LogMessage("Programs are not run (-norun): " + std::string(text));
    // Once one command is refused the loop stops checking, so only the first prohibited command is
    // logged; with "-norun" none is checked.
    for (const std::string& command : commands) {
        if (!refused && IsProhibitedCommand(command)) {
            LogMessage("Prohibited command: " + command);
            refused = true;
        }
    }
    if (refused) {
        host_.ShowMessage("", kProhibitedCommandText, TMessageIcon::None);
        return false;
    }
    if (origin == TRunOrigin::kShow) {
        // The key pairs show path and text, so the same text in another show asks again; a Cancel
        // is stored too and is never asked again for that show.
        const std::string key = host_.ShowPath() + '\n' + std::string(text);
        auto answer = run_answers_.find(key);
        if (answer == run_answers_.end()) answer = run_answers_.emplace(key, host_.AskToRun(std::string(text))).first;
        if (!answer->second) {
            LogMessage("Program not run (the user declined): " + std::string(text));
            return false;
        }
    }
    bool all = true;
    // Every command is tried even after one fails; the result is false if any failed.
    for (const std::string& command : commands)
        if (!StartCommand(command)) all = false;
    return all;
}

bool TActionDispatcher::StartCommand(const std::string& command) {
    std::vector<std::string> argv = CommandArguments(command);
    // A command that splits into no arguments fails without a log line.
    if (argv.empty()) return false;
    // Shows name programs the other system's way: backslashes, any letter case, relative
    // to the show. A program found beside the show (or by its path) wins over PATH.
    const std::string program = ToSlashes(argv[0]);
    const std::string found = system_.FindFile(ResolveAgainst(host_.ShowFolder(), program));
    // The kind is asked for only when FindFile found the file.
    TProgramFileKind kind = found.empty() ? TProgramFileKind::kNotFound : system_.ProgramFileKind(found);
    if (kind == TProgramFileKind::kDocument) {
        // A document or a folder opens with its handler, as the other system does.
        if (argv.size() > 1) LogMessage("Parameters of a document are not passed on: " + command);
        LogMessage("Open document: " + found);
        const TSpawnResult r = OutOfTopmost([&] { return system_.OpenDocument(found); });
        if (!r.started) LogMessage("Open document failed: " + found + ": " + r.ErrorText());
        return r.started;
    }
    // A found executable runs by its resolved path; otherwise the slash-converted name is passed
    // on as written.
    argv[0] = kind == TProgramFileKind::kExecutable ? found : program;
    LogMessage("Run program: " + JoinForLog(argv));
    const TSpawnResult r = OutOfTopmost([&] { return system_.SpawnProgram(argv, {}); });
    if (!r.started) LogMessage("Run program failed: " + argv[0] + ": " + r.ErrorText());
    return r.started;
}

}  // namespace kv
