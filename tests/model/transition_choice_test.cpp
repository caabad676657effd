// Choosing each slide's transition: the slide's own kind, or a draw from the show's pool
// with its rounds, alternating variants, durations and seeds.
#include <gtest/gtest.h>

#include <set>

#include "model/kvl_source.h"
#include "model/source_fixtures.h"

namespace kv {
namespace {

using kvtest::FakeCatalog;
using kvtest::FakeTransition;
using kvtest::Source;

// Five slides whose sync positions are their end times in ms, so slide 4 runs only from 20000 to
// 20500; that 500 ms slide is what clips the 2000 ms "long" transition below.
const char* const kFiveSlides =
    "[Times]\r\nopt_slidescount=5\r\nopt_synchpos1=5000\r\nopt_synchpos2=10000\r\nopt_synchpos3=15000\r\n"
    "opt_synchpos4=20000\r\nopt_synchpos5=20500\r\n";

// Downcasts a choice's effect to the fake so a test can read its variant and seed; the choice must
// hold a non-null FakeTransition.
FakeTransition& Fake(const TTransitionChoice& c) {
    return static_cast<FakeTransition&>(*c.effect);
}

// Four rounds of five draws from five prototypes, in both random and deterministic modes: a round
// never repeats a kind before all five have come out.
TEST(TransitionPool, EveryRoundDrawsEachPrototypeOnce) {
    std::vector<TRef<TKvlTransition>> prototypes;
    for (const char* name : {"a", "b", "c", "d", "e"}) prototypes.push_back(MakeRef<FakeTransition>(name, 1));
    for (bool deterministic : {false, true}) {
        TTransitionPool pool(prototypes, deterministic, 1234);
        for (int round = 0; round < 4; ++round) {
            std::set<std::string> seen;
            // Five distinct names from five draws means no prototype was drawn twice in the round.
            for (int i = 0; i < 5; ++i) seen.insert(pool.Draw()->KindName());
            EXPECT_EQ(seen.size(), 5u);
        }
    }
    // An empty pool has nothing to draw and returns a null reference.
    EXPECT_FALSE(TTransitionPool({}, false, 0).Draw());
}

// Forty draws from a single prototype for several variant counts, checking that each variant stays
// in range and that its parity follows the draw's parity.
TEST(TransitionPool, VariantsAlternateInParity) {
    for (int32_t variants : {1, 2, 3, 8, 9}) {
        TTransitionPool pool({MakeRef<FakeTransition>("a", variants)}, false, 0);
        for (int i = 0; i < 40; ++i) {
            const int32_t v = static_cast<FakeTransition&>(*pool.Draw()).variant;
            ASSERT_GE(v, 0);
            ASSERT_LT(v, variants);
            // Even, odd, even, ...: an odd draw that runs off the end wraps to 0.
            if (variants > 1 && !(i % 2 == 1 && v == 0)) {
                EXPECT_EQ(v % 2, i % 2) << variants << " " << i;
            }
        }
    }
}

// Two pools built with the same seed give the same thirty kinds and variants; a different seed
// gives a different sequence.
TEST(TransitionPool, DeterministicPoolsRepeatTheirOrder) {
    std::vector<TRef<TKvlTransition>> prototypes;
    for (const char* name : {"a", "b", "c", "d", "e", "f"})
        prototypes.push_back(MakeRef<FakeTransition>(name, 6));
    auto run = [&](uint32_t seed) {
        TTransitionPool pool(prototypes, true, seed);
        std::string order;
        for (int i = 0; i < 30; ++i) {
            auto t = pool.Draw();
            order += t->KindName() + std::to_string(static_cast<FakeTransition&>(*t).variant);
        }
        // Appending the pool's seed after the draws also compares the generator state the draws
        // leave behind.
        return order + std::to_string(pool.RandomSeed());
    };
    EXPECT_EQ(run(99), run(99));
    EXPECT_NE(run(99), run(100));
}

// Slide 0 has no catalog entry and so takes the default path: a pool draw at the catalog's 1200
// ms. Slide 4's own 2000 ms is cut to 500 ms because that slide lasts 20500 - 20000 ms.
TEST(ChooseTransition, KindsOfSlides) {
    auto catalog = MakeRef<FakeCatalog>();
    catalog->default_duration = 1200;
    catalog->pool = {MakeRef<FakeTransition>("pooled", 2, false, 0.5)};
    catalog->slides[1] = {TSlideTransitionKind::kFromPoolOwnTime, 700, nullptr};
    catalog->slides[2] = {TSlideTransitionKind::kNone, 900, nullptr};
    catalog->slides[3] = {TSlideTransitionKind::kOwn, 800, MakeRef<FakeTransition>("own", 1, false, 0.125)};
    catalog->slides[4] = {TSlideTransitionKind::kOwn, 2000, MakeRef<FakeTransition>("long", 1)};
    auto source = Source(kFiveSlides, catalog);
    struct Case {
        int32_t index;
        const char* kind;  // nullptr: a cut
        double duration;
        double smoothness;
    };
    // Indices past the count wrap modulo five, so 7 is treated as slide 2 and 8 as slide 3.
    const Case cases[] = {
        {0, "pooled", 1200, 0.5},  // "default": the show's duration, the entry's smoothness
        {1, "pooled", 700, 0.5},   // "defowntime": the slide's own duration
        {2, nullptr, 0, 0},        // "quick"
        {3, "own", 800, 0.125},   {4, "long", 500, 1},  // longer than its 500 ms slide: cut to the slide
        {7, nullptr, 0, 0},                             // slide 7 of five is slide 2
        {8, "own", 800, 0.125},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        const TTransitionChoice choice = source->ChooseTransition(c.index);
        if (!c.kind) {
            EXPECT_FALSE(choice.effect);
            EXPECT_DOUBLE_EQ(choice.duration, 0);
            continue;
        }
        ASSERT_TRUE(choice.effect);
        EXPECT_EQ(choice.effect->KindName(), c.kind);
        EXPECT_DOUBLE_EQ(choice.duration, c.duration);
        // The duration the timeline uses must match the chosen effect's duration.
        EXPECT_DOUBLE_EQ(choice.duration, source->EffectDuration(c.index));
        // Cases written with a smoothness of 1 do not check smoothness.
        if (c.smoothness != 1) {
            EXPECT_DOUBLE_EQ(choice.smoothness, c.smoothness);
        }
    }
}

// A zero duration, an effect without variants, or a pool with nothing in it: a cut, and
// the timeline knows it.
TEST(ChooseTransition, NothingToDrawIsACut) {
    // Slide 1 has an effect but 0 ms, slide 2 claims its own effect but has none, and slide 3
    // draws from a pool that is empty here, as are slides 0 and 4 on the default path; every slide
    // is a cut.
    auto catalog = MakeRef<FakeCatalog>();
    catalog->slides[1] = {TSlideTransitionKind::kOwn, 0, MakeRef<FakeTransition>("zero", 1)};
    catalog->slides[2] = {TSlideTransitionKind::kOwn, 900, nullptr};
    catalog->slides[3] = {TSlideTransitionKind::kFromPoolOwnTime, 900, nullptr};
    auto source = Source(kFiveSlides, catalog);
    for (int32_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const TTransitionChoice choice = source->ChooseTransition(i);
        EXPECT_FALSE(choice.effect);
        EXPECT_DOUBLE_EQ(choice.duration, 0);
        EXPECT_DOUBLE_EQ(source->EffectDuration(i), 0);
    }
}

// With the deterministic option the seed is the wrapped slide index XOR the stored seed. For
// example, index 8 wraps to 3, and 3 ^ 4660 (0x1234) = 4663.
TEST(ChooseTransition, SeedsOfRandomPatterns) {
    auto catalog = MakeRef<FakeCatalog>();
    catalog->pool = {MakeRef<FakeTransition>("mosaic", 1, true)};
    const std::string deterministic =
        std::string("[Main]\r\nopt_deterministic_effects=1\r\nopt_effects_seed=4660\r\n") + kFiveSlides;
    auto source = Source(deterministic, catalog);
    for (int32_t index : {0, 3, 8}) {
        // The slide (index modulo the count) mixed with the stored seed: the same on every run.
        EXPECT_EQ(Fake(source->ChooseTransition(index)).seed, (index % 5) ^ 4660);
    }
    // Without that option, twenty draws for slide 0 must stay in [0, 2^24) and must not all give
    // the same seed.
    auto random = Source(kFiveSlides, catalog);
    std::set<int32_t> seeds;
    for (int i = 0; i < 20; ++i) {
        const int32_t seed = Fake(random->ChooseTransition(0)).seed;
        EXPECT_GE(seed, 0);
        EXPECT_LT(seed, 1 << 24);
        seeds.insert(seed);
    }
    EXPECT_GT(seeds.size(), 1u);
}

}  // namespace
}  // namespace kv
