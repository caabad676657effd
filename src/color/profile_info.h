#pragma once
// What a profile says about itself, as Little CMS reads it.

#include <string>

#include "color/color_profile.h"

namespace kv {

struct TProfileInfo {
    bool valid = false;         // Little CMS could open it
    std::string description;    // the "desc" text (English when there are several)
    std::string device_class;   // the class signature: "mntr", "scnr", "prtr", "spac", ...
    std::string space;          // the data colour space signature, trailing spaces cut: "RGB", "CMYK", ...
};

TProfileInfo DescribeProfile(const TColorProfile& profile);

}  // namespace kv
