#pragma once
// TShader: a pixel program the drawing parts hold instead of a device shader. It is made
// from the back end's built-in program of its name (T3DRenderer::BuiltinProgram) or from
// given program text, registered with a T3DScreen, created when the screen is ready and
// re-created whenever the screen becomes ready again after a loss.
//
// The drawer owns the fourteen built-in programs (kPixelShaderNames). Each reads its
// textures from stages 0... (bound by DrawPrimitives or T3DRenderer::SetTexture), the
// interpolated vertex colour and the texture-coordinate sets, and its constants from the
// pixel constant registers (T3DRenderer::SetShaderConstants); the table in
// render/gl/shaders/README.md lists inputs and results.
//
// Thread: the drawing thread. Ownership: counted; the screen only points at it.

#include <string>
#include <string_view>

#include "foundation/ref_object.h"
#include "foundation/ref_ptr.h"
#include "render/resources.h"
#include "render/screen.h"
#include "render/screen_object.h"

namespace kv {

inline constexpr const char* kPixelShaderNames[] = {
    "unsharp",
    "videomask",
    "color_grading",
    "color_grade_linear",
    "color_grade_video",
    "color_grade_deinter",
    "color_grade_chromakey",
    "color_grade_chroma_deinter",
    "premul",
    "premul2",
    "premul3",
    "gauss_blur_h7",
    "gauss_blur_v7",
    "gauss_mix",
};
inline constexpr int kPixelShaderCount = int(sizeof(kPixelShaderNames) / sizeof(kPixelShaderNames[0]));

class TShader : public TScreenObject {
public:
    // A built-in pixel program by name; made at once when the screen is ready.
    TShader(T3DScreen* screen, std::string name);
    // Program text of the back end (is_vertex: a vertex program).
    TShader(T3DScreen* screen, std::string name, std::string code, bool is_vertex);

    const std::string& Name() const { return name_; }
    bool IsVertexShader() const { return vertex_; }
    // The device shader, made when missing and the screen is ready; nothing when the
    // program does not exist or does not compile (its users fall back).
    T3DShader* DeviceShader();
    // Binds it on the screen's renderer (flushing the batcher first); false when it has no
    // device shader. Unbind with T3DScreen::Renderer()->SetShader(nullptr) after a Flush.
    bool Bind();
    void ReleaseDevice() override;

    // TScreenResource
    void ScreenReady() override;

private:
    std::string name_;
    std::string code_;
    bool vertex_ = false;
    TRef<T3DShader> shader_;
};

}  // namespace kv
