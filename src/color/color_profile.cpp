/*
 * Holds ICC profiles and the process-wide colour state. BuiltIns makes the four built-in profiles
 * on first use. ProfileFromBytes and ProfileFromFile turn stored bytes into profiles, handing back
 * the shared sRGB object for standard sRGB bytes. ColorTable builds each profile's table from sRGB
 * lazily, under one global mutex. The display profile, the command-line profile and the flags sit
 * in one mutex-guarded TColorState, and each change bumps a generation counter that holders of
 * converted tables compare against.
 */
#include "color/color_profile.h"

#include <algorithm>
#include <cstring>
#include <fstream>

#include "color/builtin_profiles.h"
#include "color/color_table.h"
#include "color/color_transform.h"
#include "config/case_fold.h"
#include "foundation/log.h"

namespace kv {

namespace {

constexpr std::string_view kSrgbMark = "sRGB IEC61966-2.1";
// The mark counts only when it lies wholly within the first 512 bytes.
constexpr size_t kSrgbMarkWindow = 512;
constexpr int64_t kMaxProfileFile = int64_t(64) << 20;

// Guards the building of profiles' tables.
std::mutex g_table_mutex;

struct TBuiltIns {
    TRef<TColorProfile> srgb, yuv_srgb, adobe, funky;
};

const TBuiltIns& BuiltIns() {
    static const TBuiltIns built = [] {
        TBuiltIns b;
        std::vector<uint8_t> srgb = MakeBuiltInProfileBytes(TBuiltInSpace::Srgb);
        b.srgb = MakeRef<TColorProfile>("sRGB", srgb);
        // sRGB and YUVsRGB hold equal bytes but are distinct objects, so each keeps its own table
        // and pointer comparisons tell them apart.
        b.yuv_srgb = MakeRef<TColorProfile>("YUVsRGB", std::move(srgb));
        b.adobe = MakeRef<TColorProfile>("AdobeRGB", MakeBuiltInProfileBytes(TBuiltInSpace::AdobeRgb));
        b.funky = MakeRef<TColorProfile>("FunkyRGB", MakeBuiltInProfileBytes(TBuiltInSpace::FunkyRgb));
        return b;
    }();
    return built;
}

struct TColorState {
    std::mutex lock;
    TRef<TColorProfile> display;
    TRef<TColorProfile> command_line;
    bool switched_off = false;
    bool show_off = false;
    bool active = false;
    // Starts at 1 and is only ever incremented.
    std::atomic<uint64_t> generation{1};
};

TColorState& State() {
    static TColorState state;
    return state;
}

void Changed(TColorState& s) {
    s.generation.fetch_add(1, std::memory_order_acq_rel);
}

}  // namespace

void TColorProfile::Dispose() {
    table_.reset();
    TRefObject::Dispose();
}

// Double-checked locking: the acquire load skips the mutex once the table is built. Under the
// mutex a relaxed load suffices, and the release store publishes table_ to later acquire loads.
// All profiles build one at a time, since the mutex is shared. For the "sRGB" object itself,
// CreateColorTransform gives null because source equals destination, so its table stays null.
const TDirectBitmap* TColorProfile::ColorTable() {
    if (!built_.load(std::memory_order_acquire)) {
        std::lock_guard<std::mutex> guard(g_table_mutex);
        if (!built_.load(std::memory_order_relaxed)) {
            try {
                if (TRef<TColorTransform> t = CreateColorTransform(BuiltInProfile("sRGB"), this))
                    table_ = TransformedColorTable(*t);
            } catch (const std::exception& e) {
                LogMessage("Colour table of " + name_ + " not made: " + e.what());
                table_.reset();
            }
            // A profile without a table is never asked again.
            built_.store(true, std::memory_order_release);
        }
    }
    return table_.get();
}

TColorProfile* BuiltInProfile(std::string_view name) {
    const TBuiltIns& b = BuiltIns();
    if (name == "sRGB") return b.srgb.get();
    if (name == "YUVsRGB") return b.yuv_srgb.get();
    if (name == "AdobeRGB") return b.adobe.get();
    if (name == "FunkyRGB") return b.funky.get();
    return nullptr;
}

// YUVsRGB is left out, so a user cannot choose it; "adobergb" finds "AdobeRGB".
TColorProfile* ChoosableProfile(std::string_view name) {
    for (const char* n : {"sRGB", "AdobeRGB", "FunkyRGB"})
        if (SameName(name, n)) return BuiltInProfile(n);
    return nullptr;
}

bool IsStandardSrgb(const std::vector<uint8_t>& bytes) {
    const size_t window = std::min(bytes.size(), kSrgbMarkWindow);
    const auto end = bytes.begin() + std::ptrdiff_t(window);
    // Bytes are compared as unsigned values; inputs shorter than 512 bytes are searched whole.
    return std::search(bytes.begin(), end, kSrgbMark.begin(), kSrgbMark.end(),
                       [](uint8_t b, char c) { return b == uint8_t(c); }) != end;
}

TRef<TColorProfile> ProfileFromBytes(std::vector<uint8_t> bytes, std::string name) {
    if (bytes.empty()) return nullptr;
    // The given name is dropped in this case.
    if (IsStandardSrgb(bytes)) return TRef<TColorProfile>::Share(BuiltInProfile("sRGB"));
    return MakeRef<TColorProfile>(std::move(name), std::move(bytes));
}

TRef<TColorProfile> ProfileFromFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return nullptr;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    // A failed tellg gives -1, so it is refused along with empty files and files over 64 MiB.
    if (size <= 0 || size > kMaxProfileFile) return nullptr;
    in.seekg(0);
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    if (!in.read(reinterpret_cast<char*>(bytes.data()), size)) return nullptr;
    return ProfileFromBytes(std::move(bytes), path);
}

TRef<TColorProfile> DisplayProfileSet() {
    TColorState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.display;
}

TRef<TColorProfile> DisplayProfile() {
    if (TRef<TColorProfile> p = DisplayProfileSet()) return p;
    return TRef<TColorProfile>::Share(BuiltInProfile("sRGB"));
}

void SetDisplayProfile(TRef<TColorProfile> profile) {
    TColorState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    // Setting the same profile again does not bump the generation.
    if (s.display == profile) return;
    s.display = std::move(profile);
    Changed(s);
}

void SetColorManagementSwitchedOff(bool off) {
    TColorState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    // The generation is bumped only on a real change; the value is stored either way.
    if (s.switched_off != off) Changed(s);
    s.switched_off = off;
}

bool ColorManagementSwitchedOff() {
    TColorState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.switched_off;
}

void SetShowColorManagementOff(bool off) {
    TColorState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    if (s.show_off != off) Changed(s);
    s.show_off = off;
}

bool ColorManagementOff() {
    TColorState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    // Management is off when either the run's switch or the show's setting turns it off.
    return s.switched_off || s.show_off;
}

void SetColorManagementActive(bool active) {
    TColorState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    if (s.active != active) Changed(s);
    s.active = active;
}

bool ColorManagementActive() {
    TColorState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.active;
}

void SetCommandLineProfile(TRef<TColorProfile> profile) {
    TColorState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    // Unlike the other setters, this one does not bump the generation.
    s.command_line = std::move(profile);
}

TRef<TColorProfile> CommandLineProfile() {
    TColorState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.command_line;
}

uint64_t ColorStateGeneration() {
    return State().generation.load(std::memory_order_acquire);
}

void NoteColorStateChange() {
    Changed(State());
}

void ResetColorState() {
    TColorState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    s.display.reset();
    s.command_line.reset();
    s.switched_off = s.show_off = s.active = false;
    // Bumps the generation even when nothing was set.
    Changed(s);
}

}  // namespace kv
