/*
 * Turns a draw's flags, blend mode and textures into a TDrawSetup of plain values: for each stage
 * the sampling and the colour and alpha ops, then the blend. The stage loop must run first because
 * it records whether any stage texture is premultiplied, and the default blend reads that flag
 * along with the kind of the render target's texture.
 */
#include "render/draw_setup.h"

#include <algorithm>

#include "render/resources.h"

namespace kv {

TDrawSetup BuildDrawSetup(uint8_t blend_mode, uint32_t flags, TBaseTexture* const* textures, int count,
                          const T3DSurface* target, const TSamplingCaps& caps) {
    TDrawSetup s;
    s.lighting = (flags & kDrawLighting) != 0;
    bool any_premultiplied = false;
    if (flags & kDrawTextured) {
        s.textured = true;
        // Count is clamped to 0 .. kMaxTextureStages, so a count of 12 fills only 8 stages and a
        // negative count fills none; textures, when not null, must hold at least stage_count
        // entries.
        s.stage_count = std::clamp(count, 0, kMaxTextureStages);
        for (int i = 0; i < s.stage_count; ++i) {
            TBaseTexture* base = textures ? textures[i] : nullptr;
            if (!base || base->IsVolume()) continue;  // only 2D textures take part
            // The static_cast relies on every non-volume TBaseTexture being a T3DTexture; a
            // skipped stage keeps its default setup with a null texture.
            auto* t = static_cast<T3DTexture*>(base);
            TStageSetup& st = s.stages[i];
            st.texture = t;
            t->GetAddressMode(st.address_u, st.address_v);
            st.linear = t->GetFilter() == kFilterLinear;
            // Anisotropic mip-mapping needs device support, the texture's own request and linear
            // filtering; otherwise the stage keeps max_anisotropy 1 and no LOD bias.
            if (caps.anisotropy && t->GetAnisotropic() && st.linear) {
                st.mip_anisotropic = true;
                st.max_anisotropy = caps.max_anisotropy;
                st.use_lod_bias = caps.lod_bias;
                st.lod_bias = t->GetLodBias();
            }
            st.color = (flags & kDrawModulateColor) ? TColorOp::Modulate : TColorOp::SelectTexture;
            if (flags & kDrawModulateAlpha) {
                // A straight render target's alpha says nothing about coverage: its own
                // alpha is ignored and only the vertex alpha counts.
                bool target_kind = t->Kind() == kTexTarget || t->Kind() == kTexTargetAlpha;
                st.alpha = target_kind && !t->premultiplied ? TAlphaOp::SelectCurrent : TAlphaOp::Modulate;
            } else {
                st.alpha = TAlphaOp::SelectTexture;
            }
            any_premultiplied = any_premultiplied || t->premultiplied;
        }
    }

    TBlendSetup& b = s.blend;
    switch (blend_mode) {
        case kBlendMaximum:
            b.op = TBlendOp::Max;
            break;
        case kBlendSeparateAlpha:
            b.separate_alpha = true;
            break;
        default:
            // Premultiplied colour already carries its alpha, so only the source factor changes to
            // One while dst stays InvSrcAlpha; this case wins over the premultiplied-target case
            // below.
            if (any_premultiplied) {
                b.src = TBlendFactor::One;
            } else if (target && target->Texture() && target->Texture()->Kind() == kTexTargetAlpha &&
                       target->Texture()->premultiplied) {
                // Drawing into a premultiplied target: colour blends as usual, alpha
                // accumulates as src + dst * (1 - src alpha).
                b.separate_alpha = true;
            }
            break;
    }
    return s;
}

}  // namespace kv
