#pragma once
// The colour switches of "render", "play", "print", "save" and "export", meaning what the
// player's "-noicc" and "-icc" mean. kvtool draws without a display: "auto" finds no display
// profile, and a show's "?" has "sRGB" standing in.

#include <string>
#include <vector>

namespace kvtool {

struct ColorOptions {
    bool noicc = false;
    bool has_icc = false;
    std::string icc;
};

// Takes "--noicc" or "--icc PROFILE" at args[i] (advancing i past a value); false for any
// other argument.
bool TakeColorOption(const std::vector<std::string>& args, size_t& i, ColorOptions& options);
// Starts colour management (once) and applies the switches, before a show is opened.
void ApplyColorOptions(const ColorOptions& options);

}  // namespace kvtool
