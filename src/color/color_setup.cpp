/*
 * Turns the command-line switches and each opened show's ColorManagement value into the
 * process-wide colour state. StartColorManagement runs once to make the built-ins, install the
 * transform factories and register SetUpShowColors with the show locator. Each show's set-up then
 * picks the table source, the show's off flag and the display profile, with a command-line profile
 * taking precedence. The system profile is read once and cached, null included.
 */
#include "color/color_setup.h"

#include <mutex>

#include "color/color_transform.h"
#include "config/case_fold.h"
#include "config/ini.h"
#include "foundation/log.h"
#include "package/file_accessor.h"
#include "package/show_locator.h"
#include "platform/display_profile.h"

namespace kv {

namespace {

struct TSystemProfile {
    std::mutex lock;
    int monitor = 0;
    // Set once a read was tried, so a null result is cached as well.
    bool read = false;
    TRef<TColorProfile> profile;
};

TSystemProfile& System() {
    static TSystemProfile s;
    return s;
}

}  // namespace

void SetDisplayMonitor(int monitor) {
    TSystemProfile& s = System();
    std::lock_guard<std::mutex> guard(s.lock);
    s.monitor = monitor > 0 ? monitor : 0;
}

TRef<TColorProfile> SystemDisplayProfile() {
    TSystemProfile& s = System();
    std::lock_guard<std::mutex> guard(s.lock);
    // A SetDisplayMonitor after the first call has no effect on the result.
    if (!s.read) {
        s.read = true;
        s.profile = ProfileFromBytes(ReadDisplayIccProfile(s.monitor), "display");
        LogMessage(s.profile ? "Display colour profile: " + s.profile->Name() : "Display colour profile: none");
    }
    return s.profile;
}

void SetSystemDisplayProfile(TRef<TColorProfile> profile) {
    TSystemProfile& s = System();
    std::lock_guard<std::mutex> guard(s.lock);
    s.read = true;
    s.profile = std::move(profile);
}

TRef<TColorProfile> ProfileForSwitch(const std::string& value) {
    if (value.empty() || SameName(value, "auto")) return SystemDisplayProfile();
    if (TColorProfile* builtin = ChoosableProfile(value)) return TRef<TColorProfile>::Share(builtin);
    return ProfileFromFile(value);
}

void ApplyColorSwitches(bool noicc, const std::string* icc) {
    SetColorManagementSwitchedOff(noicc);
    TRef<TColorProfile> chosen = icc ? ProfileForSwitch(*icc) : nullptr;
    if (icc && !chosen) LogMessage("Colour profile not found: " + *icc);
    SetCommandLineProfile(std::move(chosen));
}

void SetUpShowColors(const std::string& value, TFileAccessor* files, bool from_container) {
    // Counted unconditionally, so tables made for the previous show are rebuilt even when no flag
    // changes.
    NoteColorStateChange();
    SetColorManagementActive(false);
    // Precomputed tables come only from a container.
    if (from_container && files) {
        // The opener owns its own clone, so it does not depend on files outliving this call.
        TRef<TFileAccessor> own = files->Clone();
        SetColorTableSource([own](const std::string& name) { return own->OpenStream(name); });
    } else {
        SetColorTableSource(nullptr);
    }
    // An empty value turns management off for this show only; the switch for the run.
    SetShowColorManagementOff(value.empty());
    // Returning here leaves the previous display profile in place.
    if (ColorManagementSwitchedOff() || value.empty()) return;
    TRef<TColorProfile> command_line = CommandLineProfile();
    // Active stays false, so a packed show's precomputed tables are used.
    if (value == "*" && !command_line) {
        SetDisplayProfile(TRef<TColorProfile>::Share(BuiltInProfile("FunkyRGB")));
        return;
    }
    TRef<TColorProfile> chosen = command_line;
    if (!chosen) {
        if (value == "?") {
            chosen = SystemDisplayProfile();
        } else if (TColorProfile* builtin = ChoosableProfile(value)) {
            chosen = TRef<TColorProfile>::Share(builtin);
        } else {
            std::string path = value;
            if (files && !files->FindDiskFile(path)) path = value;
            chosen = ProfileFromFile(path);
            if (!chosen) LogMessage("Colour profile of the show not found: " + value);
        }
    }
    // A null choice clears the display profile and leaves management inactive, so DisplayProfile
    // falls back to sRGB.
    SetDisplayProfile(chosen);
    SetColorManagementActive(bool(chosen));
}

void SetUpShowColors(TKvlShowLocator& locator) {
    // Without a project the value is empty, which turns management off for the show.
    const std::string value =
        locator.Project() ? locator.Project()->ReadText("Main", "ColorManagement", "") : std::string();
    SetUpShowColors(value, locator.Accessor(), locator.FromContainer());
}

void StartColorManagement() {
    static std::once_flag once;
    std::call_once(once, [] {
        // Forces the built-in profiles to be made now.
        BuiltInProfile("sRGB");
        InstallColorTransformFactories();
        TKvlShowLocator::SetColorManagementSetup([](TKvlShowLocator& locator) { SetUpShowColors(locator); });
    });
}

}  // namespace kv
