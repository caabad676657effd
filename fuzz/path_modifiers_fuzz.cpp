// Path modifiers from a hostile project: the "PathModifiers" section read as the locator
// reads it, then applied to every value of the project and to the raw input. Expansion
// must stay within its length limit and end quickly however the placeholders repeat.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "config/ini.h"
#include "package/path_modifiers.h"
#include "package/show_locator.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

void ApplyTo(const kv::TPathModifierList& list, std::string_view path) {
    const std::string out = list.Apply(path);
    Check(out.size() <= kv::kMaxExpandedPath);
    // Without items nothing changes (a path within the limit).
    if (list.Empty() && path.size() <= kv::kMaxExpandedPath) Check(out == path);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    auto project = kv::MakeRef<kv::TIniFile>();
    if (!project->LoadFromBytes(bytes)) return 0;
    kv::TPathModifierList list;
    if (const kv::TIniSection* section = project->Section("PathModifiers"))
        list = kv::PathModifiersFromSection(*section);
    // Items of the input's own making too, with folders that need no preparing.
    list.AddRaw({"%a%", "/nonexistent-folder", true});
    list.AddRaw({"%b%", std::string(bytes.substr(0, 64)), size % 2 == 0});
    ApplyTo(list, bytes);
    for (const kv::TIniSection* section : project->Sections())
        for (const kv::TIniItem* item : section->Items())
            if (item->IsKey()) ApplyTo(list, item->Value());
    ApplyTo(kv::TPathModifierList(), bytes);
    return 0;
}
