#pragma once
// The colour set-up: the "-noicc" and "-icc" switches at start, and what each opened show
// asks for in "ColorManagement" (section "Main"):
//
//   empty        management off for this show
//   "*"          the display profile "FunkyRGB", management not active (a packed show's
//                precomputed tables are used)
//   "?"          the display's own profile ("sRGB" standing in when there is none)
//   "sRGB", "AdobeRGB", "FunkyRGB" (any case)   that built-in profile
//   anything else   a profile file
//
// A profile chosen with "-icc" wins over the show's choice; "-noicc" turns management off
// for the whole run. A show opened later (another show, then back) sets up again.
//
// Thread: the user-interface thread (opening shows).

#include <string>

#include "color/color_profile.h"

namespace kv {

class TFileAccessor;
class TKvlShowLocator;

// The monitor the show plays on (0: the first), whose profile SystemDisplayProfile reads;
// set before the first read.
void SetDisplayMonitor(int monitor);
// The display's own profile, read once from the window system; null when there is none.
TRef<TColorProfile> SystemDisplayProfile();
// Replaces what the window system would give (tests; null: none).
void SetSystemDisplayProfile(TRef<TColorProfile> profile);

// The profile an "-icc" value names: empty or "auto" (any case) the display's own, the
// three built-in names (any case), else an existing file. Null when it names nothing.
TRef<TColorProfile> ProfileForSwitch(const std::string& value);
// The switches: noicc turns management off for the run; an icc value (when given) chooses
// the command-line profile.
void ApplyColorSwitches(bool noicc, const std::string* icc);

// The set-up of one opened show. `files` finds profile files (and, for a container, the
// precomputed tables); it may be null.
void SetUpShowColors(const std::string& color_management, TFileAccessor* files, bool from_container);
void SetUpShowColors(TKvlShowLocator& locator);

// Makes the built-in profiles, installs the two transform factories and the set-up that
// every opened show runs. Once per process (later calls do nothing).
void StartColorManagement();

}  // namespace kv
