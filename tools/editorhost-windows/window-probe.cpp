// Tells the driver where the VST3 SDK's editor host has its window under Wine, in the display's
// own pixels (the probe is aware of each monitor's scale, as the editor host is):
//
//   window-probe.exe
//       client W H X Y     the client area (the plug-in's view) and its top left on the screen
//       corner X Y         a point of the frame's bottom right corner (the resizing grip)
//       close X Y          a point of the caption's close box
//       dpi D              the window's dots per inch (96 at 100 %)
//
// Exit status 1 while there is no such window or it is not visible yet. The frame's parts are
// found by asking the window itself (WM_NCHITTEST), so neither the frame's look nor the scale
// need be known here.

#include <windows.h>

#include <cstdio>

namespace
{
LRESULT hitTest (HWND window, LONG x, LONG y)
{
    DWORD_PTR result = HTNOWHERE;
    SendMessageTimeoutW (window, WM_NCHITTEST, 0, MAKELPARAM (x, y), SMTO_ABORTIFHUNG, 2000, &result);
    return static_cast<LRESULT> (result);
}
} // namespace

int main()
{
    SetProcessDpiAwarenessContext (DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);

    // The class name the SDK's editor host registers for its windows.
    HWND window = FindWindowW (L"VSTSDK WindowClass", nullptr);
    if (window == nullptr || ! IsWindowVisible (window))
        return 1;

    RECT client {}, frame {};
    GetClientRect (window, &client);
    GetWindowRect (window, &frame);
    POINT origin {};
    ClientToScreen (window, &origin);
    std::printf ("client %ld %ld %ld %ld\n", client.right, client.bottom, origin.x, origin.y);

    // The grip: along the diagonal in from the frame's bottom right pixel.
    for (LONG d = 0; d < 24; ++d)
        if (hitTest (window, frame.right - 1 - d, frame.bottom - 1 - d) == HTBOTTOMRIGHT)
        {
            std::printf ("corner %ld %ld\n", frame.right - 1 - d, frame.bottom - 1 - d);
            break;
        }

    // The close box: the middle of the run of its pixels along the caption's middle row.
    const LONG row = (frame.top + origin.y) / 2;
    LONG first = -1, last = -1;
    for (LONG x = frame.right - 1; x > frame.left && x > frame.right - 200; --x)
    {
        const bool inside = hitTest (window, x, row) == HTCLOSE;
        if (inside && last < 0)
            last = x;
        if (inside)
            first = x;
        else if (last >= 0)
            break;
    }
    if (first >= 0)
        std::printf ("close %ld %ld\n", (first + last) / 2, row);

    std::printf ("dpi %u\n", GetDpiForWindow (window));
    return 0;
}
