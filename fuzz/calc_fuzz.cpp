// The expression calculator on arbitrary text: compiling either fails with an empty list
// or gives a list whose every evaluation is a finite number or a failure with 0, also
// when the live variables take odd values. The same text as a keyframe modifier, and the
// bytes as a stored tone curve.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "config/ini.h"
#include "model/calculator.h"
#include "model/curves.h"
#include "model/object_props.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);

    double x = 0, y = 0;
    kv::TCalcResolver resolver = [&](std::string_view name) -> kv::TRef<kv::TCalcFunc> {
        if (kv::SameCalcName(name, "x")) return kv::MakeCalcVariable("x", &x);
        if (kv::SameCalcName(name, "y")) return kv::MakeCalcVariable("y", &y);
        if (kv::SameCalcName(name, "k")) return kv::MakeCalcConstant("k", 1e300);
        return nullptr;
    };
    kv::TCalcExpression e;
    bool compiled = e.Compile(text, resolver);
    Check(compiled == e.Commands().Count() > 0);
    Check(compiled == (e.Error() == kv::TCalcError::None));
    const double samples[] = {0, 1, -1, 0.5, 1e-300, 1e300, -1e308, NAN, INFINITY};
    for (double a : samples) {
        x = a;
        y = 1 - a;
        double r = 123;
        bool ok = e.Evaluate(r);
        Check(ok ? std::isfinite(r) : r == 0);
        Check(!ok || compiled);
    }

    // As a modifier of a two-keyframe image (the text is cut to one line).
    std::string fn(text.substr(0, text.find_first_of("\r\n")));
    auto doc = kv::MakeRef<kv::TIniFile>();
    doc->LoadFromUtf8("[S]\nobject Image\nobject KeyPoint\nTime=0\nobject Mod\ndst=Pos.X\nfn=" + fn +
                      "\nend\nobject Mod\ndst=Pos.T\nfn=" + fn +
                      "\nend\nend\nobject KeyPoint\nTime=1000\nend\nend\n");
    auto root = kv::MakeRef<kv::TKvlObjectProps>();
    root->Load(*doc->Section("S"), {2000, 0, 0});
    for (double t : {0.0, 250.0, 999.0, 1500.0}) {
        root->Evaluate(true, t);
        for (float v : root->Children()[0]->Values()) Check(std::isfinite(v));
    }

    kv::TCurvesData curve;
    if (!curve.Load({data, size})) Check(curve.Name().empty());
    return 0;
}
