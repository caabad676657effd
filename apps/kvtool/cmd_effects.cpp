// kvtool effects [--json]
// Lists the transition kinds: name, type number, the keys a description reads with their
// defaults, and one variant for each option flag. With --json one object:
//   {"effects": [{"name": "push", "type": 7, "keys": [{"name": "direction", "default": "0100"}],
//                 "variants": [{"key": "direction", "value": "0100", "meaning": "from the right"}, ...]}, ...]}

#include <cstdio>
#include <string>
#include <vector>

#include "commands.h"
#include "effect_catalog.h"
#include "json_out.h"

namespace kvtool {

namespace {

std::string Json() {
    std::string out = "{\"effects\": [";
    bool first = true;
    for (const EffectEntry& e : EffectCatalog()) {
        if (!first) out += ", ";
        first = false;
        out += "{\"name\": ";
        AppendJsonString(out, e.name);
        out += ", \"type\": " + std::to_string(e.type) + ", \"keys\": [";
        for (size_t i = 0; i < e.keys.size(); ++i) {
            out += i ? ", {\"name\": " : "{\"name\": ";
            AppendJsonString(out, e.keys[i].name);
            out += ", \"default\": ";
            AppendJsonString(out, e.keys[i].value);
            out += "}";
        }
        out += "], \"variants\": [";
        for (size_t i = 0; i < e.variants.size(); ++i) {
            out += i ? ", {\"key\": " : "{\"key\": ";
            AppendJsonString(out, e.variants[i].key);
            out += ", \"value\": ";
            AppendJsonString(out, e.variants[i].value);
            out += ", \"meaning\": ";
            AppendJsonString(out, e.variants[i].meaning);
            out += "}";
        }
        out += "]}";
    }
    return out + "]}";
}

void PrintTable() {
    for (const EffectEntry& e : EffectCatalog()) {
        std::printf("%s (type %d)\n  keys:", e.name.c_str(), e.type);
        for (const EffectKey& k : e.keys) std::printf(" %s=%s", k.name.c_str(), k.value.c_str());
        std::printf("\n");
        for (const EffectVariant& v : e.variants)
            std::printf("  %s=%-10s %s\n", v.key.c_str(), v.value.c_str(), v.meaning.c_str());
    }
}

}  // namespace

int RunEffects(const std::vector<std::string>& args) {
    bool json = false;
    for (const std::string& a : args) {
        if (a == "--json")
            json = true;
        else
            throw UsageError("unknown argument " + a);
    }
    if (json)
        std::printf("%s\n", Json().c_str());
    else
        PrintTable();
    return kExitOk;
}

}  // namespace kvtool
