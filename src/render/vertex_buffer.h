#pragma once
// TVertexBuffer: the triangle batcher. Triangles that share a texture set are collected and
// drawn with one DrawPrimitives when the batch is full, when the texture set changes, when a
// state of the screen changes (viewport, target, camera; T3DScreen::Flush) and when the
// frame ends. One belongs to every T3DScreen (T3DScreen::Batcher()); effects that need their
// own make one more.
//
// Thread: the drawing thread. Ownership: counted; registered with its screen, which only
// points at it. Its device vertex list is rebuilt on the next use after a loss.

#include <cstdint>
#include <vector>

#include "foundation/ref_object.h"
#include "foundation/ref_ptr.h"
#include "render/resources.h"
#include "render/screen.h"
#include "render/screen_object.h"
#include "render/types.h"

namespace kv {

class TCustomTexture;

class TVertexBuffer : public TScreenObject {
public:
    explicit TVertexBuffer(T3DScreen* screen);

    // Draws what is pending; keeps the device list when it holds max_triangles (the batch
    // limit becomes max_triangles), else makes one with that many triangles and `sets`
    // texture-coordinate sets. The screen calls Reset(32, 2) at every BeginScene.
    void Reset(int max_triangles, int sets);
    // Starts a batch with these textures (stage i = textures[i]); draws what is pending
    // first unless the set is the same. Textures are held until the batch is drawn.
    void Begin(TCustomTexture* const* textures, int count);
    // Appends one triangle: positions in device coordinates (T3DScreen::ToDevice), diffuse
    // colours, and texture-coordinate set i for stage i. A full batch is drawn first.
    void AddTriangle(const TUniversalVertex& a, const TUniversalVertex& b, const TUniversalVertex& c);
    // Draws the pending triangles (nothing when the screen is not ready; they are dropped).
    void Flush();
    // Frees the device list and forgets pending triangles and textures.
    void ReleaseDevice() override;

    int PendingTriangles() const { return pending_; }
    int BatchLimit() const { return limit_; }
    // Draws made so far (for tests and statistics).
    int64_t Draws() const { return draws_; }

    // Untextured and single-texture batches modulate alpha by the vertex alpha (opacity).
    bool needs_alpha_modulation = true;
    // Colour and alpha both modulated by the vertex colour (the antialiased quad's feather).
    bool force_full_modulation = false;

    // TScreenResource
    void SceneBegins() override { Reset(32, 2); }

private:
    bool EnsureList(int triangles, int sets);

    TRef<T3DVertexList> list_;
    int capacity_ = 0;  // triangles
    int sets_ = 2;
    int limit_ = 0;
    std::vector<TRef<TCustomTexture>> textures_;
    std::vector<TUniversalVertex> vertices_;
    int pending_ = 0;
    int64_t draws_ = 0;
};

}  // namespace kv
