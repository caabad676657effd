// T3DDrawer: graded copies of pictures. A picture drawn with the same grading twice in a
// row is graded once into a texture of its size, which is then drawn plainly; grading that
// changes at every draw (a keyframe blending two looks) is drawn through the tables.

#include <algorithm>

#include "render/drawer.h"

namespace kv {

void T3DDrawer::SetGradedCopies(bool on) {
    graded_copies_on_ = on;
    if (!on) graded_copies_.clear();
}

size_t T3DDrawer::GradedCopyCount() const {
    return size_t(std::count_if(graded_copies_.begin(), graded_copies_.end(),
                                [](const TGradedCopy& e) { return bool(e.copy); }));
}

void T3DDrawer::PruneGradedCopies() {
    std::erase_if(graded_copies_, [&](const TGradedCopy& e) {
        const TImageTexture* tile = e.set->Tiles().empty() ? nullptr : e.set->Tiles()[0].texture.get();
        return !tile || !tile->Image() || textures_->Find(*tile->Image(), e.set->Level()) != e.set.get();
    });
}

TRenderTargetTexture* T3DDrawer::GradedCopy(TMultiTexture& set, const TImageDrawParams& params,
                                            uint32_t color) {
    if (!graded_copies_on_ || screen_->Measuring()) return nullptr;
    if (params.grade_mode != kGradeVolume && params.grade_mode != kGradeStrips) return nullptr;
    // The programs grade the modulated colour: only a white modulation grades the same
    // before it. One tile whose texture is complete.
    if ((color & 0xFFFFFFu) != 0xFFFFFFu || set.Tiles().size() != 1) return nullptr;
    if (!ShadersAvailable()) return nullptr;
    TCustomColorGradeTexture *a = nullptr, *b = nullptr;
    float t = 0;
    ResolveGrading(params, a, b, t);

    auto it = std::find_if(graded_copies_.begin(), graded_copies_.end(),
                           [&](const TGradedCopy& e) { return e.set.get() == &set; });
    const bool same = it != graded_copies_.end() && it->mode == int(params.grade_mode) && it->a.get() == a &&
                      it->b.get() == b && it->version_a == a->Version() && it->version_b == b->Version() &&
                      it->t == t;
    if (it == graded_copies_.end()) {
        if (graded_copies_.size() >= kGradedCopies) {
            graded_copies_.erase(std::min_element(
                graded_copies_.begin(), graded_copies_.end(),
                [](const TGradedCopy& x, const TGradedCopy& y) { return x.last_frame < y.last_frame; }));
        }
        graded_copies_.push_back({});
        it = graded_copies_.end() - 1;
        it->set = TRef<TMultiTexture>::Share(&set);
    }
    TGradedCopy& e = *it;
    e.last_frame = frame_serial_;
    if (!same) {
        // New grading: drawn through the tables until the next draw shows it stays.
        e.a = TRef<TCustomColorGradeTexture>::Share(a);
        e.b = TRef<TCustomColorGradeTexture>::Share(b);
        e.version_a = a->Version(), e.version_b = b->Version();
        e.t = t;
        e.mode = int(params.grade_mode);
        e.copy.reset();
        return nullptr;
    }
    // Still held by the device (a lost device takes the copy's content with it).
    if (e.copy && e.copy->filled && e.copy->CurrentDeviceTexture()) return e.copy.get();
    if (!set.Complete()) return nullptr;

    TImageTexture* tile = set.Tiles()[0].texture.get();
    const int32_t w = tile->Width(), h = tile->Height();
    if (!e.copy) e.copy = MakeRef<TGradedCopyTexture>(screen_.get());
    e.copy->SetSize(w, h);
    e.copy->filled = false;
    T3DTexture* target = e.copy->GetDeviceTexture();
    if (!target) return nullptr;
    const size_t depth = screen_->RenderTargetDepth();
    screen_->PushRenderTarget(target);
    if (screen_->RenderTargetDepth() <= depth && depth != 0) return nullptr;
    screen_->Clear(0x00000000);
    bool made = false;
    if (BindGrading(params)) {
        // Texel for pixel: the copy holds the graded texels themselves.
        const bool nearest = tile->nearest;
        tile->nearest = true;
        TCustomTexture* source = tile;
        // With the texel of edge beyond the last column and row that the texture has where
        // there is room, so that filtering at the picture's edge reads the edge here too.
        const int32_t ew = w + (tile->DeviceWidth() > w && e.copy->DeviceWidth() > w);
        const int32_t eh = h + (tile->DeviceHeight() > h && e.copy->DeviceHeight() > h);
        const TRectF src{0, 0, float(ew), float(eh)};
        const uint32_t white[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
        screen_->DrawQuad(&source, 1, white, &src, {0, 0, 0}, {double(ew), 0, 0}, {0, double(eh), 0});
        UnbindGrading();
        tile->nearest = nearest;
        made = true;
    }
    screen_->PopRenderTarget();
    if (!made) return nullptr;
    e.copy->filled = true;
    ++graded_copies_made_;
    return e.copy.get();
}

}  // namespace kv
