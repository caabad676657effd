#include "image/png_codec.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "image/reduced_store.h"
#include "image/row_reducer.h"

namespace kv {

namespace {

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

struct TPngIo {
    const uint8_t* data;
    size_t size;
    size_t pos;
    char message[160];
};

void OnPngError(png_structp png, png_const_charp message) {
    auto* io = static_cast<TPngIo*>(png_get_error_ptr(png));
    std::snprintf(io->message, sizeof io->message, "%s", message ? message : "error");
    png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

void OnPngRead(png_structp png, png_bytep out, png_size_t count) {
    auto* io = static_cast<TPngIo*>(png_get_io_ptr(png));
    if (count > io->size - io->pos) png_error(png, "file is truncated");
    std::memcpy(out, io->data + io->pos, count);
    io->pos += count;
}

// What the header pass found, and where the pixels go.
struct TPngJob {
    TPngIo io{};
    TImageLimits limits;
    int64_t max_decoded_pixels = kMaxImagePixels;
    int want_level = 0;  // the level to decode; below 0: the coarsest one a picture is opened at
    const TProgressCallback* progress = nullptr;
    std::vector<uint8_t>* icc = nullptr;
    TRef<TDirectBitmap>* result = nullptr;
    bool too_large = false;
    uint32_t width = 0, height = 0;  // of the picture
    int level = 0;                   // decoded
    // The reducer of a reduced decode. It lives in the caller's frame, which libpng's
    // errors (leaving by longjmp) never skip, so its memory is freed on every path.
    std::optional<TRowReducer> reducer;
};

// Reads the rows of a picture that is not interlaced into the job's reducer, one row of the
// picture at a time. Nothing with a destructor lives in this frame: errors leave by longjmp.
void ReadReducedRows(png_structp png, TPngJob& job) {
    TRowReducer& reducer = *job.reducer;
    for (uint32_t y = 0; y < job.height; ++y) {
        png_read_row(png, reducer.RowBuffer(), nullptr);
        reducer.AddRow(reducer.RowBuffer());
        if (*job.progress && (y & 255) == 0) (*job.progress)(double(y) / job.height);
    }
}

// Result: true on success, else io.message holds the reason. C++ objects with destructors
// live in the caller's frame, never in this one, because errors leave by longjmp.
bool RunPngRead(TPngJob& job) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &job.io, OnPngError, OnPngWarning);
    if (!png) {
        std::snprintf(job.io.message, sizeof job.io.message, "out of memory");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        std::snprintf(job.io.message, sizeof job.io.message, "out of memory");
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &job.io, OnPngRead);
    // Sizes are judged below, against our own limits, so the error can name them.
    png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
    // libpng allocates the buffer of some chunks at the length the file declares, before a
    // byte of it is read: a few bytes claiming a text chunk of gigabytes would get them.
    // Those chunks carry nothing the picture needs, so they are skipped unread, and every
    // chunk is capped in size and count as well.
    static constexpr png_byte kSkipped[] = "tEXt\0zTXt\0iTXt\0sPLT\0eXIf\0pCAL\0sCAL\0hIST\0";
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kSkipped, int(sizeof kSkipped / 5));
    png_set_chunk_malloc_max(png, kPngChunkMaxBytes);
    png_set_chunk_cache_max(png, kPngChunkCacheMax);
    png_set_option(png, PNG_SKIP_sRGB_CHECK_PROFILE, PNG_OPTION_ON);
    png_read_info(png, info);

    png_uint_32 width = 0, height = 0;
    int depth = 0, color = 0, interlace = 0;
    png_get_IHDR(png, info, &width, &height, &depth, &color, &interlace, nullptr, nullptr);
    job.width = width;
    job.height = height;
    if (!job.limits.Allows(width, height)) {
        job.too_large = true;
        png_error(png, "picture too large");
    }
    // Interlaced rows come in passes over the whole picture: those are read at full size.
    int level = interlace == PNG_INTERLACE_NONE ? job.want_level : 0;
    if (level < 0) level = OpeningLevel(int(width), int(height));
    job.level = level;
    const int out_width = MipLevelSize(int(width), level), out_height = MipLevelSize(int(height), level);
    if (int64_t(out_width) * out_height > job.max_decoded_pixels) {
        job.too_large = true;
        png_error(png, "picture too large");
    }

    if (job.icc) {
        png_charp name = nullptr;
        int compression = 0;
        png_bytep profile = nullptr;
        png_uint_32 length = 0;
        if (png_get_iCCP(png, info, &name, &compression, &profile, &length) && profile)
            job.icc->assign(profile, profile + length);
    }

    png_set_strip_16(png);
    png_set_packing(png);
    if (color == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (color == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
    if (color == PNG_COLOR_TYPE_GRAY || color == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    png_set_bgr(png);
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const int channels = png_get_channels(png, info);
    if (channels != 3 && channels != 4) png_error(png, "unsupported pixel layout");

    try {
        *job.result = MakeRef<TDirectBitmap>(out_width, out_height, channels == 4 ? PfA8R8G8B8() : PfR8G8B8());
    } catch (...) {
        png_destroy_read_struct(&png, &info, nullptr);
        throw;
    }
    TDirectBitmap* bitmap = job.result->get();
    try {
        if (level > 0) {
            job.reducer.emplace(int(width), int(height), level, channels, *bitmap);
            ReadReducedRows(png, job);
        } else {
            for (int pass = 0; pass < passes; ++pass) {
                for (png_uint_32 y = 0; y < height; ++y) {
                    png_read_row(png, bitmap->Row(int(y)), nullptr);
                    if (*job.progress && (y & 255) == 0) (*job.progress)((pass + double(y) / height) / passes);
                }
            }
        }
    } catch (...) {
        // Only the progress callback (and the reducer's allocation) throw; libpng's own
        // errors leave by longjmp.
        png_destroy_read_struct(&png, &info, nullptr);
        throw;
    }
    // The chunks after the pixels carry nothing we use; a file cut short after its last row
    // still shows.
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

struct TPngSink {
    std::vector<uint8_t>* out;
    char message[160];
};

void OnWriteError(png_structp png, png_const_charp message) {
    auto* sink = static_cast<TPngSink*>(png_get_error_ptr(png));
    std::snprintf(sink->message, sizeof sink->message, "%s", message ? message : "error");
    png_longjmp(png, 1);
}

void OnPngWrite(png_structp png, png_bytep data, png_size_t count) {
    auto* sink = static_cast<TPngSink*>(png_get_io_ptr(png));
    try {
        sink->out->insert(sink->out->end(), data, data + count);
    } catch (...) {
        png_error(png, "out of memory");
    }
}

void OnPngFlush(png_structp) {}

bool RunPngWrite(TPngSink& sink, const TBitmap& rgb, int level) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &sink, OnWriteError, OnPngWarning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &sink, OnPngWrite, OnPngFlush);
    png_set_compression_level(png, level);
    const bool alpha = rgb.Format().BytesPerPixel() == 4;
    png_set_IHDR(png, info, png_uint_32(rgb.Width()), png_uint_32(rgb.Height()), 8,
                 alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < rgb.Height(); ++y) png_write_row(png, rgb.Row(y));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

bool HasPngSignature(std::span<const uint8_t> data) {
    return data.size() >= 8 && std::memcmp(data.data(), kSignature, 8) == 0;
}

TRef<TDirectBitmap> ReadPngLevel(std::span<const uint8_t> data, int level, const TPngReadOptions& options,
                                 int* decoded_level) {
    if (!HasPngSignature(data)) return nullptr;
    TRef<TDirectBitmap> result;
    TPngJob job;
    job.io = {data.data(), data.size(), 0, {}};
    job.limits = options.limits;
    job.max_decoded_pixels = options.max_decoded_pixels;
    job.want_level = level;
    job.progress = &options.progress;
    job.icc = options.icc_profile;
    job.result = &result;
    if (!RunPngRead(job)) {
        if (job.too_large) {
            options.limits.Check(job.width, job.height);
            TImageLimits{kMaxImageSide, options.max_decoded_pixels}.Check(MipLevelSize(int(job.width), job.level),
                                                                          MipLevelSize(int(job.height), job.level));
        }
        throw EInvalidImage(std::string("PNG: ") + job.io.message);
    }
    if (decoded_level) *decoded_level = job.level;
    return result;
}

TRef<TDirectBitmap> ReadPng(std::span<const uint8_t> data, const TImageLimits& limits,
                            std::vector<uint8_t>* icc_profile, const TProgressCallback& progress) {
    TPngReadOptions options;
    options.limits = limits;
    options.icc_profile = icc_profile;
    options.progress = progress;
    return ReadPngLevel(data, 0, options);
}

namespace {
TRef<TBitmap> ReadPngAgain(const TImageBytes& bytes, int level, const TImageLimits& limits,
                           const TProgressCallback& progress) {
    TPngReadOptions options;
    options.limits = limits;
    options.progress = progress;
    return ReadPngLevel(*bytes, level, options);
}
}  // namespace

TRef<TBitmapStore> DecodePng(const TImageBytes& bytes, const TImageLoadParams& params) {
    std::vector<uint8_t> icc;
    TPngReadOptions options;
    options.limits = params.limits;
    options.max_decoded_pixels = params.max_decoded_pixels;
    options.icc_profile = &icc;
    options.progress = params.progress;
    int level = 0;
    TRef<TDirectBitmap> bitmap = ReadPngLevel(*bytes, -1, options, &level);
    if (!bitmap) return nullptr;
    TRef<TBitmapStore> store;
    if (level == 0) {
        store = MakeRef<TSysBitmapStore>(TRef<TBitmap>(std::move(bitmap)));
    } else {
        // The size of the picture, read again from the header the decode just accepted.
        const auto& d = *bytes;
        const int width = int(uint32_t(d[16]) << 24 | uint32_t(d[17]) << 16 | uint32_t(d[18]) << 8 | d[19]);
        const int height = int(uint32_t(d[20]) << 24 | uint32_t(d[21]) << 16 | uint32_t(d[22]) << 8 | d[23]);
        store = MakeRef<TReducedBitmapStore>(width, height, level, TRef<TBitmap>(std::move(bitmap)), bytes,
                                             ReadPngAgain, params.limits);
    }
    store->SetColorProfile(std::move(icc));
    return store;
}

std::vector<uint8_t> EncodePng(const TBitmap& bitmap, int compression_level) {
    const TCommonPixelFormat& f = bitmap.Format().HasAlpha() ? PfA8B8G8R8() : PfB8G8R8();
    TRef<TDirectBitmap> rgb = ConvertBitmap(bitmap, f);
    if (!rgb) throw EBitmapError("Invalid Combination Of Bitmap Parameters");
    std::vector<uint8_t> out;
    TPngSink sink{&out, {}};
    if (!RunPngWrite(sink, *rgb, compression_level)) throw EInvalidImage(std::string("PNG: ") + sink.message);
    return out;
}

void SavePng(const TBitmap& bitmap, const std::string& path) {
    std::vector<uint8_t> bytes = EncodePng(bitmap);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) throw EFileOpenError(path, errno);
    size_t done = std::fwrite(bytes.data(), 1, bytes.size(), f);
    int err = errno;
    if (std::fclose(f) != 0 || done != bytes.size()) throw EFileWriteError(path, err ? err : EIO);
}

}  // namespace kv
