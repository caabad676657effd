/*
 * Chooses and runs a picture decoder for a file held in memory. The registry keeps entries in
 * registration order, each with normalised extensions. Load takes the lower-cased extension of the
 * name, tries every entry serving it in that order, and wraps the first returned store in a
 * TImage. Decoders that cannot reduce while reading get limits.max_pixels narrowed to the opening
 * budget. ReadImageBytes pulls a stream into a shared buffer that LoadImage passes to the default
 * registry, and the stream position is put back when reading fails.
 */
#include "image/image_loader.h"

#include <algorithm>

#include "image/bmp_codec.h"
#include "image/gif_reader.h"
#include "image/jpeg_decoder.h"
#include "image/png_codec.h"
#include "image/vxgfx_codec.h"

namespace kv {

namespace {

// ASCII-only lower-casing that does not depend on the locale; bytes outside A-Z, UTF-8 ones
// included, pass unchanged.
char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; }

}  // namespace

std::string ImageFileName(std::string_view name) {
    const size_t cut = name.find_last_of("/\\");
    // Both '/' and '\\' end a path element, so a name ending in a separator gives an empty file
    // name.
    return std::string(cut == std::string_view::npos ? name : name.substr(cut + 1));
}

std::string ImageExtension(std::string_view name) {
    const std::string file = ImageFileName(name);
    const size_t dot = file.rfind('.');
    if (dot == std::string::npos) return {};
    // The dot is kept and only the last one counts: "dir/Photo.Tar.JPG" gives ".jpg". A dot in a
    // directory name is never seen, because the file name is taken first.
    std::string ext = file.substr(dot);
    std::transform(ext.begin(), ext.end(), ext.begin(), LowerAscii);
    return ext;
}

std::string TImageLoaderRegistry::NormaliseExtension(std::string_view extension) {
    if (!extension.empty() && extension.front() == '*') extension.remove_prefix(1);
    std::string ext(extension);
    // Examples: "*.JPG" and "jpg" both become ".jpg", and an empty text becomes ".".
    if (ext.empty() || ext.front() != '.') ext.insert(ext.begin(), '.');
    std::transform(ext.begin(), ext.end(), ext.begin(), LowerAscii);
    return ext;
}

void TImageLoaderRegistry::Register(std::string decoder_name, TImageDecodeFunc decode,
                                    std::initializer_list<std::string_view> extensions, bool reduces) {
    TEntry e{std::move(decoder_name), decode, {}, reduces};
    for (auto ext : extensions) e.extensions.push_back(NormaliseExtension(ext));
    entries_.push_back(std::move(e));
}

TRef<TImage> TImageLoaderRegistry::Load(const TImageBytes& bytes, const TImageLoadParams& params,
                                        std::string* error) const {
    std::string ext = ImageExtension(params.name);
    // A ".bmp" holding PNG data is a PNG.
    if (ext == ".bmp" && HasPngSignature(*bytes)) ext = ".png";
    std::string first_error;
    for (const TEntry& e : entries_) {
        // An empty extension skips this filter, so every decoder is tried in order.
        if (!ext.empty() && std::find(e.extensions.begin(), e.extensions.end(), ext) == e.extensions.end()) continue;
        TRef<TBitmapStore> store;
        try {
            // Reducing decoders get the caller's parameters unchanged. For the others the pixel
            // limit is lowered only when the opening budget is the smaller of the two.
            if (e.reduces || params.max_decoded_pixels >= params.limits.max_pixels) {
                store = e.decode(bytes, params);
            } else {
                TImageLoadParams narrowed = params;
                // A negative budget is clamped to zero pixels.
                narrowed.limits.max_pixels = std::max<int64_t>(params.max_decoded_pixels, 0);
                store = e.decode(bytes, narrowed);
            }
        } catch (const std::bad_alloc&) {
            if (first_error.empty()) first_error = e.name + ": out of memory";
            continue;
        } catch (const Exception& x) {
            // The file is of this decoder's kind but broken; later decoders still get a try.
            if (first_error.empty()) first_error = x.Message();
            // Only the first failure is kept, so a later decoder's error never hides the error of
            // the decoder that matched first.
            continue;
        }
        // A null store means the data is not this decoder's kind, and the next decoder gets a try.
        if (!store) continue;
        // A name the decoder set itself is kept.
        if (store->SourceName().empty()) store->SetSourceName(params.name);
        if (params.progress) store->SetProgress(params.progress);
        return MakeRef<TImage>(std::move(store), params.name);
    }
    // When no decoder raised an error, the message names only the last path element.
    if (error) *error = first_error.empty() ? "Unknown picture format: " + ImageFileName(params.name) : first_error;
    return nullptr;
}

const TImageLoaderRegistry& TImageLoaderRegistry::Default() {
    // A function-local static: its initialisation runs once, even with concurrent first calls.
    static const TImageLoaderRegistry registry = [] {
        TImageLoaderRegistry r;
        // Registration order is the search order, so this entry is tried before BMP, GIF and PNG
        // for the extensions it shares with them.
        r.Register("VXGFX", DecodeVxgfx, {".vxgfx", ".bmp", ".dib", ".png", ".gif|framesatlas"});
        r.Register("BMP", DecodeBmp, {".bmp", ".dib"}, true);
        r.Register("JPEG", DecodeJpeg, {".jpg", ".jpeg", ".jpe", ".jfif"});
        r.Register("GIF", DecodeGif, {".gif", ".gif_first_frame", ".gif|framesatlas"}, true);
        r.Register("PNG", DecodePng, {".png"}, true);
        return r;
    }();
    return registry;
}

TImageBytes ReadImageBytes(TStream& stream) {
    const int64_t start = stream.GetPosition();
    const int64_t size = stream.GetSize();
    auto bytes = std::make_shared<std::vector<uint8_t>>();
    try {
        if (size >= 0) {
            // The bytes left from the current position; a position past the end reads nothing.
            const int64_t n = std::max<int64_t>(size - start, 0);
            if (n > kMaxImageFileBytes) throw EImageTooLarge("Picture file too large");
            bytes->resize(size_t(n));
            int64_t done = 0;
            while (done < n) {
                // Reads in pieces of at most 1 MiB, so each count fits the int32_t that Read
                // takes.
                int32_t got = stream.Read(bytes->data() + done, int32_t(std::min<int64_t>(n - done, 1 << 20)));
                if (got <= 0) break;
                done += got;
            }
            // A stream that ends early yields only the bytes actually read.
            bytes->resize(size_t(done));
        } else {
            // A stream of unknown size: read until it ends.
            uint8_t piece[65536];
            for (;;) {
                int32_t got = stream.Read(piece, sizeof piece);
                if (got <= 0) break;
                // Checked before appending, so the buffer never grows past the limit.
                if (int64_t(bytes->size()) + got > kMaxImageFileBytes) throw EImageTooLarge("Picture file too large");
                bytes->insert(bytes->end(), piece, piece + got);
            }
        }
    } catch (...) {
        // Any failure, the size limit included, puts the stream back where reading began before
        // the exception is passed on.
        stream.SetPosition(start);
        throw;
    }
    return bytes;
}

TRef<TImage> LoadImage(const TImageBytes& bytes, const std::string& name, const TImageLimits& limits,
                       std::string* error) {
    // No progress callback is set, and the opening budget is kMaxImagePixels.
    TImageLoadParams params{name, limits, {}, kMaxImagePixels};
    return TImageLoaderRegistry::Default().Load(bytes, params, error);
}

TRef<TImage> LoadImage(TStream& stream, const std::string& name, const TImageLimits& limits, std::string* error) {
    const int64_t start = stream.GetPosition();
    TRef<TImage> image = LoadImage(ReadImageBytes(stream), name, limits, error);
    // On success the stream stays where reading stopped; the position is restored only when no
    // decoder takes the picture.
    if (!image) stream.SetPosition(start);
    return image;
}

}  // namespace kv
