// Colour profiles from a show's pictures on arbitrary bytes: the standard-sRGB rule, the
// transforms both ways (Little CMS opens the profile), the profile's table and a single
// colour through it, what the profile says of itself; and the same bytes as a show's
// precomputed colour table.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "color/color_setup.h"
#include "color/color_table.h"
#include "color/color_transform.h"
#include "color/convert_color.h"
#include "color/profile_info.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool started = [] {
        kv::SetSystemDisplayProfile(nullptr);
        kv::StartColorManagement();
        return true;
    }();
    (void)started;
    std::vector<uint8_t> bytes(data, data + size);
    try {
        kv::TRef<kv::TColorProfile> p = kv::ProfileFromBytes(bytes, "fuzz.jpg");
        if (p) {
            for (kv::TRef<kv::TColorTransform> t : {kv::CreateColorTransform(p.get(), kv::BuiltInProfile("AdobeRGB")),
                                                    kv::CreateColorTransform(nullptr, p.get())})
                if (t) kv::TransformedColorTable(*t);
            kv::ConvertColor(p.get(), 0x336699);
            kv::DescribeProfile(*p);
        }
        if (kv::TRef<kv::TDirectBitmap> table = kv::DecodeViewerTable(bytes))
            if (!kv::IsColorTableShape(*table)) std::abort();
    } catch (const kv::Exception&) {
    }
    return 0;
}
