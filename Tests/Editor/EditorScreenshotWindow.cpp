// The size of a native window as the X server has it, for the screenshot test. Kept apart from
// the framework's headers, whose names clash with the X library's; the library is loaded at run
// time, as the framework loads it.
#include <X11/Xlib.h>
#include <dlfcn.h>

namespace EditorTest
{
namespace
{
int ignoreError (Display*, XErrorEvent*) { return 0; }
} // namespace

bool installXErrorHandler()
{
    // A plug-in host installs its own handler for X errors; without a window manager, asking for
    // a window's state draws one, and Xlib's default handler would end the test program.
    auto* library = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);

    if (library == nullptr)
        return false;

    using SetHandler = XErrorHandler (*) (XErrorHandler);
    auto set = reinterpret_cast<SetHandler> (dlsym (library, "XSetErrorHandler"));

    if (set != nullptr)
        set (ignoreError);

    return set != nullptr;   // the library stays loaded: the handler lives in this program
}

bool nativeWindowSize (unsigned long window, int& width, int& height)
{
    auto* library = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);

    if (library == nullptr)
        return false;

    using OpenDisplay = Display* (*) (const char*);
    using GetAttributes = int (*) (Display*, Window, XWindowAttributes*);
    using CloseDisplay = int (*) (Display*);
    auto open = reinterpret_cast<OpenDisplay> (dlsym (library, "XOpenDisplay"));
    auto get = reinterpret_cast<GetAttributes> (dlsym (library, "XGetWindowAttributes"));
    auto close = reinterpret_cast<CloseDisplay> (dlsym (library, "XCloseDisplay"));
    bool found = false;

    if (open != nullptr && get != nullptr && close != nullptr)
    {
        if (auto* display = open (nullptr))
        {
            XWindowAttributes attributes {};

            if (get (display, (Window) window, &attributes) != 0)
            {
                width = attributes.width;
                height = attributes.height;
                found = true;
            }

            close (display);
        }
    }

    dlclose (library);
    return found;
}
} // namespace EditorTest
