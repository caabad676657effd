#include "startup.h"

#include "usage.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>
#include <system_error>

#include "color/color_setup.h"
#include "foundation/clock.h"
#include "foundation/command_line.h"
#include "foundation/error_display.h"
#include "foundation/file_log.h"
#include "foundation/file_stream.h"
#include "foundation/frame_log.h"
#include "foundation/log.h"
#include "foundation/process.h"
#include "package/container_format.h"
#include "package/temp_folders.h"
#include "platform/application.h"
#include "platform/termination.h"
#include "render/backends/back_ends.h"
#include "render/monitors.h"
#include "viewer/action_dispatcher.h"
#include "viewer/main_form.h"
#include "viewer/show_path.h"
#include "effects/show_source.h"

namespace kvplayer {

void InitModule(int argc, char** argv) {
    kv::RecordStartTime();
    kv::FrameLogLine("main");
    kv::InitCommandLine(argc, argv);
    // The loader's record of the program file is the reliable one; argv[0] is a fallback
    // for systems without /proc.
    if (kv::ProgramPath().empty() && argc > 0 && argv[0]) {
        std::error_code ec;
        auto p = std::filesystem::absolute(argv[0], ec);
        kv::SetProgramPath(ec ? std::string(argv[0]) : p.string());
    }
}

void ChooseLog() {
    if (kv::HasSwitch("filelog"))
        kv::SetCurrentLog(new kv::TFileLog(std::string(), false));
    else if (kv::HasSwitch("log"))
        kv::SetCurrentLog(new kv::TStdLog());
}

namespace {

// True when the program file carries a show of its own, appended or as the ".kvshow"
// file beside it, which a player started without arguments plays.
bool ProgramHasShow() {
    const std::string program = kv::ProgramPath();
    if (program.empty()) return false;
    std::error_code ec;
    if (std::filesystem::exists(kv::WithShowExtension(program), ec)) return true;
    try {
        kv::TFileStreamEx file(program);
        kv::TContainerTrailer trailer;
        return kv::ReadContainerTrailer(file, trailer) != kv::TTrailerResult::kNoMarker;
    } catch (...) {
        return false;
    }
}

// A screen-saver host names the window to draw into: "-window-id ID" (decimal or 0x hex).
uint64_t ForeignWindowFromCommandLine() {
    const std::vector<std::string>& tokens = kv::RawTokens();
    for (size_t i = 0; i + 1 < tokens.size(); ++i) {
        if (tokens[i] != "-window-id") continue;
        const std::string& v = tokens[i + 1];
        char* end = nullptr;
        errno = 0;
        const unsigned long long id = std::strtoull(v.c_str(), &end, 0);
        if (!v.empty() && *end == 0 && errno == 0) return id;
    }
    return 0;
}

// In start-up mode the window whose number is the last parameter comes to the front
// when the player ends; X11 has no such handle to pass, so it is only logged.
void ForegroundStartupCaller() {
    const std::vector<std::string>& tokens = kv::RawTokens();
    if (tokens.size() < 3) return;
    char* end = nullptr;
    const long long id = std::strtoll(tokens.back().c_str(), &end, 10);
    if (!tokens.back().empty() && *end == 0)
        kv::LogMessage("Start-up mode: the caller's window " + std::to_string(id) + " is not brought forward here");
}

}  // namespace

// "-noicc" turns colour management off for the run; "-icc" chooses the display's profile
// (no value or "auto": the display's own, as the desktop keeps it on the X root window).
void ApplyColorSwitchesOfCommandLine() {
    kv::StartColorManagement();
    // "-display N" (1-based) puts the show on that monitor: its profile is the display's.
    std::string display;
    int32_t monitor = 0;
    if (kv::SwitchValue("display", 0, display) && kv::ParseDecimalInt32(display, monitor) && monitor > 1)
        kv::SetDisplayMonitor(monitor - 1);
    std::string icc;
    const bool has_icc = kv::HasSwitch("icc");
    if (has_icc) kv::SwitchValue("icc", 0, icc);
    kv::ApplyColorSwitches(kv::HasSwitch("noicc"), has_icc ? &icc : nullptr);
}

int RunViewer() {
    if (UsageAsked()) {
        std::fputs(UsageText().c_str(), stdout);
        return kExitOk;
    }
    // "kvplayer" alone, with no show of its own: what it could be asked to do.
    if (kv::RawTokens().size() <= 1 && !ProgramHasShow()) {
        std::fputs(UsageText().c_str(), stdout);
        return kExitShowNotOpened;
    }
    if (!kv::DisplayAvailable()) {
        std::fprintf(stderr,
                     "kvplayer: no display (neither DISPLAY nor WAYLAND_DISPLAY is set); "
                     "'kvtool play SHOW' plays a show without one\n");
        return kExitNoDisplay;
    }
    // SIGINT and SIGTERM close the main window as the desktop would; while a message box
    // is open they end the program at once, with the same last words as its ordinary end.
    kv::InstallTerminationSignals([] { return kv::RequestQuit(); });
    kv::SetEmergencyExit([] {
        kv::WriteStopBanner();
        kv::ReleaseAllTempFolders();
    });
    kv::TApplicationStartResult started = kv::InitApplication();
    if (!started.ok()) {
        std::fprintf(stderr, "kvplayer: %s\n", started.message.c_str());
        return kExitNoDisplay;
    }
    struct Shutdown {
        ~Shutdown() { kv::ShutdownApplication(); }
    } shutdown;

    if (kv::DisplayBitsPerPixel() > 0 && kv::DisplayBitsPerPixel() <= 15) {
        kv::ShowMessageBox(kv::kSlideshowErrorCaption,
                           "Currently you have 256 or 16 colors display mode.\rSet True color or High color "
                           "display mode.",
                           kv::TMessageIcon::Exclamation);
        return 0;
    }

    ChooseLog();
    kv::WriteStartBanner();
    int exit_code = 0;
    try {
        ApplyColorSwitchesOfCommandLine();
        kv::UseRenderBackEnd("gl");
        kv::UseDisplayMonitors();
        kv::TMainFormOptions options;
        options.foreign_window = ForeignWindowFromCommandLine();
        options.screen_saver_host = options.foreign_window != 0 || kv::HasRawToken("-root");
        {
            kv::TMainForm main(options);
            if (main.Opened()) kv::Application().Run();
            if (main.StartupMode()) ForegroundStartupCaller();
            exit_code = main.ExitCode();
        }
    } catch (...) {
        kv::ShowCurrentException();
        exit_code = 1;
    }
    // Ended by a signal: the shell's convention.
    if (const int signal_number = kv::TerminationSignal()) exit_code = 128 + signal_number;
    kv::WriteStopBanner();
    return exit_code;
}

int Run() {
    const int exit_code = RunViewer();
    // Freeing the log closes its file.
    kv::SetCurrentLog(nullptr);
    return exit_code;
}

}  // namespace kvplayer
