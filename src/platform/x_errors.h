#pragma once
// Errors of the X server that concern a window already gone. SDL wakes its waiting loop by
// sending an event to the window that was last found active over a second connection; when
// that window (a dialog that just closed) is destroyed on the main connection first, the
// server answers BadWindow, and Xlib's default handler would end the program. Such errors
// are ignored; every other error goes on to the handler installed before (SDL's).
//
// The answer may be read only when SDL closes that second connection at the end, after it
// put back the handler it found when its video started: so the guard goes in twice, once
// before SDL's video starts (it is then the handler SDL puts back) and once after.

namespace kv {

// Once, before SDL's video starts (whatever driver it then picks).
void InstallXErrorGuardBeforeVideo();
// Once, after SDL's X11 video is up; does nothing on other video drivers.
void InstallXErrorGuard();

}  // namespace kv
