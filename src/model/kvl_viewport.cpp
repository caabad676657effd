/*
 * Draws a viewport's content through the alpha of its stencil. When the content child is missing
 * or empty, the host's default mask content is drawn instead. After the masked draw it takes its
 * snapshot and draws the remaining children, with stencil and content passed along so they are not
 * drawn a second time.
 */
#include "model/kvl_viewport.h"

#include "foundation/log.h"
#include "model/kvl_box.h"
#include "model/slide_host.h"

namespace kv {

void TKvlViewPort::LoadFromIni(const TIniList& ini) {
    TKvlObject::LoadFromIni(ini);
    view_size_ = ReadSizeKey(ini);
}

TKvlMaskStencil* TKvlViewPort::Stencil() const {
    // Only the first child of the type counts; any later one is ignored.
    for (const auto& c : children_)
        if (auto* s = dynamic_cast<TKvlMaskStencil*>(c.get())) return s;
    return nullptr;
}

TKvlMaskContent* TKvlViewPort::Content() const {
    for (const auto& c : children_)
        if (auto* s = dynamic_cast<TKvlMaskContent*>(c.get())) return s;
    return nullptr;
}

void TKvlViewPort::Draw(TDeviceDrawer& drawer) {
    TKvlMaskStencil* stencil = Stencil();
    TKvlMaskContent* content = Content();
    // Without a stencil nothing is masked, even when content exists.
    if (IsDrawn() && stencil) {
        TDrawItem* what = content;
        if (!content || content->ChildCount() == 0) {
            TKvlSlideHost* host = GetHost();
            what = host ? host->DefaultMaskContent() : nullptr;
        }
        // A failed masked draw is only logged, so the snapshot and the other children are still
        // drawn.
        try {
            if (what) drawer.DrawMasked(*what, *stencil, GetOpacity(), nullptr);
        } catch (const std::exception& e) {
            LogMessage("Object draw error: " + std::string(e.what()));
        }
    }
    Snapshot(false);
    // The stencil and the content are drawn only through the mask.
    DrawChildren(drawer, stencil, content);
}

}  // namespace kv
