/*
 * Keeps a fixed table of compiled-in back ends and one process-wide choice of which back end's
 * create function feeds the engine factory; UseRenderBackEnd and RenderEngine both read and change
 * that choice under g_choice_lock. UseRenderBackEnd switches freely, resetting the engine, while
 * RenderEngine adopts a back end only when none is chosen or no factory is installed, and refuses
 * any other.
 */
#include "render/backends/back_ends.h"

#include <array>
#include <mutex>
#include <string>

#include "foundation/log.h"
#include "render/device_factory.h"
#include "render/gl/gl_back_end.h"

namespace kv {

namespace {

std::mutex g_choice_lock;
const TRenderBackEnd* g_chosen = nullptr;

}  // namespace

std::span<const TRenderBackEnd* const> RenderBackEnds() {
    static const std::array<const TRenderBackEnd*, 2> table{&GLBackEnd(), &NullBackEnd()};
    return table;
}

const TRenderBackEnd* FindRenderBackEnd(std::string_view name) {
    for (const TRenderBackEnd* back_end : RenderBackEnds())
        if (name == back_end->name) return back_end;
    return nullptr;
}

bool UseRenderBackEnd(std::string_view name) {
    const TRenderBackEnd* back_end = FindRenderBackEnd(name);
    if (!back_end) return false;
    std::lock_guard<std::mutex> guard(g_choice_lock);
    // Asking again for the back end already installed keeps the current engine instead of
    // resetting it.
    if (g_chosen == back_end && HasEngineFactory()) return true;
    g_chosen = back_end;
    SetEngineFactory(back_end->create);
    Reset3DEngine();
    return true;
}

TRef<T3DEngine> RenderEngine(std::string_view name) {
    const TRenderBackEnd* back_end = FindRenderBackEnd(name);
    if (!back_end) {
        LogMessage("Render back end unknown: " + std::string(name));
        return {};
    }
    {
        std::lock_guard<std::mutex> guard(g_choice_lock);
        if (!g_chosen || !HasEngineFactory()) {
            g_chosen = back_end;
            SetEngineFactory(back_end->create);
            Reset3DEngine();
        } else if (g_chosen != back_end) {
            LogMessage("Render back end " + std::string(name) + " asked while " + g_chosen->name +
                       " is in use");
            return {};
        }
    }
    return TRef<T3DEngine>::Share(Get3DEngine());
}

}  // namespace kv
