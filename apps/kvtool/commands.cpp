/*
 * Holds the subcommand table that main searches by name and prints for help, plus the
 * argument-parsing helpers that each subcommand's Run function shares. The table is built once and
 * returned by reference, so its order is the help order. Each row pairs a name, a usage line, a
 * summary and the function called with the arguments that follow the name. The helpers report bad
 * input in one of two ways: they throw UsageError, which main turns into a usage message and exit
 * code 2, or they return false so the caller can word its own error.
 */
#include "commands.h"

#include <cmath>
#include <cstdlib>

namespace kvtool {

// One line per subcommand; each is defined in its own cmd_<name>.cpp.
int RunVersion(const std::vector<std::string>& args);
int RunIni(const std::vector<std::string>& args);
int RunImage(const std::vector<std::string>& args);
int RunPack(const std::vector<std::string>& args);
int RunList(const std::vector<std::string>& args);
int RunCat(const std::vector<std::string>& args);
int RunInfo(const std::vector<std::string>& args);
int RunTree(const std::vector<std::string>& args);
int RunRender(const std::vector<std::string>& args);
int RunPrint(const std::vector<std::string>& args);
int RunSave(const std::vector<std::string>& args);
int RunSound(const std::vector<std::string>& args);
int RunPlay(const std::vector<std::string>& args);
int RunDecode(const std::vector<std::string>& args);
int RunVideo(const std::vector<std::string>& args);
int RunPicture(const std::vector<std::string>& args);
int RunTransition(const std::vector<std::string>& args);
int RunEffects(const std::vector<std::string>& args);
int RunMix(const std::vector<std::string>& args);
int RunExport(const std::vector<std::string>& args);
int RunNavbar(const std::vector<std::string>& args);
int RunIcc(const std::vector<std::string>& args);

// The static table is built on the first call, and every later caller gets a reference to that
// same vector.
const std::vector<Command>& Commands() {
    static const std::vector<Command> table = {
        {"version", "", "print the version of kvtool", RunVersion},
        {"ini", "FILE [--get|--int|--real|--flag PATH]... [--json] [--write OUT]", "query an INI document", RunIni},
        {"image", "FILE [--level N] [-o OUT.png]", "decode a picture, print WIDTHxHEIGHT at the level, write it as PNG", RunImage},
        {"pack", "DIR -o OUT [--deflate] [--encipher] [--player EXE]", "build a show container from a folder", RunPack},
        {"list", "SHOW", "list the entries of a show: name, position, size, pack mode", RunList},
        {"cat", "SHOW NAME", "write one file of a show to standard output", RunCat},
        {"info", "SHOW [--json]", "open a show as the player does and print its slide timeline", RunInfo},
        {"tree", "SHOW --slide N --time MS [--json] [--hit X,Y]",
         "build slide N as the player does, set it to slide-local time MS and print its object tree", RunTree},
        {"render", "SHOW --time MS -o OUT.png [--size WxH] [--dpi N] [--dialog NAME]... [--noicc] [--icc PROFILE]",
         "draw the frame shown at show time MS headless (default size: the design size) and write it as PNG",
         RunRender},
        {"print", "SHOW --time MS [--main-image] [--size WxH] [--paper a4|letter] (-o OUT.pdf | --printer NAME_OR_URI) "
                  "[--noicc] [--icc PROFILE]",
         "print the slide shown at show time MS as the print dialog does, into a PDF or to a CUPS queue or ipp:// address",
         RunPrint},
        {"save", "SHOW --time MS [--main-image] [--size WxH] -o PATH [--noicc] [--icc PROFILE]",
         "save the slide shown at show time MS as the print dialog does (PATH a file, or a folder for the proposed name)",
         RunSave},
        {"sound", "SHOW NAME... [--from MS] [--for MS] [--volume V]",
         "play sounds of a show together on the sound output, print the driver and the time played as JSON",
         RunSound},
        {"picture", "SHOW NAME [-o OUT.png]",
         "make picture NAME as a slide of SHOW would (a file or a generated name such as \"Text: \"), print WIDTHxHEIGHT, write it as PNG",
         RunPicture},
        {"play", "SHOW [--until MS] [--size WxH] [--dpi N] [--frames-at T1,T2,... --out DIR] [--start MS] [--pause-at MS] "
                 "[--noicc] [--icc PROFILE]",
         "play a show headless in real time, print its notifications as JSON lines, write frames as PNG", RunPlay},
        {"decode", "SOURCE [NAME] -o OUT.wav [--from MS] [--length MS]",
         "decode a sound file (or NAME of show SOURCE) as the player does and write it as a 44.1 kHz stereo WAV",
         RunDecode},
        {"video", "SOURCE [NAME] [--frame N -o OUT.png]",
         "open a video (a file, or NAME in the show SOURCE), print its properties as JSON, draw frame N as PNG",
         RunVideo},
        {"transition",
         "EFFECT --progress P OLD NEW -o OUT.png [--size WxH] [--background #RRGGBB] [--strip N]",
         "draw the change from picture OLD to NEW through a transition (EFFECT: NAME[:KEY=VALUE,...]) at P as PNG",
         RunTransition},
        {"navbar", "SHOW [--size WxH] [--dpi N] [--json]",
         "build the show's navigation bar for a window of that size and print where it lands and why not",
         RunNavbar},
        {"effects", "[--json]", "list the transition kinds, their keys with defaults and their variants",
         RunEffects},
        {"mix", "SHOW -o OUT.wav [--from MS] [--to MS] [--halt T:LEN]... [--volume V]",
         "mix the soundtrack as it is heard while the show plays (virtual sound device) and write it as WAV",
         RunMix},
        {"export",
         "SHOW -o OUT [--size WxH] [--fps N] [--from MS] [--to MS] [--quality N] [--codec h264|vp9] "
         "[--barrier-hold MS] [--no-audio] [--json] [--quiet] [--noicc] [--icc PROFILE]",
         "write the show as a video file (.mp4, .mov: H.264 and AAC; .mkv, .webm: VP9 and Opus) with its "
         "transitions and soundtrack, frame by frame on a virtual clock",
         RunExport},
        {"icc", "SOURCE [--color #RRGGBB]... [-o OUT.icc]",
         "describe a colour profile (a profile file, a picture's embedded profile or a built-in name) and print "
         "what a display with it is sent for each sRGB colour; -o writes the profile",
         RunIcc},
    };
    return table;
}

// On entry i points at the option; on success i is left on the value, so the caller's own loop
// increment steps past both. Example: with args {"--level","3"} and i=0 it returns "3" and sets i
// to 1; with args {"--level"} it throws, because 0+1 >= 1.
std::string TakeValue(const std::vector<std::string>& args, size_t& i) {
    if (i + 1 >= args.size()) throw UsageError("option " + args[i] + " needs a value");
    return args[++i];
}

// Any argument starting with '-' that reaches here was not matched by the caller's option checks,
// so it is reported as unknown; a lone "-" is rejected the same way.
void TakeShowPath(const std::string& arg, std::string& show_path) {
    if (!arg.empty() && arg[0] == '-') throw UsageError("unknown option " + arg);
    if (!show_path.empty()) throw UsageError("only one SHOW");
    show_path = arg;
}

// strtod accepts leading whitespace, a sign and exponent forms. The check on *end rejects trailing
// characters, and the empty check rejects "". isfinite rejects "inf", "nan" and values that
// overflow to infinity. Examples: "12.5" gives true, "12px" gives false, "1e999" gives false.
bool ParseNumber(const std::string& text, double& out) {
    char* end = nullptr;
    out = std::strtod(text.c_str(), &end);
    return !text.empty() && *end == 0 && std::isfinite(out);
}

double RangedNumber(const std::string& option, const std::string& text, double low, double high) {
    double v = 0;
    if (!ParseNumber(text, v) || v < low || v > high)
        throw UsageError("option " + option + " needs a number from " + std::to_string(int64_t(low)) + " to " +
                         std::to_string(int64_t(high)));
    return v;
}

// The text is split at the first 'x'. "800x600" gives 800 and 600, while "800.5x600", "0x600",
// "800x" and "800X600" all fail. w and h are written only on success.
bool ParseSize(const std::string& text, int32_t& w, int32_t& h) {
    const size_t x = text.find('x');
    double a = 0, b = 0;
    if (x == std::string::npos || !ParseNumber(text.substr(0, x), a) || !ParseNumber(text.substr(x + 1), b))
        return false;
    // The range check and the whole-number check together make the int32_t conversion below exact,
    // since kMaxSide (16384) fits easily.
    if (a < 1 || b < 1 || a > kMaxSide || b > kMaxSide || a != std::floor(a) || b != std::floor(b))
        return false;
    w = int32_t(a), h = int32_t(b);
    return true;
}

}  // namespace kvtool
