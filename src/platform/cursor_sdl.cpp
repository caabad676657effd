/*
 * Keeps the requested cursor shape and shows it through SDL system cursors, which are created on
 * first use and cached one per shape in an array indexed by the enum value. SetCursorShape records
 * the shape even before SDL video is initialised, so CursorShape always reports the last request.
 * None hides the cursor instead of switching it. sdl::FreeCursors restores the default cursor,
 * frees the cache and resets the shape to Arrow.
 */
#include <SDL.h>

#include "platform/cursor.h"
#include "platform/sdl_internal.h"

namespace kv {

namespace {

// The array size relies on No being the last enumerator of TCursorShape.
constexpr int kShapes = static_cast<int>(TCursorShape::No) + 1;
SDL_Cursor* g_cursors[kShapes] = {};
TCursorShape g_shape = TCursorShape::Arrow;

SDL_SystemCursor SystemCursorOf(TCursorShape shape) {
    switch (shape) {
        case TCursorShape::Hand:
            return SDL_SYSTEM_CURSOR_HAND;
        case TCursorShape::Wait:
            return SDL_SYSTEM_CURSOR_WAIT;
        case TCursorShape::Cross:
            return SDL_SYSTEM_CURSOR_CROSSHAIR;
        case TCursorShape::IBeam:
            return SDL_SYSTEM_CURSOR_IBEAM;
        case TCursorShape::SizeAll:
            return SDL_SYSTEM_CURSOR_SIZEALL;
        case TCursorShape::No:
            return SDL_SYSTEM_CURSOR_NO;
        // Arrow and None land here; None never reaches this function because SetCursorShape
        // returns before the lookup.
        default:
            return SDL_SYSTEM_CURSOR_ARROW;
    }
}

}  // namespace

void SetCursorShape(TCursorShape shape) {
    g_shape = shape;
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return;
    if (shape == TCursorShape::None) {
        SDL_ShowCursor(SDL_DISABLE);
        return;
    }
    SDL_Cursor*& cursor = g_cursors[static_cast<int>(shape)];
    // A failed creation leaves the slot null, so the next request for that shape tries again.
    if (!cursor) cursor = SDL_CreateSystemCursor(SystemCursorOf(shape));
    // A shape the system lacks leaves the one before it.
    if (cursor) SDL_SetCursor(cursor);
    SDL_ShowCursor(SDL_ENABLE);
}

TCursorShape CursorShape() {
    return g_shape;
}

namespace sdl {

void FreeCursors() {
    // The default cursor goes on first, so none of the cursors freed below is still the active
    // one.
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_SetCursor(SDL_GetDefaultCursor());
    for (SDL_Cursor*& cursor : g_cursors) {
        if (cursor) SDL_FreeCursor(cursor);
        cursor = nullptr;
    }
    g_shape = TCursorShape::Arrow;
}

}  // namespace sdl

}  // namespace kv
