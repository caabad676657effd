// INI documents: parse throughput on a generated 20 MB project with 2 000 slides, and the
// cost of key lookups (O(1) once a list's name index is built).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <string>

#include "config/ini.h"

namespace {

// About 10 KB per slide: options, then objects with properties, nested keyframe blocks
// and a few comments, written the way the authoring system writes projects.
const std::string& Project() {
    static const std::string text = [] {
        std::string t = "\xEF\xBB\xBF[Main]\r\nKvlVersion=9.0.1\r\n";
        for (int i = 0; i < 200; ++i)
            t += "opt_option" + std::to_string(i) + "=" + std::to_string(i * 7) + "\r\n";
        std::mt19937 rng(1);
        for (int s = 1; s <= 2000; ++s) {
            size_t start = t.size();
            t += "[Slide" + std::to_string(s) +
                 "]\r\nDuration=5000\r\nTransition=fade\r\nTransitionTime=1200\r\n";
            for (int o = 0; t.size() - start < 10300; ++o) {
                t += "object Layer" + std::to_string(o) + ":TPictureObject\r\n";
                t += "  FileName=C:\\Users\\Author\\Pictures\\Holiday\\IMG_" + std::to_string(rng() % 10000) +
                     ".jpg\r\n";
                t += "  ; placed by the author\r\n";
                for (const char* key :
                     {"X", "Y", "Width", "Height", "Angle", "Opacity", "ShadowEnable", "ShadowBlur"})
                    t += std::string("  ") + key + "=" + std::to_string(rng() % 2000) + "." +
                         std::to_string(rng() % 100) + "\r\n";
                t += "  object Keyframes:TKeyframeList\r\n";
                for (int k = 0; k < 4; ++k)
                    t += "    Key" + std::to_string(k) + "=" + std::to_string(k * 1250) + ",0.5,0.25,1," +
                         std::to_string(rng() % 360) + "\r\n";
                t += "  end\r\nend\r\n\r\n";
            }
        }
        return t;
    }();
    return text;
}

void BM_IniParse(benchmark::State& state) {
    const std::string& text = Project();
    std::string_view body = std::string_view(text).substr(3);
    for (auto _ : state) {
        auto doc = kv::MakeRef<kv::TIniFile>();
        doc->LoadFromUtf8(body);
        benchmark::DoNotOptimize(doc->Count());
        state.PauseTiming();  // freeing the tree is measured on its own below
        doc.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(body.size()));
    state.counters["MB"] = double(body.size()) / 1e6;
}
BENCHMARK(BM_IniParse)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_IniFree(benchmark::State& state) {
    std::string_view body = std::string_view(Project()).substr(3);
    for (auto _ : state) {
        state.PauseTiming();
        auto doc = kv::MakeRef<kv::TIniFile>();
        doc->LoadFromUtf8(body);
        state.ResumeTiming();
        doc.reset();
    }
}
BENCHMARK(BM_IniFree)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// Loading as a file is read: mark detection and the copy of the text included.
void BM_IniLoadBytes(benchmark::State& state) {
    const std::string& text = Project();
    for (auto _ : state) {
        auto doc = kv::MakeRef<kv::TIniFile>();
        doc->LoadFromBytes(text);
        benchmark::DoNotOptimize(doc->Count());
        state.PauseTiming();
        doc.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_IniLoadBytes)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_IniWrite(benchmark::State& state) {
    auto doc = kv::MakeRef<kv::TIniFile>();
    doc->LoadFromBytes(Project());
    for (auto _ : state) benchmark::DoNotOptimize(doc->SaveToUtf8(true));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(Project().size()));
}
BENCHMARK(BM_IniWrite)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// The project's keys looked up the way the model reads a slide: section, object, key.
void BM_IniLookupProject(benchmark::State& state) {
    auto doc = kv::MakeRef<kv::TIniFile>();
    doc->LoadFromBytes(Project());
    std::vector<std::string> sections;
    for (int s = 1; s <= 2000; ++s) sections.push_back("SLIDE" + std::to_string(s));
    std::mt19937 rng(2);
    int64_t found = 0;
    for (auto _ : state) {
        const std::string& name = sections[rng() % sections.size()];
        kv::TIniSection* slide = doc->Section(name);
        kv::TIniObject* layer = slide->FindObject("layer3");
        found += layer && layer->FindKey("opacity") ? 1 : 0;
        found += slide->FindKey("transitiontime") ? 1 : 0;
    }
    state.counters["found"] = double(found) / double(state.iterations());
}
BENCHMARK(BM_IniLookupProject);

// One key lookup in a list of N keys after its index is built: the work must not grow with
// N. Second argument: how many different keys are asked for (spread over the whole list);
// with few of them the lookups stay in the cache and show the work alone, with all of them
// the time also holds the cache misses of a large list.
void BM_IniLookupInList(benchmark::State& state) {
    const int n = int(state.range(0));
    const int asked = std::min(n, int(state.range(1)));
    auto section = kv::MakeRef<kv::TIniSection>("S");
    std::vector<std::string> names;
    for (int i = 0; i < n; ++i) {
        names.push_back("SomeKeyName" + std::to_string(i));
        section->AddKey(names.back(), "1");
    }
    section->FindKey(names[0]);  // builds the index
    std::vector<std::string> keys;
    for (int i = 0; i < asked; ++i) keys.push_back(names[size_t(i) * size_t(n) / size_t(asked)]);
    std::mt19937 rng(3);
    for (auto _ : state) benchmark::DoNotOptimize(section->FindKey(keys[rng() % keys.size()]));
}
BENCHMARK(BM_IniLookupInList)
    ->Args({16, 16})
    ->Args({1024, 64})
    ->Args({65536, 64})
    ->Args({1 << 20, 64})
    ->Args({65536, 65536})
    ->Args({1 << 20, 1 << 20});

// The first lookup in a list builds its index: linear in the list once, then O(1).
void BM_IniFirstLookup(benchmark::State& state) {
    const int n = int(state.range(0));
    std::string text = "[S]\r\n";
    for (int i = 0; i < n; ++i) text += "SomeKeyName" + std::to_string(i) + "=1\r\n";
    for (auto _ : state) {
        state.PauseTiming();
        auto doc = kv::MakeRef<kv::TIniFile>();
        doc->LoadFromUtf8(text);
        kv::TIniSection* s = doc->Section("S");
        state.ResumeTiming();
        benchmark::DoNotOptimize(s->FindKey("SomeKeyName0"));
        state.PauseTiming();
        doc.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_IniFirstLookup)->Arg(1024)->Arg(65536)->Unit(benchmark::kMicrosecond);

}  // namespace
