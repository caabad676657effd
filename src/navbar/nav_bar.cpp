/*
 * Helpers both bar styles share: picking the shown buttons among the supported names, and finding
 * a description's folder from its path.
 */
#include "navbar/nav_bar.h"

#include <algorithm>

namespace kv {

void TCustomNavBar::ChooseShown(const std::vector<std::string>& names, size_t limit) {
    shown_.clear();
    for (const std::string& name : names) {
        if (shown_.size() >= limit) break;
        // An unsupported name is skipped without counting toward the limit; a repeated name is
        // shown again.
        const auto it = std::find(supported_.begin(), supported_.end(), name);
        if (it != supported_.end()) shown_.push_back(int(it - supported_.begin()));
    }
}

std::string NavDescriptionFolder(const std::string& path) {
    const size_t p = path.find_last_of("\\/");
    return p == std::string::npos ? std::string() : path.substr(0, p + 1);
}

}  // namespace kv
