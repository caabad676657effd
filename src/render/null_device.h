#pragma once
// The null back end: a device that accepts everything and draws nothing, so that the
// engine, the drawer and their tests run without a graphics device. Texture levels keep
// their pixels in memory (what is written can be read again); render targets read as
// transparent black.

#include "render/device_factory.h"

namespace kv {

struct TNullEngineOptions {
    int fail_creations = 0;           // this many next device creations fail
    bool supports_exclusive = false;  // full screen owns the display
    bool display_usable = true;       // answer of the check device
    // Video memory, counted in textures: with a value >= 0 a render target cannot be made
    // (out of video memory) while more than this many other textures live on the device.
    int video_memory_textures = -1;
    TDeviceCaps caps = {ShaderVersion(3, 0), 8192, 8192, 16, kRasterAnisotropy | kRasterMipmapLodBias, 0,
                        "null device"};
};

class TNullEngine : public T3DEngine {
public:
    explicit TNullEngine(TNullEngineOptions options = {}) : options(std::move(options)) {}

    TNullEngineOptions options;
    int devices_created = 0;
    int swap_chains_created = 0;

    bool SupportsExclusive() const override { return options.supports_exclusive; }

protected:
    TRef<T3DRenderer> NewRenderer() override;
    TRef<TDevStore> NewStore(TDrawDevice& device) override;
    TDevResult CreateSwapChain(TDevStore& store, T3DRenderer& renderer, const TRect& back_buffer,
                               bool exclusive, const TDisplayParams& params) override;
    bool QueryCaps(int adapter, TDeviceCaps& caps) override;
    bool CheckDisplay() override { return options.display_usable; }
};

}  // namespace kv
