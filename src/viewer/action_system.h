#pragma once
// What actions need of the system: starting programs (never through a shell), opening
// addresses and documents with the desktop's handler, and looking at files on disk (other
// shows, programs beside the show). The standard implementation uses the platform's shell
// functions and the disk; tests put a recording one in its place so that nothing starts.

#include <string>
#include <vector>

#include "platform/shell.h"

namespace kv {

// What a program name of a show turns out to be on disk.
enum class TProgramFileKind {
    kNotFound,    // nothing of that name: looked up on PATH when it has no folder
    kExecutable,  // a file that can be started
    kDocument,    // a file that cannot be started, or a folder: opened with its handler
};

class TActionSystem {
public:
    virtual ~TActionSystem() = default;

    // Starts a program from its argument vector.
    virtual TSpawnResult SpawnProgram(const std::vector<std::string>& argv, const TSpawnOptions& options) = 0;
    // Opens a web address, an e-mail link or a document with the desktop's handler.
    virtual TSpawnResult OpenDocument(const std::string& target) = 0;
    // The version recorded in another show container; false when it cannot be read.
    virtual bool ReadContainerVersion(const std::string& path, std::string& version) = 0;
    // The real path of a file or folder, found without regard to case and with either
    // separator; empty when it does not exist.
    virtual std::string FindFile(const std::string& path) = 0;
    // What a path that FindFile found is.
    virtual TProgramFileKind ProgramFileKind(const std::string& real_path) = 0;
};

// The standard implementation over the platform and the disk.
class TStandardActionSystem : public TActionSystem {
public:
    TSpawnResult SpawnProgram(const std::vector<std::string>& argv, const TSpawnOptions& options) override;
    TSpawnResult OpenDocument(const std::string& target) override;
    bool ReadContainerVersion(const std::string& path, std::string& version) override;
    std::string FindFile(const std::string& path) override;
    TProgramFileKind ProgramFileKind(const std::string& real_path) override;
};

}  // namespace kv
