#pragma once
// The mouse cursor over the windows of the application.

namespace kv {

enum class TCursorShape { Arrow, None, Hand, Wait, Cross, IBeam, SizeAll, No };

// Sets the shape of the cursor (None hides it). User-interface thread only.
void SetCursorShape(TCursorShape shape);
TCursorShape CursorShape();

}  // namespace kv
