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
        // More shells and interpreters.
        "ash", "mksh", "rbash", "yash", "posh", "elvish", "nu", "pwsh", "powershell", "toybox", "pypy",
        "nodejs", "deno", "bun", "java", "jshell", "irb", "gawk", "mawk", "nawk", "m4", "expect", "guile",
        "racket", "ocaml", "ghci", "runghc", "rscript", "julia", "osascript", "wish",
        // Programs that run the program they are given (launchers and runners).
        "stdbuf", "flock", "script", "watch", "gdb", "gdb-multiarch", "lldb", "strace", "ltrace", "valgrind",
        "systemd-run", "unshare", "chroot", "nsenter", "firejail", "bwrap", "runuser", "sg", "newgrp",
        "setpriv", "capsh", "ionice", "chrt", "taskset", "numactl", "cpulimit", "time", "builtin", "run-parts",
        "parallel", "make", "ninja", "screen", "tmux", "dtach", "daemonize", "start-stop-daemon", "dbus-launch",
        "dbus-send", "gdbus", "busctl", "batch", "xinit", "startx", "vi", "vim", "nvim", "emacs", "ed", "ex",
        "less", "more", "man",
        "gnome-terminal", "konsole", "xfce4-terminal", "lxterminal", "mate-terminal", "terminator", "alacritty",
        "kitty", "urxvt", "rxvt", "uxterm", "tilix", "terminology", "foot", "wezterm",
        // More programs that write or change files, packages, users or the system.
        "tee", "sed", "install", "tar", "cpio", "unzip", "zip", "7z", "7za", "gzip", "gunzip", "bzip2", "xz",
        "unxz", "zstd", "patch", "split", "csplit", "mkdir", "mktemp", "sort", "shuf", "link",
        "unlink", "chgrp", "setfacl", "objcopy", "ar", "git", "pip", "apt", "apt-get", "dpkg", "rpm", "npm",
        "gem", "cargo", "flatpak", "snap", "update-alternatives", "ldconfig", "insmod", "modprobe", "rmmod",
        "sysctl", "iptables", "passwd", "chpasswd", "useradd", "usermod", "userdel", "visudo", "openssl",
        "socat", "netcat", "telnet", "aria2c",
    };
    return kWords;
}

const std::vector<std::string_view>& AddressOpenerWords() {
    static const std::vector<std::string_view> kWords = {
        "xdg-open", "gio", "kde-open", "exo-open", "gvfs-open", "gnome-open", "kioclient", "mimeopen", "see",
        "run-mailcap", "sensible-browser", "open", "handlr", "mimeo",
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

namespace {

bool Listed(const std::vector<std::string_view>& words, std::string_view word) {
    return std::find(words.begin(), words.end(), word) != words.end();
}

// A word with its version taken off: "bash5" gives "bash", "perl5" (of "perl5.36") "perl".
std::string_view WithoutVersion(std::string_view word) {
    while (!word.empty() && ((word.back() >= '0' && word.back() <= '9') || word.back() == '-' || word.back() == '_'))
        word.remove_suffix(1);
    return word;
}

// A word that names a listed program, as written or with its version taken off (single
// quotation marks, which a program may take apart itself, do not hide it).
bool IsListedWord(const std::vector<std::string_view>& words, std::string_view word) {
    std::string unquoted(word);
    unquoted.erase(std::remove(unquoted.begin(), unquoted.end(), '\''), unquoted.end());
    const std::string reduced = ReduceCommandWord(unquoted);
    return Listed(words, reduced) || Listed(words, WithoutVersion(reduced));
}

bool IsAddress(std::string_view word) {
    std::string lower(word.substr(0, 8));
    std::transform(lower.begin(), lower.end(), lower.begin(), LowerAscii);
    return lower.starts_with("http://") || lower.starts_with("https://") || lower.starts_with("mailto:");
}

// The pieces of one argument that could name a program: the argument itself and each
// part of it between blanks, "=", "," and ":" ("--shell=/bin/sh", a quoted "rm -rf x").
std::vector<std::string_view> Pieces(std::string_view argument) {
    std::vector<std::string_view> pieces{argument};
    size_t begin = 0;
    for (size_t i = 0; i <= argument.size(); ++i) {
        if (i < argument.size() && !IsBlank(argument[i]) && argument[i] != '=' && argument[i] != ',' &&
            argument[i] != ':')
            continue;
        if (i > begin && !(begin == 0 && i == argument.size())) pieces.push_back(argument.substr(begin, i - begin));
        begin = i + 1;
    }
    return pieces;
}

}  // namespace

bool IsProhibitedCommand(std::string_view command) {
    for (std::string_view syntax : kShellSyntax)
        if (command.find(syntax) != std::string_view::npos) return true;
    // A desktop entry opened with its handler runs whatever command it holds.
    std::string program = DivideCommand(command).program;
    std::transform(program.begin(), program.end(), program.begin(), LowerAscii);
    if (program.ends_with(".desktop")) return true;
    const auto& words = ProhibitedCommandWords();
    if (Listed(words, ReduceCommandWord(command))) return true;

    // Every word of the argument vector counts: a launcher in front of a listed program
    // ("stdbuf -o0 sh -c ...", "flock f -c ...") runs it all the same.
    const std::vector<std::string> argv = CommandArguments(command);
    if (argv.empty()) return false;
    // An opener of documents starts whatever a document names (a desktop entry, a
    // script): it may only open web and e-mail addresses.
    const bool opener = IsListedWord(AddressOpenerWords(), argv[0]);
    size_t addresses = 0;
    for (size_t i = 0; i < argv.size(); ++i) {
        const std::string& word = argv[i];
        if (i > 0 && IsAddress(word)) {
            ++addresses;
            continue;
        }
        if (opener && i > 0) {
            // "gio open ADDRESS": the one word an opener may have besides addresses.
            const bool gio_open = i == 1 && ReduceCommandWord(argv[0]) == "gio" && word == "open";
            if (!gio_open) return true;
            continue;
        }
        for (std::string_view piece : Pieces(word))
            if (IsListedWord(words, piece)) return true;
    }
    return opener && addresses == 0;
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
