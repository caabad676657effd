#pragma once
// ICC profiles by name and the process-wide colour state.
//
// Pictures are never converted pixel by pixel: a conversion is applied to a colour table
// (a 32 x 32 x 32 grid of colours held as a 32 x 1024 "R8G8B8" bitmap, color/color_table.h)
// that the drawer looks every texel up in. A profile also keeps the table from "sRGB" to
// itself, which single colours are converted through (color/convert_color.h).
//
//   TRef<TColorProfile> p = ProfileFromBytes(store->ColorProfile(), picture_name);
//   TRef<TColorTransform> t = CreateColorTransform(p.get(), nullptr);  // to the display
//
// Thread: any. Names and bytes never change after creation; the table is built at most
// once, under one process-wide mutex.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/ref_object.h"
#include "foundation/ref_ptr.h"
#include "image/bitmap.h"

namespace kv {

class TColorProfile : public TRefObject {
public:
    TColorProfile(std::string name, std::vector<uint8_t> bytes) : name_(std::move(name)), bytes_(std::move(bytes)) {}

    const std::string& Name() const { return name_; }
    const std::vector<uint8_t>& Bytes() const { return bytes_; }

    // The table from "sRGB" to this profile, built on first use (null when no transform
    // could be made; it is then never asked for again).
    const TDirectBitmap* ColorTable();
    bool TableBuilt() const { return built_.load(std::memory_order_acquire); }

protected:
    void Dispose() override;

private:
    std::string name_;
    std::vector<uint8_t> bytes_;
    std::atomic<bool> built_{false};
    TRef<TDirectBitmap> table_;
};

// The built-in profiles, made once on first use: "sRGB" (the IEC 61966-2.1 space), "YUVsRGB"
// (the same bytes, the source of the video table), "AdobeRGB" and "FunkyRGB" (Display P3
// primaries with the sRGB curve). Null for any other name (exact names).
TColorProfile* BuiltInProfile(std::string_view name);
// "sRGB", "AdobeRGB" or "FunkyRGB" without regard to case, the names a user chooses
// from; null otherwise.
TColorProfile* ChoosableProfile(std::string_view name);

// True when the 17 characters "sRGB IEC61966-2.1" occur in the first 512 bytes.
bool IsStandardSrgb(const std::vector<uint8_t>& bytes);
// The shared "sRGB" for bytes of the standard sRGB space, else a new profile with these
// bytes and name; null without bytes.
TRef<TColorProfile> ProfileFromBytes(std::vector<uint8_t> bytes, std::string name);
// The whole file as a profile named after the path; null when it cannot be read (or is
// larger than any profile: 64 MiB).
TRef<TColorProfile> ProfileFromFile(const std::string& path);

// ---- process-wide state

// The display profile a show's set-up chose; null when none is set.
TRef<TColorProfile> DisplayProfileSet();
// The display profile, "sRGB" standing in when none is set.
TRef<TColorProfile> DisplayProfile();
void SetDisplayProfile(TRef<TColorProfile> profile);

// Management is off for the run (the "-noicc" switch) or for the show that is open (its
// "ColorManagement" is empty). Off means no picture tables and no colour conversion.
void SetColorManagementSwitchedOff(bool off);
bool ColorManagementSwitchedOff();
void SetShowColorManagementOff(bool off);
bool ColorManagementOff();
// Active: the show's set-up chose a display profile (precomputed tables are then not used).
void SetColorManagementActive(bool active);
bool ColorManagementActive();
// The profile the "-icc" switch chose (null: none).
void SetCommandLineProfile(TRef<TColorProfile> profile);
TRef<TColorProfile> CommandLineProfile();

// Grows whenever the display profile or the flags change: holders of converted tables
// rebuild them when it differs from what they saw.
uint64_t ColorStateGeneration();
// Counts a change the flags do not show (another show's files, for instance).
void NoteColorStateChange();

// Back to the state at start (no display or command-line profile, management on and not
// active), for tests and tools that play several shows with different switches.
void ResetColorState();

}  // namespace kv
