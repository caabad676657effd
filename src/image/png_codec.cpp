#include "image/png_codec.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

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
    TPngIo io;
    TImageLimits limits;
    const TProgressCallback* progress;
    std::vector<uint8_t>* icc;
    TRef<TDirectBitmap>* result;
    bool too_large;
    uint32_t width, height;
};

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
    png_set_option(png, PNG_SKIP_sRGB_CHECK_PROFILE, PNG_OPTION_ON);
    png_read_info(png, info);

    png_uint_32 width = 0, height = 0;
    int depth = 0, color = 0, interlace = 0;
    png_get_IHDR(png, info, &width, &height, &depth, &color, &interlace, nullptr, nullptr);
    if (!job.limits.Allows(width, height)) {
        job.too_large = true;
        job.width = width;
        job.height = height;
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
        *job.result = MakeRef<TDirectBitmap>(int(width), int(height), channels == 4 ? PfA8R8G8B8() : PfR8G8B8());
    } catch (...) {
        png_destroy_read_struct(&png, &info, nullptr);
        throw;
    }
    TDirectBitmap* bitmap = job.result->get();
    for (int pass = 0; pass < passes; ++pass) {
        for (png_uint_32 y = 0; y < height; ++y) {
            png_read_row(png, bitmap->Row(int(y)), nullptr);
            if (*job.progress && (y & 255) == 0) {
                try {
                    (*job.progress)((pass + double(y) / height) / passes);
                } catch (...) {
                    png_destroy_read_struct(&png, &info, nullptr);
                    throw;
                }
            }
        }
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

TRef<TDirectBitmap> ReadPng(std::span<const uint8_t> data, const TImageLimits& limits,
                            std::vector<uint8_t>* icc_profile, const TProgressCallback& progress) {
    if (!HasPngSignature(data)) return nullptr;
    TRef<TDirectBitmap> result;
    TPngJob job{{data.data(), data.size(), 0, {}}, limits, &progress, icc_profile, &result, false, 0, 0};
    if (!RunPngRead(job)) {
        if (job.too_large) limits.Check(job.width, job.height);
        throw EInvalidImage(std::string("PNG: ") + job.io.message);
    }
    return result;
}

TRef<TBitmapStore> DecodePng(const TImageBytes& bytes, const TImageLoadParams& params) {
    std::vector<uint8_t> icc;
    TRef<TDirectBitmap> bitmap = ReadPng(*bytes, params.limits, &icc, params.progress);
    if (!bitmap) return nullptr;
    auto store = MakeRef<TSysBitmapStore>(TRef<TBitmap>(std::move(bitmap)));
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
