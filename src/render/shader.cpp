/*
 * Keeps a device shader for its screen: the constructors make it when the screen is ready,
 * ScreenReady remakes it when missing or lost, and ReleaseDevice drops it, also through the
 * shader's OnDeviceLost. Bind creates it on demand and flushes first.
 */
#include "render/shader.h"

namespace kv {

TShader::TShader(T3DScreen* screen, std::string name) : TScreenObject(screen), name_(std::move(name)) {
    DeviceShader();
}

TShader::TShader(T3DScreen* screen, std::string name, std::string code, bool is_vertex)
    : TScreenObject(screen), name_(std::move(name)), code_(std::move(code)), vertex_(is_vertex) {
    DeviceShader();
}

void TShader::ScreenReady() {
    // Missing or lost: make a new one now that the device is back.
    if (!shader_ || shader_->State() == TDeviceState::Lost) {
        ReleaseDevice();
        DeviceShader();
    }
}

void TShader::ReleaseDevice() {
    if (!shader_) return;
    // Detached first, so the dropped device shader no longer calls back into this object.
    shader_->OnDeviceLost = nullptr;
    shader_.reset();
}

T3DShader* TShader::DeviceShader() {
    if (shader_) return shader_.get();
    T3DScreen* screen = Screen();
    if (!screen || !screen->IsReady()) return nullptr;
    T3DRenderer* r = screen->Renderer();
    // An empty code_ takes the renderer's built-in program of name_; an empty result gives no
    // shader.
    std::string code = code_.empty() ? r->BuiltinProgram(name_) : code_;
    if (code.empty()) return nullptr;
    shader_ = r->CreateShader(code, vertex_);
    if (shader_) shader_->OnDeviceLost = [this] { ReleaseDevice(); };
    return shader_.get();
}

bool TShader::Bind() {
    T3DShader* s = DeviceShader();
    if (!s) return false;
    // Batched triangles are drawn with the previously bound program before the switch.
    Screen()->Flush();
    return Screen()->Renderer()->SetShader(s);
}

}  // namespace kv
