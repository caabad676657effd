#pragma once
// Synthetic sounds for the output's tests: a decoder table whose one row "decodes" names
// such as "ramp:500" (500 ms of a known pattern in the common format), "const:30000:500"
// (a constant level), "ramp8:500" (8-bit mono at 22 050 Hz) and "noopen:500" (recognised,
// but its decoder does not open). Sample values are a function of the frame index, so a
// test knows what every frame of the source holds.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "audio/audio_decoder.h"
#include "audio/music_output.h"
#include "foundation/memory_stream.h"

namespace kvtest {

// Left and right sample of frame i of a "ramp" sound.
inline int16_t RampLeft(int64_t i) { return int16_t((i * 7) % 20000 - 10000); }
inline int16_t RampRight(int64_t i) { return int16_t(-RampLeft(i) / 2); }

struct SoundRecipe {
    std::string kind;
    int level = 0;
    double ms = 0;
};

inline bool ParseSound(std::string_view name, SoundRecipe& recipe) {
    const size_t colon = name.find(':');
    if (colon == std::string_view::npos) return false;
    recipe.kind = std::string(name.substr(0, colon));
    std::string rest(name.substr(colon + 1));
    if (recipe.kind == "const") {
        const size_t second = rest.find(':');
        if (second == std::string::npos) return false;
        recipe.level = std::atoi(rest.substr(0, second).c_str());
        rest = rest.substr(second + 1);
    } else if (recipe.kind != "ramp" && recipe.kind != "ramp8" && recipe.kind != "noopen") {
        return false;
    }
    recipe.ms = std::atof(rest.c_str());
    return recipe.ms > 0;
}

class SyntheticDecoder : public kv::TAudioDecoder {
public:
    explicit SyntheticDecoder(SoundRecipe recipe) : recipe_(std::move(recipe)) {
        if (recipe_.kind == "ramp8") format_ = kv::TAudioFormat{22050, 1, 8, false};
        total_ = int64_t(std::llround(recipe_.ms * format_.rate / 1000.0));
    }
    bool Open(const kv::TMediaInfo&) override { return recipe_.kind != "noopen"; }
    kv::TAudioFormat OutputFormat() const override { return format_; }
    void Seek(double ms) override {
        out_.clear();
        real_ = 0;
        next_ = std::clamp<int64_t>(std::llround(ms * format_.rate / 1000.0), 0, total_);
    }
    bool Fill(size_t bytes) override {
        const size_t frame = size_t(format_.BytesPerFrame());
        while (out_.size() < bytes) {
            if (next_ < total_) {
                Frame(next_++);
                real_ += frame;
            } else {
                out_.insert(out_.end(), frame, format_.bits == 8 ? uint8_t(128) : uint8_t(0));
            }
        }
        return real_ > 0;
    }
    std::span<const uint8_t> Output() const override { return out_; }
    void Consume(size_t bytes) override {
        bytes = std::min(bytes, out_.size());
        out_.erase(out_.begin(), out_.begin() + long(bytes));
        real_ -= std::min(real_, bytes);
    }

private:
    void Put16(int16_t v) {
        out_.push_back(uint8_t(uint16_t(v) & 0xFF));
        out_.push_back(uint8_t(uint16_t(v) >> 8));
    }
    void Frame(int64_t i) {
        if (recipe_.kind == "ramp8") {
            out_.push_back(uint8_t(128 + i % 100));
        } else if (recipe_.kind == "const") {
            Put16(int16_t(recipe_.level));
            Put16(int16_t(recipe_.level));
        } else {
            Put16(RampLeft(i));
            Put16(RampRight(i));
        }
    }

    SoundRecipe recipe_;
    kv::TAudioFormat format_ = kv::kCommonAudioFormat;
    int64_t total_ = 0;
    int64_t next_ = 0;
    std::vector<uint8_t> out_;
    size_t real_ = 0;  // bytes of real data at the front of out_
};

// The table with the synthetic row, and counters of the streams opened and closed.
struct SyntheticSounds {
    kv::TAudioDecoderRegistry registry;
    std::shared_ptr<std::atomic<int>> opened = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<std::atomic<int>> closed = std::make_shared<std::atomic<int>>(0);

    SyntheticSounds() {
        kv::TAudioDecoderRegistry::TRow row;
        row.name = "synthetic";
        row.types = {kv::TAudioFormatType::PcmWav};
        row.detect = [](kv::TStream*, std::string_view name, kv::TMediaInfo& info) {
            SoundRecipe recipe;
            if (!ParseSound(name, recipe)) return false;
            info.type = kv::TAudioFormatType::PcmWav;
            info.duration = recipe.ms;
            return true;
        };
        row.create = [](kv::TRef<kv::TStream>, std::string_view name, const kv::TMediaInfo&) {
            SoundRecipe recipe;
            ParseSound(name, recipe);
            return std::make_unique<SyntheticDecoder>(recipe);
        };
        registry.Register(row);
    }

    kv::TStreamOpener Opener() const {
        auto count = opened;
        return [count](const std::string& name) -> kv::TRef<kv::TStream> {
            if (name.rfind("missing", 0) == 0) return nullptr;
            ++*count;
            return kv::MakeRef<kv::TMemoryStream>();
        };
    }
    kv::TStreamCloser Closer() const {
        auto count = closed;
        return [count](kv::TRef<kv::TStream>) { ++*count; };
    }
};

}  // namespace kvtest
