// The name map ("FileMap") and the rotation table ("RotationState") of a hostile project,
// read as the locator hands them to the mapped file source, and also line by line from the
// raw input. Following the map ends; rotations are only ever 1, 3, 6 or 8.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "config/ini.h"
#include "package/file_source.h"
#include "package/show_locator.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

void Probe(kv::TMappedFileSource& source, const std::string& name) {
    (void)source.MappedName(name);
    const int rotation = source.RotationOf(name);
    Check(rotation == 1 || rotation == 3 || rotation == 6 || rotation == 8);
}

std::vector<std::string> RawLines(std::string_view bytes) {
    std::vector<std::string> lines;
    size_t begin = 0;
    for (size_t i = 0; i <= bytes.size(); ++i) {
        if (i < bytes.size() && bytes[i] != '\n') continue;
        lines.emplace_back(bytes.substr(begin, i - begin));
        begin = i + 1;
    }
    return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> map_lines, rotation_lines;
    auto project = kv::MakeRef<kv::TIniFile>();
    if (project->LoadFromBytes(bytes)) {
        if (const kv::TIniSection* map = project->Section("FileMap")) map_lines = kv::SectionLines(*map);
        if (const kv::TIniSection* rotation = project->Section("RotationState"))
            rotation_lines = kv::SectionLines(*rotation);
    }
    const std::vector<std::string> raw = RawLines(bytes);

    auto source = kv::MakeRef<kv::TMappedFileSource>("/nonexistent-folder/");
    source->SetNameMap(map_lines);
    source->SetRotationTable(rotation_lines);
    for (const std::string& line : map_lines) Probe(*source, line.substr(0, line.find('=')));
    for (const std::string& line : rotation_lines) Probe(*source, line);

    auto from_raw = kv::MakeRef<kv::TMappedFileSource>("/nonexistent-folder/");
    from_raw->SetNameMap(raw);
    from_raw->SetRotationTable(raw);
    for (const std::string& line : raw) {
        Probe(*from_raw, line);
        Probe(*from_raw, line.substr(0, line.find('=')));
    }
    return 0;
}
