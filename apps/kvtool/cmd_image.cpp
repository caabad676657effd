// kvtool image FILE [--level N] [-o OUT.png]
// Decodes a picture as a show would (the extension chooses the decoder), prints its size at
// the level and optionally writes that level as PNG with straight alpha.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "commands.h"
#include "foundation/exceptions.h"
#include "foundation/file_stream.h"
#include "image/bitmap_store.h"
#include "image/image_loader.h"
#include "image/png_codec.h"

namespace kvtool {

namespace {

// The picture file. A name with "|" (".gif|framesatlas") names a form of the file before it.
kv::TRef<kv::TStream> OpenPicture(const std::string& name) {
    std::string path = name;
    std::error_code ec;
    if (!std::filesystem::exists(path, ec) && name.find('|') != std::string::npos) path = name.substr(0, name.find('|'));
    if (std::filesystem::is_directory(path, ec))
        throw kv::EFileOpenError("Cannot open " + path + ": " + kv::SystemErrorText(EISDIR), EISDIR);
    try {
        return kv::MakeRef<kv::TFileStreamEx>(path);
    } catch (const kv::EFileOpenError& e) {
        throw kv::EFileOpenError("Cannot open " + path + ": " + kv::SystemErrorText(e.Code()), e.Code());
    }
}

}  // namespace

int RunImage(const std::vector<std::string>& args) {
    std::string file, out;
    int level = 0;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--level") {
            const std::string v = TakeValue(args, i);
            char* end = nullptr;
            long n = std::strtol(v.c_str(), &end, 10);
            if (v.empty() || *end || n < 0 || n > kv::kMaxMipLevel)
                throw UsageError("--level needs a number from 0 to " + std::to_string(kv::kMaxMipLevel));
            level = int(n);
        } else if (args[i] == "-o") {
            out = TakeValue(args, i);
        } else if (!args[i].empty() && args[i][0] == '-') {
            throw UsageError("unknown option " + args[i]);
        } else if (file.empty()) {
            file = args[i];
        } else {
            throw UsageError("only one FILE");
        }
    }
    if (file.empty()) throw UsageError("FILE is missing");

    std::string error;
    kv::TRef<kv::TStream> stream = OpenPicture(file);
    kv::TRef<kv::TImage> image = kv::LoadImage(*stream, file, {}, &error);
    if (!image) throw kv::EInvalidImage(error);
    kv::TRef<kv::TBitmap> bitmap = image->GetMipLevel(level);
    std::printf("%dx%d\n", bitmap->Width(), bitmap->Height());
    if (!out.empty()) kv::SavePng(*bitmap, out);
    return kExitOk;
}

}  // namespace kvtool
