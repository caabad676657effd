/*
 * Opens a profile's bytes with Little CMS to read its description, device class and colour space,
 * and gives an invalid info when the bytes are empty or cannot be opened.
 */
#include "color/profile_info.h"

#include <lcms2.h>

namespace kv {

namespace {

// Four-character signature, highest byte first; unprintable bytes become '?' and trailing spaces
// are cut, so "RGB " comes back as "RGB".
std::string Signature(uint32_t sig) {
    std::string s;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = char((sig >> shift) & 0xFF);
        s.push_back(c >= 32 && c < 127 ? c : '?');
    }
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

}  // namespace

TProfileInfo DescribeProfile(const TColorProfile& profile) {
    TProfileInfo info;
    const std::vector<uint8_t>& bytes = profile.Bytes();
    if (bytes.empty()) return info;
    cmsHPROFILE h = cmsOpenProfileFromMem(bytes.data(), cmsUInt32Number(bytes.size()));
    if (!h) return info;
    info.valid = true;
    char text[1024] = {};
    if (cmsGetProfileInfoASCII(h, cmsInfoDescription, "en", "US", text, sizeof text) > 0) info.description = text;
    info.device_class = Signature(uint32_t(cmsGetDeviceClass(h)));
    info.space = Signature(uint32_t(cmsGetColorSpace(h)));
    cmsCloseProfile(h);
    return info;
}

}  // namespace kv
