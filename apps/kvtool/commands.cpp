#include "commands.h"

#include <cstdio>

#include "config/encoding.h"

namespace kvtool {

// One line per subcommand; each is defined in its own cmd_<name>.cpp.
int RunVersion(const std::vector<std::string>& args);
int RunIni(const std::vector<std::string>& args);
int RunImage(const std::vector<std::string>& args);
int RunPack(const std::vector<std::string>& args);
int RunList(const std::vector<std::string>& args);
int RunCat(const std::vector<std::string>& args);
int RunTree(const std::vector<std::string>& args);

const std::vector<Command>& Commands() {
    static const std::vector<Command> table = {
        {"version", "", "print the version of kvtool", RunVersion},
        {"ini", "FILE [--get|--int|--real|--flag PATH]... [--json] [--write OUT]", "query an INI document", RunIni},
        {"image", "FILE [--level N] [-o OUT.png]", "decode a picture, print WIDTHxHEIGHT at the level, write it as PNG", RunImage},
        {"pack", "DIR -o OUT [--deflate] [--encipher] [--player EXE]", "build a show container from a folder", RunPack},
        {"list", "SHOW", "list the entries of a show: name, position, size, pack mode", RunList},
        {"cat", "SHOW NAME", "write one file of a show to standard output", RunCat},
        {"tree", "SHOW --slide N --time MS [--json] [--hit X,Y]",
         "build slide N as the player does, set it to slide-local time MS and print its object tree", RunTree},
    };
    return table;
}

std::string TakeValue(const std::vector<std::string>& args, size_t& i) {
    if (i + 1 >= args.size()) throw UsageError("option " + args[i] + " needs a value");
    return args[++i];
}

// A JSON string; malformed UTF-8 comes out as U+FFFD so the output is always valid JSON.
void AppendJsonString(std::string& out, std::string_view bytes) {
    std::string text = kv::SanitizeUtf8(bytes);
    out += '"';
    for (char ch : text) {
        auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", c);
                    out += buf;
                } else {
                    out += ch;
                }
        }
    }
    out += '"';
}

}  // namespace kvtool
