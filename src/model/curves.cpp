/*
 * Builds a 256-entry tone table from a list of control points, and stores curves in a small binary
 * form. Reset, SetPoints, SetBuiltin and Load all end in Build, so table_ keeps following points_.
 * Build samples a Catmull-Rom spline through the points, holds the table flat outside them and
 * pins the points themselves. Load resets first, so any rejected input leaves the identity curve.
 * Save writes the same layout that Load reads.
 */
#include "model/curves.h"

#include <algorithm>
#include <cmath>

namespace kv {

namespace {

struct TBuiltinCurve {
    const char* name;
    std::initializer_list<TCurvePoint> points;
};

const TBuiltinCurve kBuiltins[TCurvesData::kBuiltinCount] = {
    {"Linear", {{0, 0}, {255, 255}}},
    {"Cone", {{0, 0}, {128, 255}, {255, 0}}},
    {"Cone - Inverted", {{0, 255}, {128, 0}, {255, 255}}},
    {"Cove - Deep", {{1, 63}, {148, 110}, {192, 255}}},
    {"Cove - Shallow", {{0, 127}, {83, 174}, {128, 255}}},
    {"Gaussian", {{0, 0}, {63, 11}, {113, 63}, {146, 194}, {191, 241}, {255, 255}}},
    {"Half Round", {{0, 0}, {27, 84}, {81, 178}, {173, 236}, {255, 255}}},
    {"Ring", {{0, 0}, {86, 255}, {172, 0}, {255, 255}}},
    {"Ring - Double", {{0, 0}, {48, 255}, {105, 0}, {158, 253}, {214, 1}, {255, 255}}},
    {"Tooth", {{0, 0}, {64, 127}, {128, 1}, {193, 127}, {255, 0}}},
};

// std::nearbyint rounds half to even in the default rounding mode: 127.5 gives 128, and 128.5 also
// gives 128.
int Clamp255(double v) {
    if (!(v > 0)) return 0;  // also NaN
    return v >= 255 ? 255 : int(std::nearbyint(v));
}

// One coordinate of a Catmull-Rom segment as a cubic a·t³ + b·t² + c·t + d, walked by
// forward differences.
struct TCubicWalk {
    double f, d1, d2, d3;
    TCubicWalk(double p0, double p1, double p2, double p3, double h) {
        double a = -0.5 * p0 + 1.5 * p1 - 1.5 * p2 + 0.5 * p3;
        double b = p0 - 2.5 * p1 + 2 * p2 - 0.5 * p3;
        double c = -0.5 * p0 + 0.5 * p2;
        f = p1;
        // These are the differences at t = 0. With h = 0.001, 1000 calls of Step carry f from p1
        // to p2, up to rounding.
        d1 = a * h * h * h + b * h * h + c * h;
        d2 = 6 * a * h * h * h + 2 * b * h * h;
        d3 = 6 * a * h * h * h;
    }
    void Step() {
        f += d1;
        d1 += d2;
        d2 += d3;
    }
};

uint16_t ReadBE16(const uint8_t* p) {
    return uint16_t(p[0] << 8 | p[1]);
}

}  // namespace

TCurvesData::TCurvesData() {
    Reset();
}

void TCurvesData::Reset() {
    name_.clear();
    points_.clear();
    Build();
}

void TCurvesData::SetPoints(std::string name, std::span<const TCurvePoint> points) {
    name_ = std::move(name);
    points_.clear();
    for (TCurvePoint p : points) points_.push_back({std::clamp(p.x, 0, 255), std::clamp(p.y, 0, 255)});
    Build();
}

const char* TCurvesData::BuiltinName(int number) {
    return number >= 0 && number < kBuiltinCount ? kBuiltins[number].name : nullptr;
}

bool TCurvesData::SetBuiltin(int number) {
    if (number < 0 || number >= kBuiltinCount) {
        Reset();
        return false;
    }
    const TBuiltinCurve& c = kBuiltins[number];
    SetPoints(c.name, {c.points.begin(), c.points.size()});
    return true;
}

void TCurvesData::Build() {
    // Starting from the identity means a curve without points, or any index the sampling misses,
    // maps to itself.
    for (int i = 0; i < 256; ++i) table_[size_t(i)] = uint8_t(i);
    std::vector<TCurvePoint> pts;
    for (TCurvePoint p : points_)
        if (pts.empty() || pts.back().x != p.x) pts.push_back(p);
    if (pts.empty()) return;

    constexpr int kSteps = 1000;
    const int n = int(pts.size());
    for (int j = 0; j + 1 < n; ++j) {
        // End segments reuse the end point as the missing neighbour: with points A, B, C, the
        // first segment uses A, A, B, C.
        const TCurvePoint& p0 = pts[size_t(std::max(j - 1, 0))];
        const TCurvePoint& p1 = pts[size_t(j)];
        const TCurvePoint& p2 = pts[size_t(j + 1)];
        const TCurvePoint& p3 = pts[size_t(std::min(j + 2, n - 1))];
        TCubicWalk wx(p0.x, p1.x, p2.x, p3.x, 1.0 / kSteps);
        TCubicWalk wy(p0.y, p1.y, p2.y, p3.y, 1.0 / kSteps);
        for (int s = 0; s <= kSteps; ++s) {
            // Several samples can land on one index; the last one written wins.
            table_[size_t(Clamp255(wx.f))] = uint8_t(Clamp255(wy.f));
            wx.Step();
            wy.Step();
        }
    }
    // Left of the first point, and from the last point on, the table holds that point's y flat.
    for (int x = 0; x < pts.front().x; ++x) table_[size_t(x)] = uint8_t(pts.front().y);
    for (int x = pts.back().x; x < 256; ++x) table_[size_t(x)] = uint8_t(pts.back().y);
    // Control points are written last so each one maps exactly, whatever the sampling rounded to.
    for (TCurvePoint p : pts) table_[size_t(p.x)] = uint8_t(p.y);
}

bool TCurvesData::Load(std::span<const uint8_t> bytes) {
    Reset();
    size_t at = 0;
    auto left = [&] { return bytes.size() - at; };
    if (left() < 4) return false;
    uint32_t name_len =
        uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
    at = 4;
    // The length is checked against what is there before anything is read with it.
    if (name_len > left() || left() - name_len < 2) return false;
    std::string name(reinterpret_cast<const char*>(bytes.data() + at), name_len);
    at += name_len;
    int count = ReadBE16(bytes.data() + at);
    at += 2;
    if (count < 2 || count > 255 || left() < size_t(count) * 4) return false;
    std::vector<TCurvePoint> points;
    for (int i = 0; i < count; ++i, at += 4) {
        int x = ReadBE16(bytes.data() + at), y = ReadBE16(bytes.data() + at + 2);
        // ReadBE16 can yield up to 65535, so points are range-checked here rather than clamped
        // later by SetPoints.
        if (x > 255 || y > 255) return false;
        points.push_back({x, y});
    }
    SetPoints(std::move(name), points);
    return true;
}

std::vector<uint8_t> TCurvesData::Save() const {
    std::vector<uint8_t> out;
    uint32_t len = uint32_t(name_.size());
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(len >> (8 * i)));
    out.insert(out.end(), name_.begin(), name_.end());
    // At most 255 points are written, so the count's high byte is always 0, as is the high byte of
    // every coordinate below.
    size_t count = std::min<size_t>(points_.size(), 255);
    out.push_back(uint8_t(count >> 8));
    out.push_back(uint8_t(count));
    for (size_t i = 0; i < count; ++i) {
        out.push_back(0);
        out.push_back(uint8_t(points_[i].x));
        out.push_back(0);
        out.push_back(uint8_t(points_[i].y));
    }
    return out;
}

}  // namespace kv
