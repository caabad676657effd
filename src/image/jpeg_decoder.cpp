/*
 * Wraps libjpeg-turbo for reading and writing JPEG data held in memory. Each library sequence runs
 * inside a plain function that installs an error handler. The handler jumps back by longjmp to a
 * setjmp point, where the library object is destroyed and the message number is returned. The C++
 * caller then turns that number into an exception, so no destructor is ever jumped over. Opening a
 * store reads only the header and ICC profile; ProduceLevel later decodes one level with DCT
 * scaling into a bitmap of the matching size. A progress monitor abandons files with too many
 * scans, and EncodeJpeg follows the same scheme for compression.
 */
#include "image/jpeg_decoder.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>
#include <jerror.h>

#include "foundation/log.h"
#include "image/row_reducer.h"

namespace kv {

namespace {

// Progressive files can hold any number of scans, each a full pass over the picture; a
// few hundred is far beyond what encoders write.
constexpr int kMaxScans = 500;
// Stored as the error code by the scan monitor. It differs from -1 and from the library's message
// numbers, which are not negative.
constexpr int kTooManyScans = -2;

// The library's error manager must be the first member, so the jpeg_error_mgr pointer the library
// holds can be cast back to this struct.
struct TJpegError {
    jpeg_error_mgr mgr;
    jmp_buf jump;
    int code;
    char text[JMSG_LENGTH_MAX];
};

// The progress manager comes first for the same cast. It points at the error record so the monitor
// can jump to the same setjmp point.
struct TJpegMonitor {
    jpeg_progress_mgr mgr;
    TJpegError* error;
};

// Records the message number and its text, then jumps to the setjmp of the running call; it never
// returns to the library.
void OnError(j_common_ptr c) {
    auto* e = reinterpret_cast<TJpegError*>(c->err);
    e->code = c->err->msg_code;
    (*c->err->format_message)(c, e->text);
    std::longjmp(e->jump, 1);
}

// Warnings (a truncated file, corrupt data) are not errors: the library fills what is
// missing and goes on.
void OnOutput(j_common_ptr) {}

void OnProgress(j_common_ptr c) {
    auto* m = reinterpret_cast<TJpegMonitor*>(c->progress);
    // input_scan_number counts the scans read so far. Past kMaxScans the decode is abandoned by
    // the same jump a library error takes.
    if (c->is_decompressor && reinterpret_cast<j_decompress_ptr>(c)->input_scan_number > kMaxScans) {
        m->error->code = kTooManyScans;
        std::longjmp(m->error->jump, 1);
    }
}

void Setup(jpeg_decompress_struct& cinfo, TJpegError& err, TJpegMonitor& mon) {
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = OnError;
    err.mgr.output_message = OnOutput;
    err.code = 0;
    err.text[0] = 0;
    mon.mgr.progress_monitor = OnProgress;
    mon.error = &err;
}

// Too many scans becomes EInvalidImage. Any other code is logged with its text and raised as EJPEG
// with just the number.
[[noreturn]] void Raise(int code, const char* text) {
    if (code == kTooManyScans) throw EInvalidImage("JPEG: too many scans");
    if (text && *text) LogMessage(std::string("JPEG: ") + text);
    throw EJPEG("JPEG error #" + std::to_string(code));
}

struct THeaderInfo {
    int width = 0, height = 0, components = 0;
    std::vector<uint8_t> icc;
};

// Reads the header. Result: 0, or the library's message number. No C++ object with a
// destructor may live in this frame across the setjmp.
using TJpegText = char[JMSG_LENGTH_MAX];

int ReadHeader(const uint8_t* data, size_t size, size_t max_memory, THeaderInfo* info, TJpegText& text) {
    jpeg_decompress_struct cinfo;
    TJpegError err;
    TJpegMonitor mon;
    Setup(cinfo, err, mon);
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        std::memcpy(text, err.text, sizeof err.text);
        // A zero message number becomes -1, so the caller still sees a failure.
        return err.code ? err.code : -1;
    }
    jpeg_create_decompress(&cinfo);
    cinfo.progress = &mon.mgr;
    // The library's memory ceiling, taken from MaxMemory.
    cinfo.mem->max_memory_to_use = long(max_memory);
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    // APP2 markers are saved so that jpeg_read_icc_profile can join a profile split over several
    // of them.
    jpeg_save_markers(&cinfo, JPEG_APP0 + 2, 0xFFFF);
    jpeg_read_header(&cinfo, TRUE);
    info->width = int(cinfo.image_width);
    info->height = int(cinfo.image_height);
    info->components = cinfo.num_components;
    JOCTET* icc = nullptr;
    unsigned int icc_len = 0;
    // The library allocates the profile buffer with malloc, so it is copied out and then freed
    // here.
    if (jpeg_read_icc_profile(&cinfo, &icc, &icc_len) && icc) {
        info->icc.assign(icc, icc + icc_len);
        std::free(icc);
    }
    jpeg_destroy_decompress(&cinfo);
    return 0;
}

struct TDecodeJob {
    const uint8_t* data;
    size_t size;
    size_t max_memory;
    int denom;
    J_COLOR_SPACE out_space;  // JCS_CMYK: convert to "R8G8B8" here
    TBitmap* target;
    const TProgressCallback* progress;
};

// A rounded product scaled back to 0..255: Mul255(255, 128) = (32640 + 127) / 255 = 128.
inline uint8_t Mul255(unsigned a, unsigned b) { return uint8_t((a * b + 127) / 255); }

// Decodes into job.target, whose size must be the scaled size. Result as ReadHeader.
int RunDecode(const TDecodeJob& job, TJpegText& text) {
    jpeg_decompress_struct cinfo;
    TJpegError err;
    TJpegMonitor mon;
    Setup(cinfo, err, mon);
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        std::memcpy(text, err.text, sizeof err.text);
        return err.code ? err.code : -1;
    }
    jpeg_create_decompress(&cinfo);
    cinfo.progress = &mon.mgr;
    cinfo.mem->max_memory_to_use = long(job.max_memory);
    jpeg_mem_src(&cinfo, job.data, static_cast<unsigned long>(job.size));
    jpeg_read_header(&cinfo, TRUE);
    // YCCK and CMYK files are always read as CMYK and converted here, whatever space was asked
    // for.
    const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    cinfo.scale_num = 1;
    // Scale 1/denom; level 2 asks for a denominator of 4.
    cinfo.scale_denom = unsigned(job.denom);
    cinfo.out_color_space = cmyk ? JCS_CMYK : job.out_space;
    jpeg_start_decompress(&cinfo);
    // The rows are written straight into the target, so the library's scaled size must equal the
    // size the bitmap was made with; otherwise decoding stops before any row is written.
    if (int(cinfo.output_width) != job.target->Width() || int(cinfo.output_height) != job.target->Height()) {
        jpeg_destroy_decompress(&cinfo);
        return JERR_IMAGE_TOO_BIG;
    }
    JSAMPARRAY cmyk_row = nullptr;
    // One row of 4 bytes a pixel from the image pool; it is released with the library object.
    if (cmyk) cmyk_row = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE, cinfo.output_width * 4, 1);
    // Adobe-marked CMYK files store inverted values (255 means no ink), which is the form the
    // formula needs; the values of other files are inverted first.
    const bool inverted = cinfo.saw_Adobe_marker;
    const unsigned height = cinfo.output_height;
    while (cinfo.output_scanline < height) {
        const unsigned y = cinfo.output_scanline;
        if (!cmyk) {
            // Up to eight rows per call, each pointing straight into the target bitmap.
            JSAMPROW rows[8];
            unsigned n = 0;
            for (; n < 8 && y + n < height; ++n) rows[n] = job.target->Row(int(y + n));
            jpeg_read_scanlines(&cinfo, rows, n);
        } else {
            jpeg_read_scanlines(&cinfo, cmyk_row, 1);
            const uint8_t* s = cmyk_row[0];
            uint8_t* d = job.target->Row(int(y));
            for (unsigned x = 0; x < cinfo.output_width; ++x, s += 4, d += 3) {
                unsigned c = s[0], m = s[1], ye = s[2], k = s[3];
                if (!inverted) {
                    c = 255 - c;
                    m = 255 - m;
                    ye = 255 - ye;
                    k = 255 - k;
                }
                // R8G8B8 is written as JCS_EXT_BGR, so byte 0 is blue and takes yellow. Example:
                // Adobe-stored c = 255 and k = 128 give red 128.
                d[0] = Mul255(ye, k);
                d[1] = Mul255(m, k);
                d[2] = Mul255(c, k);
            }
        }
        // Reports the fraction of rows done, about every 128 rows.
        if (*job.progress && (y & 127) == 0) {
            try {
                (*job.progress)(double(y) / height);
            } catch (...) {
                // No setjmp frame covers an exception thrown by the callback, so the library
                // object is destroyed here before the exception propagates.
                jpeg_destroy_decompress(&cinfo);
                throw;
            }
        }
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return 0;
}

size_t MaxMemory(const TImageLimits& limits) {
    // The coefficient buffer of a progressive file takes about 6 bytes a pixel.
    int64_t pixels = std::min<int64_t>(limits.max_pixels, kMaxImagePixels);
    // Example: a max_pixels of 20,000,000, with kMaxImagePixels no lower, allows 160,000,000
    // bytes. Small limits still get 64 MiB.
    return size_t(std::max<int64_t>(int64_t(64) << 20, pixels * 8));
}

struct TEncodeJob {
    const TBitmap* bitmap;  // "R8G8B8" or "Y8"
    int quality;
    unsigned char* out;
    unsigned long out_size;
};

int RunEncode(TEncodeJob& job, TJpegText& text) {
    jpeg_compress_struct cinfo;
    TJpegError err;
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = OnError;
    err.mgr.output_message = OnOutput;
    err.code = 0;
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        std::memcpy(text, err.text, sizeof err.text);
        return err.code ? err.code : -1;
    }
    jpeg_create_compress(&cinfo);
    // The library allocates and grows job.out, and EncodeJpeg releases it with free.
    jpeg_mem_dest(&cinfo, &job.out, &job.out_size);
    const bool grey = job.bitmap->Format().Id() == TPixelFormatId::Y8;
    cinfo.image_width = JDIMENSION(job.bitmap->Width());
    cinfo.image_height = JDIMENSION(job.bitmap->Height());
    cinfo.input_components = grey ? 1 : 3;
    // R8G8B8 bytes are blue, green, red in memory, hence JCS_EXT_BGR.
    cinfo.in_color_space = grey ? JCS_GRAYSCALE : JCS_EXT_BGR;
    jpeg_set_defaults(&cinfo);
    // TRUE keeps the quantisation tables to baseline values.
    jpeg_set_quality(&cinfo, job.quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = job.bitmap->Row(int(cinfo.next_scanline));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return 0;
}

}  // namespace

std::vector<uint8_t> EncodeJpeg(const TBitmap& bitmap, int quality) {
    TRef<TDirectBitmap> converted;
    const TBitmap* source = &bitmap;
    // Any format other than these two is converted to R8G8B8 first.
    if (bitmap.Format().Id() != TPixelFormatId::Y8 && bitmap.Format().Id() != TPixelFormatId::R8G8B8) {
        converted = ConvertBitmap(bitmap, PfR8G8B8());
        if (!converted) throw EBitmapError("Invalid Combination Of Bitmap Parameters");
        source = converted.get();
    }
    TEncodeJob job{source, std::clamp(quality, 1, 100), nullptr, 0};
    TJpegText text{};
    const int code = RunEncode(job, text);
    std::vector<uint8_t> out;
    // The bytes are copied out before the library buffer is freed; the buffer is freed on success
    // and failure alike.
    if (!code) out.assign(job.out, job.out + job.out_size);
    std::free(job.out);
    if (code) Raise(code, text);
    return out;
}

namespace {

// Embedded profiles are looked for only in files up to this size.
constexpr size_t kMaxProfileSearch = 104857600;

// Walks the markers before the image data as the profile search does and logs what breaks
// the chain: a missing marker, or fill bytes (FF) repeated.
void LogMarkerFaults(const std::vector<uint8_t>& d) {
    size_t at = 0;
    while (true) {
        // Running off the end before the image data counts as a missing marker.
        if (at >= d.size()) {
            LogMessage("Jpeg Marker expected");
            return;
        }
        if (d[at] != 0xFF) {
            LogMessage("Error: marker expected at " + std::to_string(at));
            return;
        }
        ++at;
        // Each extra FF before a marker code is logged and skipped.
        while (at < d.size() && d[at] == 0xFF) {
            LogMessage("Error: duplicate $FF encountered at " + std::to_string(at));
            ++at;
        }
        if (at >= d.size()) return;
        const uint8_t marker = d[at++];
        if (marker == 0xDA || marker == 0 || marker == 0xD9) return;  // the image data, or its end
        // Only these markers carry a 2-byte big-endian length. Standalone ones such as RSTn are
        // followed straight by the next marker.
        const bool has_length = (marker >= 0xC0 && marker <= 0xCF) || (marker >= 0xDA && marker <= 0xDD) ||
                                (marker >= 0xE0 && marker <= 0xEF) || marker == 0xFE;
        if (!has_length) continue;
        size_t length = 2;
        // The length counts its own two bytes, so FF E0 00 10 moves 16 bytes past the marker code.
        // Lengths below 2 are raised to 2, so the walk always advances.
        if (at + 1 < d.size()) length = std::max<size_t>(2, size_t(d[at]) << 8 | d[at + 1]);
        at += length;
    }
}

}  // namespace

TJpegBitmapStore::TJpegBitmapStore(const TImageBytes& bytes, const TImageLimits& limits, int width, int height,
                                   int components)
    : TBitmapStore(width, height), bytes_(bytes), limits_(limits), components_(components) {}

TRef<TJpegBitmapStore> TJpegBitmapStore::Open(const TImageBytes& bytes, const TImageLimits& limits) {
    const auto& d = *bytes;
    // Only data starting with SOI (FF D8) and another marker byte is claimed. Anything else
    // returns nullptr so other decoders can try.
    if (d.size() < 3 || d[0] != 0xFF || d[1] != 0xD8 || d[2] != 0xFF) return nullptr;
    THeaderInfo info;
    TJpegText text{};
    if (int code = ReadHeader(d.data(), d.size(), MaxMemory(limits), &info, text)) Raise(code, text);
    // A header the library accepts can still have a zero side; it is refused here.
    if (info.width <= 0 || info.height <= 0) throw EInvalidImage("JPEG: invalid size");
    // Checked on the full size before any pixel is decoded.
    limits.Check(info.width, info.height);
    auto store = TRef<TJpegBitmapStore>::Adopt(new TJpegBitmapStore(bytes, limits, info.width, info.height, info.components));
    // The profile is kept only for files the profile search takes (at most 100 MiB).
    if (d.size() <= kMaxProfileSearch) {
        LogMarkerFaults(d);
        store->SetColorProfile(std::move(info.icc));
    }
    return store;
}

TBitmapStore::TProduced TJpegBitmapStore::ProduceLevel(int level, const TCommonPixelFormat* format) {
    if (level > 3) return TBitmapStore::ProduceLevel(level, format);

    // Write straight into the asked format when the library can; JPEGs are opaque, so
    // the premultiplied formats read the same as the straight ones.
    const TCommonPixelFormat* out = &PfR8G8B8();
    J_COLOR_SPACE space = JCS_EXT_BGR;
    // CMYK files are converted into three-byte R8G8B8 rows, so the asked format is ignored for
    // them.
    if (format && components_ != 4) {
        switch (format->Id()) {
            // The names are reversed because R8G8B8 is BGR in memory, so B8G8R8 is RGB byte order.
            case TPixelFormatId::B8G8R8: out = format; space = JCS_EXT_RGB; break;
            case TPixelFormatId::A8R8G8B8:
            case TPixelFormatId::A8r8g8b8: out = format; space = JCS_EXT_BGRA; break;
            case TPixelFormatId::A8B8G8R8:
            case TPixelFormatId::A8b8g8r8: out = format; space = JCS_EXT_RGBA; break;
            case TPixelFormatId::X8B8G8R8: out = format; space = JCS_EXT_RGBX; break;
            case TPixelFormatId::Y8: out = format; space = JCS_GRAYSCALE; break;
            default: break;
        }
    }
    // The bitmap has the level's size, which RunDecode checks against the library's scaled output.
    auto bitmap = MakeRef<TDirectBitmap>(LevelWidth(level), LevelHeight(level), *out);
    TDecodeJob job{bytes_->data(), bytes_->size(), MaxMemory(limits_), 1 << level, space, bitmap.get(), &Progress()};
    // The count rises when a decode starts, so failed decodes are counted too.
    ++decodes_[size_t(level)];
    TJpegText text{};
    if (int code = RunDecode(job, text)) Raise(code, text);
    return {bitmap, level, true};
}

// Level 3 (1/8) is the coarsest scale the library decodes directly, so opening never asks for
// more.
int TJpegBitmapStore::OpenedLevel() const { return std::min(OpeningLevel(Width(), Height()), 3); }

void TJpegBitmapStore::Dispose() {
    // Once the bytes are released, no level can be decoded.
    bytes_.reset();
    TBitmapStore::Dispose();
}

TRef<TBitmapStore> DecodeJpeg(const TImageBytes& bytes, const TImageLoadParams& params) {
    TRef<TJpegBitmapStore> store = TJpegBitmapStore::Open(bytes, params.limits);
    if (store && params.progress) store->SetProgress(params.progress);
    return store;
}

}  // namespace kv
