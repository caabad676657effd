#include "startup.h"

#include <filesystem>
#include <system_error>

#include "foundation/clock.h"
#include "foundation/command_line.h"
#include "foundation/error_display.h"
#include "foundation/file_log.h"
#include "foundation/log.h"
#include "foundation/process.h"

namespace kvplayer {

void InitModule(int argc, char** argv) {
    kv::RecordStartTime();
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
// Colour management, the hooks used while a show opens, the main window and its message
// loop join here as the viewer grows; for now a show path is accepted and the run ends.
int RunViewer() { return 0; }
}  // namespace

int Run() {
    ChooseLog();
    kv::WriteStartBanner();
    int exit_code = 0;
    try {
        exit_code = RunViewer();
    } catch (...) {
        kv::ShowCurrentException();
        exit_code = 1;
    }
    kv::WriteStopBanner();
    // Freeing the log closes its file.
    kv::SetCurrentLog(nullptr);
    return exit_code;
}

}  // namespace kvplayer
