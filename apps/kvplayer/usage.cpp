/*
 * Builds the player's help text and tells whether the command line asks for it. UsageText returns
 * one fixed string with the ways to start the player, its switches and its exit codes. UsageAsked
 * checks the raw command-line tokens for any of three help spellings. RunViewer checks UsageAsked
 * before anything else and prints UsageText; it also prints it, with exit code 2, when the player
 * is started without arguments and has no show of its own.
 */
#include "usage.h"

#include <string_view>

#include "foundation/command_line.h"

namespace kvplayer {

// The exit codes at the end of the text are the values of kExitOk through kExitNoDisplay in
// usage.h, so a change to one needs the same change in the other.
std::string UsageText() {
    return "Usage: kvplayer SHOW [switches]\n"
           "       kvplayer [switches]        (a player with a show appended plays that show)\n"
           "Plays a show: a .kvshow file, a player with a show appended, or a project file.\n"
           "\n"
           "Switches:\n"
           "  -slide N          start at the N-th slide\n"
           "  -time MS          start at that show time in milliseconds\n"
           "  -log              write the log to standard error\n"
           "  -filelog          write the log into kvplayer.log beside the program\n"
           "  -display N        play on the N-th monitor\n"
           "  -desktopalign     play across all monitors\n"
           "  -resize           let a bordered window be resized\n"
           "  -cover            make the slides fill the window (cut at the edges)\n"
           "  -norun            refuse every action of the show that would start a program\n"
           "  -noicc            no colour management of pictures\n"
           "  -icc PROFILE      the display's colour profile: auto, sRGB, AdobeRGB, FunkyRGB or a file\n"
           "  -filename FILE    play a loose project file (.kvl)\n"
           "  -exename FILE     play the show appended to another player\n"
           "  -root, -window-id ID\n"
           "                    draw into the root window or into window ID (screen-saver host)\n"
           "  -h, --help        print this text and exit\n"
           "\n"
           "Exit codes:\n"
           "  0  the show ended or the user closed it\n"
           "  1  the show closed with a result (its close-with-result action)\n"
           "  2  the show could not be opened (or no show was named)\n"
           "  3  no display, or the video could not be set up\n";
}

bool UsageAsked() {
    // Each spelling is looked up as a whole token with HasRawToken, and the first one found ends
    // the search.
    for (std::string_view token : {"--help", "-h", "-help"})
        if (kv::HasRawToken(token)) return true;
    return false;
}

}  // namespace kvplayer
