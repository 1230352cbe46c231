#include "XErrorGuard.h"

#include <juce_core/juce_core.h>

#if JUCE_LINUX || JUCE_BSD
 #include <dlfcn.h>

namespace
{
// Xlib's handler signature, int (Display*, XErrorEvent*), without pulling in its headers.
int ignoreError (void*, void*)
{
    return 0;
}
} // namespace

void ignoreXErrors()
{
    // The same library the framework loads for its windows.
    if (void* x11 = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_GLOBAL))
    {
        using Handler = int (*) (void*, void*);
        using SetHandler = Handler (*) (Handler);
        if (auto set = reinterpret_cast<SetHandler> (dlsym (x11, "XSetErrorHandler")))
            set (ignoreError);
    }
}
#else
void ignoreXErrors() {}
#endif
