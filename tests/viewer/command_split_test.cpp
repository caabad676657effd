// Taking run-a-program texts apart, and the refusal of commands a show must never run.
#include "viewer/command_split.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kv {
namespace {

using Strings = std::vector<std::string>;

TEST(CommandSplit, CommasOutsideQuotesSeparateCommands) {
    struct Case {
        std::string text;
        Strings expected;
    };
    const std::vector<Case> cases = {
        {"", {}},
        {"  notepad readme.txt  ", {"  notepad readme.txt  "}},  // one command stays as written
        {"a.exe, b.exe", {"a.exe", "b.exe"}},
        {"a,,b", {"a", "", "b"}},
        {"viewer \"x, y.pdf\", other", {"viewer \"x, y.pdf\"", "other"}},
        {"\"unclosed, quote", {"\"unclosed, quote"}},
        {",", {"", ""}},
    };
    for (const Case& c : cases) EXPECT_EQ(SplitCommands(c.text), c.expected) << c.text;
}

TEST(CommandSplit, ProgramAndArguments) {
    struct Case {
        std::string command;
        std::string program;
        std::string parameters;
        Strings argv;
    };
    const std::vector<Case> cases = {
        {"notepad readme.txt", "notepad", "readme.txt", {"notepad", "readme.txt"}},
        {"  gimp   a.png  b.png ", "gimp", "a.png  b.png", {"gimp", "a.png", "b.png"}},
        {"\"My Viewer\\view.exe\" \"My File.pdf\" -p 2", "My Viewer\\view.exe", "\"My File.pdf\" -p 2",
         {"My Viewer\\view.exe", "My File.pdf", "-p", "2"}},
        {"\"unclosed program", "unclosed program", "", {"unclosed program"}},
        {"prog\targ", "prog", "arg", {"prog", "arg"}},
        {"prog \"\"", "prog", "\"\"", {"prog", ""}},
        {"", "", "", {}},
        {"\"\" x", "", "x", {}},
        // Nothing a shell would read means anything here: it is all plain arguments.
        {"echo $HOME *", "echo", "$HOME *", {"echo", "$HOME", "*"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        const TCommandParts parts = DivideCommand(c.command);
        EXPECT_EQ(parts.program, c.program);
        EXPECT_EQ(parts.parameters, c.parameters);
        EXPECT_EQ(CommandArguments(c.command), c.argv);
    }
}

TEST(CommandSplit, ReducedWords) {
    struct Case {
        std::string command;
        std::string word;
    };
    const std::vector<Case> cases = {
        {"cmd /c del x", "cmd"},
        {"C:\\Windows\\System32\\FORMAT.COM c:", "format"},
        {"/usr/bin/env python3", "env"},
        {"  @\"rm\" -rf /", "rm"},
        {"\"C:\\Program Files\\App\\app.exe\"", "app"},
        {"\"my tool\" x", "my_tool"},
        {"python3.11 -c 1", "python3"},
        {"./RM.sh", "rm"},
        {"ls|sh", "lssh"},
        {"a > b", ">"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(ReduceCommandWord(c.command), c.word) << c.command;
}

// What a show may start, and what it may not.
TEST(CommandSplit, RefusalListHolds) {
    const Strings allowed = {
        "notepad readme.txt",
        "gimp Pictures/beach.jpg",
        "xdg-email info@example.com",
        "/usr/bin/evince \"Manual 2.pdf\"",
        "\"C:\\Program Files\\Viewer\\viewer.exe\" show.pdf",
        "vlc --fullscreen clip.mp4",
        "firefox http://example.com/?a=1&b=2",
        "libreoffice --show talk.odp",
        "formatter.exe x",   // only the whole word counts
        "shell-viewer",
        "rmdirview",
        "mount-info.exe",
        "echo $HOME",
        "notes@2.exe",
        "viewer Launch.desktop",  // a parameter is only a name
    };
    const Strings refused = {
        // The command interpreters and commands of the other system, in any spelling.
        "cmd /c dir", "CMD.EXE", "C:\\Windows\\system32\\cmd.exe /k", "command.com", "start http://x",
        "del /q *.*", "deltree C:\\", "erase x", "format c:", "C:\\x\\format.com", "d:\\tools\\Format.anything",
        "attrib -r x", "call x.bat", "copy a b", "xcopy a b", "move a b", "ren a b", "rename a b",
        "replace a b", "rd /s x", "rmdir x", "recover x", "regedit /s x.reg", "regedt32", "regsvr32 x.dll",
        "regsrv x", "rundll x", "runas /user:admin x", "runonce", "net user x /add", "net1 user", "at 12:00 x",
        "for %i in (*) do del %i", "fdisk", "qstart", "sys c:", "type secret.txt", "rcp a b", "ftp host",
        "tftp host", "@cmd", "\"cmd\"", "c:/windows/cmd.exe", "CMD /C echo",
        // Shells and interpreters.
        "sh -c 'rm -rf ~'", "/bin/sh", "bash", "/usr/bin/bash -i", "dash", "zsh", "ksh", "csh", "tcsh", "fish",
        "env rm x", "/usr/bin/env bash", "python -c 1", "python2 x.py", "python3 x.py", "python3.12", "perl -e 1",
        "ruby x.rb", "node x.js", "php x.php", "lua x.lua", "tclsh x", "awk 1", "busybox rm x", "xargs rm",
        "nohup x", "setsid x", "exec x", "eval x", "source x", "nice rm x", "timeout 1 rm x",
        "find / -delete", "xterm -e rm x", "x-terminal-emulator -e x", "BASH", "Bash.exe",
        // Changers of files, disks, services and users.
        "rm -rf /", "/bin/rm x", "mv a b", "cp a b", "dd if=/dev/zero of=/dev/sda", "ln -s a b",
        "chmod 777 x", "chown u x", "chattr +i x", "mkfs.ext4 /dev/sda1", "mke2fs /dev/sda1", "parted",
        "shred x", "truncate -s 0 x", "mount /dev/x /mnt", "umount /", "systemctl stop x", "crontab -r",
        "kill -9 1", "pkill x", "killall x", "shutdown now", "reboot", "sudo x", "su", "doas x", "pkexec x",
        // Fetchers.
        "curl http://x", "wget http://x", "nc -l 1", "ncat x", "ssh host", "scp a b", "sftp host",
        "rsync a b",
        // Shell syntax refuses the whole command, whatever the program.
        "notepad x; rm -rf ~", "viewer a && rm b", "viewer a || rm b", "viewer `rm x`", "viewer $(rm x)",
        "viewer a > out", "viewer < in", "viewer a | tee x", "viewer>x",
        // Desktop entries run the command they hold.
        "Launch.desktop", "\"My App.DESKTOP\" x",
    };
    for (const std::string& c : allowed) EXPECT_FALSE(IsProhibitedCommand(c)) << c;
    for (const std::string& c : refused) EXPECT_TRUE(IsProhibitedCommand(c)) << c;
}

// Every word of the argument vector counts: launchers, runners and writers around a
// program run it, or write, all the same.
TEST(CommandSplit, LaunchersRunnersAndWritersAreRefusedAnywhere) {
    const Strings refused = {
        // Launchers in front of a shell, and the shells themselves.
        "stdbuf -o0 sh -c 'id'", "flock /tmp/f -c id", "script -qc id /dev/null", "watch -n1 id",
        "toybox sh -c id", "ash -c id", "mksh -c id", "gdb -ex shell", "gdb -batch -ex \"shell id\"",
        "systemd-run --user id", "unshare -r id", "chroot / id", "nice -n 5 stdbuf -o0 id",
        "viewer --exec=/bin/sh", "viewer \"rm -rf x\"", "time id", "ionice -c3 id", "taskset 1 id",
        "nsenter -t 1 id", "firejail id", "bwrap --bind / / id", "strace -o x id", "tmux new id",
        "screen -dm id", "gnome-terminal -- id", "konsole -e id", "vim -c '!id'", "less x",
        // Versioned names.
        "perl5.36 -e 1", "node18 x.js", "bash5 -c id", "python3.11 -c 1", "lua5.4 x", "tclsh8.6 x",
        "ruby3.1 x", "/usr/bin/php8.2 x", "pypy3 x",
        // Writers of files.
        "tee /etc/x", "sed -i s/a/b/ x", "install -m 755 a b", "tar -xf a.tar", "cpio -i", "unzip a.zip",
        "patch -p1", "mkdir x", "git clone x", "pip install x", "dpkg -i x.deb",
        "sort -o x y", "openssl enc -out x",
        // Openers of documents with anything but a web or e-mail address.
        "xdg-open Launch.desktop", "xdg-open evil.sh", "xdg-open /usr/share/applications/x.desktop",
        "gio open x.desktop", "gio launch x.desktop", "gio open", "kde-open x", "kde-open5 x", "exo-open x",
        "xdg-open", "xdg-open file:///etc/passwd", "gio open https://example.com x.desktop",
        "xdg-open https://example.com; id",
        // A listed word anywhere refuses the whole command.
        "viewer a.txt cmd", "viewer --with=bash", "viewer x,sh", "stdbuf -o0 'sh' -c id",
    };
    for (const std::string& c : refused) EXPECT_TRUE(IsProhibitedCommand(c)) << c;

    const Strings allowed = {
        "xdg-open https://example.com/a?b=1", "xdg-open http://example.com", "xdg-open mailto:a@example.com",
        "gio open https://example.com", "kde-open HTTPS://EXAMPLE.COM", "exo-open mailto:info@example.com",
        "firefox https://example.com/format", "viewer --page=2 report.pdf", "vlc clip2.mp4",
    };
    for (const std::string& c : allowed) EXPECT_FALSE(IsProhibitedCommand(c)) << c;
}

}  // namespace
}  // namespace kv
