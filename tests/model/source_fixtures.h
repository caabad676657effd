/*
 * Test doubles for the show source. FakeTransition reports which variant and seed the source
 * picked: WithVariant and WithSeed return new objects that keep every constructor setting and the
 * other of the two values. FakeCatalog answers slide plans from its public map and pool, which a
 * test fills before handing the catalog to Source. Project parses INI text into a document, and
 * Source builds a TKvlSource from that document, an optional catalog and a program path.
 */
#pragma once
// A transition catalog and transitions made up by the tests, so the show source can be
// tested without the effects subsystem.

#include <map>
#include <string>
#include <vector>

#include "config/ini.h"
#include "model/kvl_source.h"

namespace kvtest {

class FakeTransition : public kv::TKvlTransition {
public:
    FakeTransition(std::string name, int32_t variants, bool needs_seed = false, double smoothing = 0.25)
        : name_(std::move(name)), variants_(variants), needs_seed_(needs_seed), smoothing_(smoothing) {}

    int32_t VariantCount() const override { return variants_; }
    // WithVariant keeps the current seed and WithSeed keeps the current variant, so the two can be
    // chained in either order and the last copy carries both values.
    kv::TRef<kv::TKvlTransition> WithVariant(int32_t v) const override { return Copy(v, seed); }
    bool NeedsSeed() const override { return needs_seed_; }
    kv::TRef<kv::TKvlTransition> WithSeed(int32_t s) const override { return Copy(variant, s); }
    double Smoothing() const override { return smoothing_; }
    std::string KindName() const override { return name_; }

    int32_t variant = -1;  // -1: all variants still allowed
    // Stays -1 until WithSeed sets a seed on a copy.
    int32_t seed = -1;

private:
    // Builds a fresh object from the constructor arguments instead of copying *this, then
    // overwrites both public fields, so the object it was called on is left unchanged.
    kv::TRef<FakeTransition> Copy(int32_t v, int32_t s) const {
        auto copy = kv::MakeRef<FakeTransition>(name_, variants_, needs_seed_, smoothing_);
        copy->variant = v;
        copy->seed = s;
        return copy;
    }

    std::string name_;
    int32_t variants_;
    bool needs_seed_;
    double smoothing_;
};

// Slides not listed get "default" (from the pool, with the default duration).
class FakeCatalog : public kv::TTransitionCatalog {
public:
    // A listed index returns its stored plan unchanged. The fallback reads default_duration at
    // call time, so changing that field later still affects every slide missing from the map.
    kv::TSlideTransitionPlan SlideTransition(int32_t index) const override {
        auto it = slides.find(index);
        if (it != slides.end()) return it->second;
        return {kv::TSlideTransitionKind::kFromPool, default_duration, nullptr};
    }
    double DefaultDuration() const override { return default_duration; }
    std::vector<kv::TRef<kv::TKvlTransition>> PoolPrototypes() const override { return pool; }

    double default_duration = 1000;
    std::map<int32_t, kv::TSlideTransitionPlan> slides;
    std::vector<kv::TRef<kv::TKvlTransition>> pool;
};

inline kv::TRef<kv::TIniFile> Project(const std::string& text) {
    auto doc = kv::MakeRef<kv::TIniFile>();
    doc->LoadFromUtf8(text);
    return doc;
}

inline kv::TRef<kv::TKvlSource> Source(const std::string& text,
                                       kv::TRef<kv::TTransitionCatalog> catalog = nullptr,
                                       const std::string& program = "/opt/kvplayer/kvplayer") {
    // The first TKvlSource argument is always nullptr here, and the catalog defaults to null when
    // a test gives none.
    return kv::MakeRef<kv::TKvlSource>(nullptr, Project(text), std::move(catalog), program);
}

}  // namespace kvtest
