// kvtool pack DIR -o OUT [--deflate] [--encipher] [--player EXE]
// Builds a show container from a folder that holds "Project.kvl" and the show's files.

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "commands.h"
#include "config/ini.h"
#include "foundation/exceptions.h"
#include "foundation/file_stream.h"
#include "foundation/ref_ptr.h"
#include "package/container_format.h"
#include "package/pack_writer.h"

namespace kvtool {

namespace fs = std::filesystem;

namespace {

// Entry names are paths relative to the folder, with backslashes, "Project.kvl" first and
// the rest sorted so that the same folder always gives the same container.
std::vector<std::pair<std::string, fs::path>> ShowFiles(const fs::path& dir, const fs::path& skip) {
    std::vector<std::pair<std::string, fs::path>> files;
    for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator(); ++it) {
        if (!it->is_regular_file()) continue;
        std::error_code ec;
        if (!skip.empty() && fs::equivalent(it->path(), skip, ec)) continue;
        std::string name = it->path().lexically_relative(dir).generic_string();
        std::replace(name.begin(), name.end(), '/', '\\');
        files.emplace_back(name, it->path());
    }
    auto is_project = [](const std::string& n) {
        std::string lower = n;
        for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
        return lower == "project.kvl";
    };
    std::sort(files.begin(), files.end(), [&](const auto& a, const auto& b) {
        bool pa = is_project(a.first), pb = is_project(b.first);
        return pa != pb ? pa : a.first < b.first;
    });
    if (files.empty() || !is_project(files.front().first))
        throw kv::EFileOpenError(std::string(kv::kProjectFileName) + " not found in " + dir.string());
    return files;
}

// "KvlVersion" of the project's section "Main"; empty when it names none.
std::string ProjectVersion(const fs::path& project_file) {
    auto project = kv::MakeRef<kv::TIniFile>();
    if (!project->LoadFromFile(project_file.string())) return {};
    return project->ReadText("Main", "KvlVersion", "");
}

void CopyFile(kv::TStream& out, const std::string& path) {
    auto in = kv::MakeRef<kv::TFileStream>(path, kv::file_create::kOpenExisting, kv::file_share::kRead,
                                           kv::file_access::kRead);
    int64_t size = in->GetSize();
    if (out.CopyFrom(*in, size) != size) throw kv::EStreamReadError();
}

}  // namespace

int RunPack(const std::vector<std::string>& args) {
    std::string dir, out, player;
    bool deflate = false, encipher = false;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "-o")
            out = TakeValue(args, i);
        else if (args[i] == "--deflate")
            deflate = true;
        else if (args[i] == "--encipher")
            encipher = true;
        else if (args[i] == "--player")
            player = TakeValue(args, i);
        else if (!args[i].empty() && args[i][0] == '-')
            throw UsageError("unknown option " + args[i]);
        else if (dir.empty())
            dir = args[i];
        else
            throw UsageError("more than one folder given");
    }
    if (dir.empty() || out.empty()) throw UsageError("a folder and -o OUT are needed");
    if (deflate && encipher) throw UsageError("--deflate and --encipher exclude each other");
    if (!fs::is_directory(dir)) throw kv::EFileOpenError(dir);
    const auto mode = deflate ? kv::TPackMode::kDeflated : encipher ? kv::TPackMode::kEnciphered : kv::TPackMode::kStored;

    // Written beside the target and renamed at the end, so that a failure never leaves a
    // half-written show under the target's name.
    const std::string part = out + ".part";
    auto files = ShowFiles(dir, fs::absolute(out));
    try {
        auto stream = kv::MakeRef<kv::TFileStream>(part, kv::file_create::kCreateAlways, kv::file_share::kNone,
                                                   kv::file_access::kReadWrite);
        kv::TKvlPackWriter writer(*stream);
        // The player lets one show open another only when the container's version is the
        // "KvlVersion" the first show's project names.
        writer.SetVersion(ProjectVersion(files.front().second));
        if (!player.empty()) {
            CopyFile(*stream, player);
            writer.AddExisting(fs::path(player).filename().string(), 0, stream->GetPosition());
        }
        for (const auto& [name, path] : files) {
            auto in = kv::MakeRef<kv::TFileStream>(path.string(), kv::file_create::kOpenExisting,
                                                   kv::file_share::kRead, kv::file_access::kRead);
            writer.AddEntry(name, *in, mode);
        }
        writer.Finish(!player.empty());
        stream->Close();
        if (!player.empty()) {
            // The copy keeps the player's permissions, the run bit with them (not set-id bits).
            struct stat st;
            if (::stat(player.c_str(), &st) == 0) ::chmod(part.c_str(), st.st_mode & 0777);
        }
        fs::rename(part, out);
    } catch (const kv::EFileError& e) {
        std::error_code ec;
        fs::remove(part, ec);
        // The bare path of the stream classes says too little on a command line.
        if (e.Code() > 0) throw kv::EFileError(e.Message() + ": " + kv::SystemErrorText(e.Code()), e.Code());
        throw;
    } catch (...) {
        std::error_code ec;
        fs::remove(part, ec);
        throw;
    }
    return kExitOk;
}

}  // namespace kvtool
