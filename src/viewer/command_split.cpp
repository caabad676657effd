#include "viewer/command_split.h"

#include <algorithm>

#include "foundation/command_line.h"

namespace kv {

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? char(c + 32) : c;
}

// Shell syntax: none of it can take effect (programs start without a shell), and a show
// that writes it means something other than starting one program.
constexpr std::string_view kShellSyntax[] = {";", "&&", "||", "|", "`", "$(", "<", ">"};

}  // namespace

const std::vector<std::string_view>& ProhibitedCommandWords() {
    static const std::vector<std::string_view> kWords = {
        // Command interpreters and commands of the other system.
        ">", "at", "attrib", "call", "cmd", "command", "copy", "del", "deltree", "erase", "for", "format",
        "fdisk", "runonce", "move", "net", "runas", "net1", "ren", "rename", "replace", "rmdir", "rd",
        "recover", "regedit", "rundll", "qstart", "start", "sys", "type", "xcopy", "regsrv", "regedt32",
        "regsvr32", "rcp", "ftp", "tftp",
        // Shells, interpreters and programs that run other programs.
        "sh", "bash", "dash", "zsh", "ksh", "csh", "tcsh", "fish", "env", "python", "python2", "python3", "perl",
        "ruby", "node", "php", "lua", "tclsh", "awk", "busybox", "xargs", "nohup", "setsid", "exec", "eval",
        "source", "nice", "timeout", "find", "xterm", "x-terminal-emulator",
        // Programs that change or remove files, disks, services or users.
        "rm", "mv", "cp", "dd", "ln", "chmod", "chown", "chattr", "mkfs", "mke2fs", "parted", "shred",
        "truncate", "mount", "umount", "systemctl", "crontab", "kill", "pkill", "killall", "shutdown", "reboot",
        "sudo", "su", "doas", "pkexec",
        // Programs that fetch from or reach other machines.
        "curl", "wget", "nc", "ncat", "ssh", "scp", "sftp", "rsync",
    };
    return kWords;
}

std::vector<std::string> SplitCommands(std::string_view text) {
    std::vector<std::string> commands;
    if (text.empty()) return commands;
    if (text.find(',') == std::string_view::npos) {
        commands.emplace_back(text);
        return commands;
    }
    bool quoted = false;
    size_t begin = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] == '"') quoted = !quoted;
        if (i == text.size() || (text[i] == ',' && !quoted)) {
            commands.emplace_back(Trim(text.substr(begin, i - begin)));
            begin = i + 1;
        }
    }
    return commands;
}

std::string ReduceCommandWord(std::string_view command) {
    if (command.find('>') != std::string_view::npos) return ">";
    std::string s;
    s.reserve(command.size());
    bool quoted = false;
    for (char c : command) {
        if (c == '"') quoted = !quoted;
        if (c == '@' || c == '"' || c == '|') continue;
        s += quoted && IsBlank(c) ? '_' : c;
    }
    std::string_view word = s;
    while (!word.empty() && IsBlank(word.front())) word.remove_prefix(1);
    word = word.substr(0, std::min(word.size(), word.find_first_of(" \t")));
    if (const size_t p = word.rfind('\\'); p != std::string_view::npos) word.remove_prefix(p + 1);
    if (const size_t p = word.rfind('/'); p != std::string_view::npos) word.remove_prefix(p + 1);
    word = word.substr(0, std::min(word.size(), word.find('.')));
    std::string reduced(word);
    std::transform(reduced.begin(), reduced.end(), reduced.begin(), LowerAscii);
    return reduced;
}

bool IsProhibitedCommand(std::string_view command) {
    for (std::string_view syntax : kShellSyntax)
        if (command.find(syntax) != std::string_view::npos) return true;
    // A desktop entry opened with its handler runs whatever command it holds.
    std::string program = DivideCommand(command).program;
    std::transform(program.begin(), program.end(), program.begin(), LowerAscii);
    if (program.ends_with(".desktop")) return true;
    const std::string word = ReduceCommandWord(command);
    const auto& words = ProhibitedCommandWords();
    return std::find(words.begin(), words.end(), word) != words.end();
}

TCommandParts DivideCommand(std::string_view command) {
    TCommandParts parts;
    command = Trim(command);
    size_t end = 0, rest = 0;
    if (!command.empty() && command.front() == '"') {
        parts.program_quoted = true;
        end = command.find('"', 1);
        if (end == std::string_view::npos) end = command.size();
        rest = std::min(command.size(), end + 1);
    } else {
        end = std::min(command.size(), command.find_first_of(" \t"));
        rest = end;
    }
    std::string program;
    for (char c : command.substr(0, end))
        if (c != '"') program += c;
    parts.program = std::string(Trim(program));
    parts.parameters = std::string(Trim(command.substr(rest)));
    return parts;
}

std::vector<std::string> CommandArguments(std::string_view command) {
    const TCommandParts parts = DivideCommand(command);
    std::vector<std::string> argv;
    if (parts.program.empty()) return argv;
    argv.push_back(parts.program);
    SplitCommandLine(parts.parameters, argv);
    return argv;
}

}  // namespace kv
