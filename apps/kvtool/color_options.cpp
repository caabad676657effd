/*
 * Collects --noicc and --icc into ColorOptions while arguments are parsed; ApplyColorOptions then
 * uses them to start colour management.
 */
#include "color_options.h"

#include "color/color_setup.h"
#include "commands.h"

namespace kvtool {

bool TakeColorOption(const std::vector<std::string>& args, size_t& i, ColorOptions& options) {
    if (args[i] == "--noicc") {
        options.noicc = true;
        return true;
    }
    if (args[i] == "--icc") {
        options.icc = TakeValue(args, i);
        options.has_icc = true;
        return true;
    }
    return false;
}

void ApplyColorOptions(const ColorOptions& options) {
    // Headless: there is no display to read a profile from.
    kv::SetSystemDisplayProfile(nullptr);
    kv::StartColorManagement();
    // A null profile pointer means no --icc was given.
    kv::ApplyColorSwitches(options.noicc, options.has_icc ? &options.icc : nullptr);
}

}  // namespace kvtool
