#pragma once
// The picture decoder registry and LoadImage.
//
// Decoders are registered in a fixed order, each with the file extensions it serves:
//   1. ".vxgfx", ".bmp", ".dib", ".png", ".gif|framesatlas": the compressed picture format
//      (it checks its magic, so other files of these extensions pass on);
//   2. ".bmp", ".dib": the BMP reader;
//   3. ".jpg", ".jpeg", ".jpe", ".jfif": JPEG (levels 0-3 decoded at scale 1/1 .. 1/8);
//   4. ".gif", ".gif_first_frame": the GIF reader's first frame; ".gif|framesatlas": all
//      frames laid out in one atlas;
//   5. ".png": PNG.
// Extensions compare without regard to case; a name without extension tries every
// decoder. A ".bmp" that starts with the PNG signature is read as ".png".
//
// Decoders work on the whole file in memory (TImageBytes); stores that decode lazily keep
// those bytes. A decoder returns nullptr when the file is not of its kind and raises
// EInvalidImage (EJPEG for JPEG library errors) when it is of its kind but cannot be read.

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/stream.h"
#include "image/image.h"
#include "image/picture_budget.h"

namespace kv {

using TImageBytes = std::shared_ptr<const std::vector<uint8_t>>;

// Files above this size are not read as pictures.
constexpr int64_t kMaxImageFileBytes = int64_t(1) << 30;

struct TImageLoadParams {
    std::string name;  // the picture's name as the show gives it; its extension chooses decoders
    TImageLimits limits;
    TProgressCallback progress;
    // At most this many pixels may be decoded when the picture is opened. Decoders that
    // reduce while they read (PNG) judge the size they decode; for the others the registry
    // narrows limits.max_pixels to it.
    int64_t max_decoded_pixels = kMaxImagePixels;
};

using TImageDecodeFunc = TRef<TBitmapStore> (*)(const TImageBytes& bytes, const TImageLoadParams& params);

class TImageLoaderRegistry {
public:
    // Extensions may be given as "*.jpg", "jpg" or ".jpg"; they are kept as ".jpg".
    // `reduces`: the decoder judges params.max_decoded_pixels itself (it can open a picture
    // at a reduced level).
    void Register(std::string decoder_name, TImageDecodeFunc decode, std::initializer_list<std::string_view> extensions,
                  bool reduces = false);

    // Tries the decoders for the name's extension in order; the first store wins and is
    // wrapped in a TImage named params.name. nullptr when none takes the file; then *error
    // (when given) holds the first decoder's error, or a text saying no decoder took it.
    TRef<TImage> Load(const TImageBytes& bytes, const TImageLoadParams& params, std::string* error = nullptr) const;

    // The registry with the built-in decoders, filled on first use (thread-safe).
    static const TImageLoaderRegistry& Default();

    static std::string NormaliseExtension(std::string_view extension);

private:
    struct TEntry {
        std::string name;
        TImageDecodeFunc decode;
        std::vector<std::string> extensions;
        bool reduces = false;
    };
    std::vector<TEntry> entries_;
};

// The extension of a name's last path element, lower-cased, with its dot (".jpg",
// ".gif|framesatlas"); empty when there is none. Both separators are accepted.
std::string ImageExtension(std::string_view name);
// The last path element of a name.
std::string ImageFileName(std::string_view name);

// Reads a stream from its position to its end (at most kMaxImageFileBytes; more raises
// EImageTooLarge). The position is restored when reading fails.
TImageBytes ReadImageBytes(TStream& stream);

// LoadImage through the default registry. The stream form reads from the stream's position
// and, when no decoder takes the picture, puts the position back.
TRef<TImage> LoadImage(const TImageBytes& bytes, const std::string& name, const TImageLimits& limits = {},
                       std::string* error = nullptr);
TRef<TImage> LoadImage(TStream& stream, const std::string& name, const TImageLimits& limits = {},
                       std::string* error = nullptr);

}  // namespace kv
