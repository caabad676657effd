#pragma once
// Tone curves: a 256-entry look-up table made from control points by Catmull-Rom
// segments. Drop shadows use them to reshape their blurred alpha ("spread").

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kv {

struct TCurvePoint {
    int x = 0, y = 0;  // 0..255
};

class TCurvesData {
public:
    // The ten built-in curves, numbered 0 ("Linear") to 9 ("Tooth").
    static constexpr int kBuiltinCount = 10;

    // The identity curve.
    TCurvesData();

    const std::string& Name() const { return name_; }
    const std::vector<TCurvePoint>& Points() const { return points_; }
    const std::array<uint8_t, 256>& Table() const { return table_; }
    uint8_t operator[](int i) const { return table_[size_t(i)]; }

    // Points outside 0..255 are clamped; no points gives the identity.
    void SetPoints(std::string name, std::span<const TCurvePoint> points);
    void Reset();

    // Built-in curve `number`; false (and the identity) for any other number.
    bool SetBuiltin(int number);
    static const char* BuiltinName(int number);

    // The stored form: name length (32-bit little-endian), the name bytes, the point count
    // (16-bit big-endian, 2 to 255), then x and y of each point (16-bit big-endian, 0 to
    // 255). Anything else, including a name longer than the bytes that follow it, leaves
    // the identity and gives false. Bytes after the curve are not looked at.
    bool Load(std::span<const uint8_t> bytes);
    std::vector<uint8_t> Save() const;

private:
    void Build();

    std::string name_;
    std::vector<TCurvePoint> points_;
    std::array<uint8_t, 256> table_;
};

}  // namespace kv
