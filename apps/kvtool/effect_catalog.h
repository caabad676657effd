#pragma once
// What kvtool tells about the transition kinds: each kind's keys with their defaults, and
// one variant for each option flag (the key, the value that allows only that flag, and what
// it looks like). `kvtool effects` prints it; `kvtool transition` fills in the defaults.

#include <string>
#include <vector>

namespace kvtool {

struct EffectKey {
    std::string name;
    std::string value;  // the default; for option strings the one `kvtool transition` uses
};

struct EffectVariant {
    std::string key, value, meaning;
};

struct EffectEntry {
    std::string name;
    int type;
    std::vector<EffectKey> keys;
    std::vector<EffectVariant> variants;
};

// The built-in kinds in the order of their type numbers.
const std::vector<EffectEntry>& EffectCatalog();
const EffectEntry* FindEffectEntry(const std::string& name);

}  // namespace kvtool
