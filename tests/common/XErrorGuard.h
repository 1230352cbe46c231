#pragma once

// A test program that is not a framework application opens windows without the error handler a
// real application installs, so Xlib's default handler would end the process on a harmless
// error (a BadAtom from a window manager property that a bare X server does not know). This
// installs a handler that ignores X errors. It does nothing where there is no X11.
void ignoreXErrors();
