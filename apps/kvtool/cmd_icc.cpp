// kvtool icc SOURCE [--color #RRGGBB]... [-o OUT.icc]
// What a colour profile is, and what a display with it is sent for sRGB colours: SOURCE is
// a profile file, a picture (its embedded profile) or a built-in name. -o writes the
// profile's bytes (the built-ins are made at run time and have no file of their own).

#include <cstdio>
#include <filesystem>

#include "color/color_profile.h"
#include "color/color_setup.h"
#include "color/convert_color.h"
#include "color/profile_info.h"
#include "commands.h"
#include "foundation/exceptions.h"
#include "foundation/file_stream.h"
#include "image/bitmap_store.h"
#include "image/image_loader.h"

namespace kvtool {

namespace {

// Accepts exactly "#" followed by six hex digits in either case, shifting each digit in as 4 bits,
// so "#1A2b3C" gives 0x1A2B3C. On a bad character it returns false and leaves rgb holding only the
// digits read so far.
bool ParseHexColor(const std::string& text, uint32_t& rgb) {
    if (text.size() != 7 || text[0] != '#') return false;
    rgb = 0;
    for (size_t i = 1; i < 7; ++i) {
        const char c = text[i];
        // Maps one hex digit to 0..15, and anything else to -1.
        const int v = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (v < 0) return false;
        rgb = rgb << 4 | uint32_t(v);
    }
    return true;
}

// An ICC profile file: "acsp" at 36.
bool LooksLikeProfile(const std::string& path) {
    // A file that cannot be opened, or that is shorter than 40 bytes, counts as not a profile, and
    // the caller then tries it as a picture.
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    char head[40] = {};
    const size_t got = std::fread(head, 1, sizeof head, f);
    std::fclose(f);
    return got == sizeof head && std::string(head + 36, 4) == "acsp";
}

}  // namespace

int RunIcc(const std::vector<std::string>& args) {
    std::string source;
    std::vector<uint32_t> colors;
    std::string out;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "-o") {
            out = TakeValue(args, i);
        } else if (args[i] == "--color") {
            uint32_t rgb = 0;
            if (!ParseHexColor(TakeValue(args, i), rgb)) throw UsageError("--color needs #RRGGBB");
            colors.push_back(rgb);
        } else {
            TakeShowPath(args[i], source);
        }
    }
    if (source.empty()) throw UsageError("SOURCE is missing");
    kv::SetSystemDisplayProfile(nullptr);
    kv::StartColorManagement();

    kv::TRef<kv::TColorProfile> profile;
    std::error_code ec;
    // The source is tried in this order: a built-in name, then a choosable name, then a regular
    // file. A file with the signature is read as a profile; any other file is decoded as a picture
    // so its embedded profile can be used.
    if (kv::TColorProfile* builtin = kv::BuiltInProfile(source)) {
        profile = kv::TRef<kv::TColorProfile>::Share(builtin);
    } else if (kv::TColorProfile* chosen = kv::ChoosableProfile(source); chosen && !std::filesystem::exists(source, ec)) {
        profile = kv::TRef<kv::TColorProfile>::Share(chosen);
    } else if (!std::filesystem::is_regular_file(source, ec)) {
        throw kv::EFileOpenError("Cannot open " + source);
    } else if (LooksLikeProfile(source)) {
        profile = kv::ProfileFromFile(source);
        if (!profile) throw kv::EFileOpenError("Cannot read " + source);
    } else {
        std::string error;
        kv::TFileStreamEx stream(source);
        kv::TRef<kv::TImage> image = kv::LoadImage(stream, source, {}, &error);
        if (!image) throw kv::EInvalidImage(error.empty() ? "Cannot read " + source : error);
        profile = kv::ProfileFromBytes(image->Store()->ColorProfile(), source);
        // A picture without a usable embedded profile is not an exception: it prints "no profile"
        // and returns the failure exit code.
        if (!profile) {
            std::printf("no profile\n");
            return kExitFailure;
        }
    }

    // The copy is written before anything is printed, so a failed write ends the command by
    // exception with no description shown.
    if (!out.empty()) {
        std::FILE* f = std::fopen(out.c_str(), "wb");
        const std::vector<uint8_t>& b = profile->Bytes();
        // False if the file could not be opened or if fewer bytes went out than the profile holds;
        // an opened file is still closed before the throw below.
        const bool written = f && std::fwrite(b.data(), 1, b.size(), f) == b.size();
        // A failing fclose also counts as a failed write, since buffered bytes are flushed there.
        if (f && std::fclose(f) != 0) throw kv::EFileOpenError("Cannot write " + out);
        if (!written) throw kv::EFileOpenError("Cannot write " + out);
    }
    const kv::TProfileInfo info = kv::DescribeProfile(*profile);
    std::printf("name: %s\n", profile->Name().c_str());
    std::printf("description: %s\n", info.valid ? info.description.c_str() : "(cannot be read)");
    std::printf("class: %s\n", info.device_class.c_str());
    std::printf("space: %s\n", info.space.c_str());
    std::printf("size: %zu bytes\n", profile->Bytes().size());
    std::printf("standard sRGB: %s\n", kv::IsStandardSrgb(profile->Bytes()) ? "yes" : "no");
    for (uint32_t rgb : colors)
        std::printf("#%06X #%06X\n", unsigned(rgb), unsigned(kv::ConvertColor(profile.get(), rgb) & 0xFFFFFF));
    return kExitOk;
}

}  // namespace kvtool
