// A mend for Debian's Audacity 3.2.4, loaded with LD_PRELOAD by audacity.sh --suil-mend: that
// build sets SUIL_MODULE_DIR to an empty string at start (its PKGLIBDIR is empty), so suil looks
// for its toolkit wrappers at "/libsuil_x11_in_gtk3.so" and no X11 plug-in window can be embedded;
// Audacity then shows its own slider panel instead. This leaves that one variable unset, so that
// suil uses the folder it was built with.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdlib.h>
#include <string.h>

int setenv (const char* name, const char* value, int overwrite)
{
    static int (*real) (const char*, const char*, int);
    if (real == NULL)
        real = (int (*) (const char*, const char*, int)) dlsym (RTLD_NEXT, "setenv");
    if (name != NULL && strcmp (name, "SUIL_MODULE_DIR") == 0 && (value == NULL || value[0] == '\0'))
        return 0;
    return real (name, value, overwrite);
}
