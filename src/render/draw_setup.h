#pragma once
// The device states of one draw, decided by the program before the back end sees it:
// per texture stage the sampling and how colour and alpha combine with the vertex colour,
// and the blend of the result with the render target.

#include <cstdint>

namespace kv {

class T3DTexture;
class TBaseTexture;
class T3DSurface;

constexpr int kMaxTextureStages = 8;

// Flags of DrawPrimitives.
inline constexpr uint32_t kDrawTextured = 1;
inline constexpr uint32_t kDrawModulateColor = 2;  // colour = texture x vertex colour
inline constexpr uint32_t kDrawModulateAlpha = 4;  // alpha = texture alpha x vertex alpha
inline constexpr uint32_t kDrawLighting = 8;

// Blend modes of the renderer.
inline constexpr uint8_t kBlendNormal = 0;
inline constexpr uint8_t kBlendMaximum = 1;
inline constexpr uint8_t kBlendSeparateAlpha = 2;

// How a stage forms its colour and alpha; "current" is the previous stage's result, for
// stage 0 the vertex colour.
enum class TColorOp : uint8_t { SelectTexture, Modulate };
enum class TAlphaOp : uint8_t { SelectTexture, Modulate, SelectCurrent };

enum class TBlendFactor : uint8_t { Zero, One, SrcAlpha, InvSrcAlpha };
enum class TBlendOp : uint8_t { Add, Max };

struct TStageSetup {
    T3DTexture* texture = nullptr;  // nothing: the stage passes "current" on
    uint8_t address_u = 1, address_v = 1;
    bool linear = true;
    bool mip_anisotropic = false;  // mip-maps with anisotropic minification
    int max_anisotropy = 1;
    bool use_lod_bias = false;
    float lod_bias = 0;
    TColorOp color = TColorOp::SelectTexture;
    TAlphaOp alpha = TAlphaOp::SelectTexture;
};

struct TBlendSetup {
    TBlendFactor src = TBlendFactor::SrcAlpha, dst = TBlendFactor::InvSrcAlpha;
    TBlendOp op = TBlendOp::Add;
    // Alpha blends on its own terms; otherwise it follows the colour settings.
    bool separate_alpha = false;
    TBlendFactor src_alpha = TBlendFactor::One, dst_alpha = TBlendFactor::InvSrcAlpha;
    TBlendOp op_alpha = TBlendOp::Add;
    friend bool operator==(const TBlendSetup&, const TBlendSetup&) = default;
};

struct TDrawSetup {
    bool textured = false;
    int stage_count = 0;
    TStageSetup stages[kMaxTextureStages];
    bool lighting = false;  // no lights are ever set: lighting has no visible effect
    TBlendSetup blend;
};

// What the device offers for texture sampling.
struct TSamplingCaps {
    bool anisotropy = false;
    int max_anisotropy = 1;
    bool lod_bias = false;
};

// Builds the states of a draw of count textures with the flags, in a blend mode, into the
// current render target.
TDrawSetup BuildDrawSetup(uint8_t blend_mode, uint32_t flags, TBaseTexture* const* textures, int count,
                          const T3DSurface* target, const TSamplingCaps& caps);

}  // namespace kv
