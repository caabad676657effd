// The soundtrack's readers on arbitrary text: a project's music and sounds become composite
// descriptions, and a description (which a file name may carry) is read and mixed. Either
// works or fails with its own error; what is read stays within its bounds, and the mixer
// produces and seeks without crashing or running away.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "audio/composite_converter.h"
#include "audio/music_source.h"
#include "config/ini.h"
#include "effects/show_source.h"
#include "foundation/exceptions.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

void CheckParams(const kv::TCompositeParams& p) {
    Check(p.items.size() <= kv::TCompositeParams::kMaxMembers);
    Check(p.master.size() <= kv::TCompositeParams::kMaxEnvelopes);
    for (const kv::TCompositeItem& item : p.items) {
        Check(std::isfinite(item.time_line) && std::isfinite(item.duration));
        Check(item.envelopes.size() <= kv::TCompositeParams::kMaxEnvelopes);
        for (const kv::TVolumeParamsList& e : item.envelopes) Check(e.size() <= kv::TCompositeParams::kMaxPoints);
    }
}

void Mix(const std::string& description) {
    kv::TCompositeConverter c(description, nullptr);
    kv::TMediaInfo info;
    if (!c.Open(info)) return;
    CheckParams(c.Params());
    Check(c.Fill(40000) || c.SilenceBytes() == 40000);
    Check(c.Output().size() >= 40000);
    c.Consume(12345);
    c.Seek(c.Params().duration / 2);
    c.Fill(20000);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // As a description.
    Mix(std::string(kv::kCompositeMarker) + std::string(text));

    // As a project.
    auto doc = kv::MakeRef<kv::TIniFile>();
    if (!doc->LoadFromBytes(text)) return 0;
    kv::TRef<kv::TKvlSource> source;
    try {
        source = kv::OpenKvlSource(nullptr, doc, "player");
    } catch (const kv::TCommonException&) {
        return 0;
    }
    kv::TRef<kv::TKvlMusicSource> music;
    try {
        music = kv::MakeRef<kv::TKvlMusicSource>(source);
    } catch (const kv::TCommonException&) {
        return 0;
    }
    const kv::TPlayList& list = music->MainPlayList();
    Check(list.Count() <= 1);
    if (list.Count() == 1) {
        kv::TCompositeParams p;
        Check(p.Parse(list.Item(0).name));
        CheckParams(p);
        Mix(list.Item(0).name);
    }
    for (int32_t i = 0; i < std::min(music->SlideCount(), 64); ++i) {
        const kv::TSlideMusicInfo& info = music->SlideInfo(i);
        Check(info.sound_length >= 0);
        if (!info.sound.empty()) Mix(info.sound);
    }
    return 0;
}
