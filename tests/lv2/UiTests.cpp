// Orvan's window in an LV2 host of our own, opened the way a host without a UI library does
// it: the window's binary found through lilv, its descriptor from lv2ui_descriptor, put
// into an X window of the host's (Xlib, its own connection), reaching the plug-in through
// instance access and run on the host's idle calls. The host has installed an X error handler
// that ends the process, as GTK does, so no request of the window's may ever reach it, in
// whatever order the host tears its windows down.
#include "Lv2Host.h"

#include <lv2/instance-access/instance-access.h>
#include <lv2/ui/ui.h>

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <dlfcn.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace
{
using namespace lv2host;

std::vector<std::string> hostErrors;

int hostErrorHandler (Display*, XErrorEvent* e)
{
    char text[160];
    std::snprintf (text, sizeof text, "X error %d, request %d.%d, resource 0x%lx", e->error_code, e->request_code,
                   e->minor_code, e->resourceid);
    hostErrors.emplace_back (text);
    return 0;
}

std::string describe (const std::vector<std::string>& errors)
{
    std::string s;
    for (const auto& e : errors)
        s += "\n  " + e;
    return s;
}

struct Written
{
    std::uint32_t port;
    float value;
};

class UiHost : public ::testing::Test
{
protected:
    void SetUp() override
    {
        display = XOpenDisplay (nullptr);
        if (display == nullptr)
            GTEST_SKIP() << "no X display";
        // The window reads its settings from the user's folders: here, an empty home of its own.
        if (const char* current = std::getenv ("HOME"))
            previousHome = current;
        setenv ("HOME", home.folder().c_str(), 1);
        previousHandler = XSetErrorHandler (hostErrorHandler);
        hostErrors.clear();
        // A desktop's window manager has made these; a bare X server has not, and a request
        // naming one it lacks fails for reasons that have nothing to do with the window.
        for (const char* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_STATE",
                                  "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN", "_NET_FRAME_EXTENTS",
                                  "_MOTIF_WM_HINTS", "_XEMBED", "_XEMBED_INFO" })
            XInternAtom (display, name, False);
        XSync (display, False);

        instance = std::make_unique<Instance> (world, pluginUri, 48000);
        ASSERT_TRUE (instance->ok());

        // The window's binary, as lilv names it.
        LilvUIs* uis = lilv_plugin_get_uis (instance->plugin());
        ASSERT_EQ (lilv_uis_size (uis), 1u);
        const LilvUI* ui = lilv_uis_get (uis, lilv_uis_begin (uis));
        char* binary = lilv_file_uri_parse (lilv_node_as_uri (lilv_ui_get_binary_uri (ui)), nullptr);
        char* bundle = lilv_file_uri_parse (lilv_node_as_uri (lilv_ui_get_bundle_uri (ui)), nullptr);
        bundlePath = bundle;
        library = dlopen (binary, RTLD_NOW | RTLD_LOCAL);
        lilv_free (binary);
        lilv_free (bundle);
        lilv_uis_free (uis);
        ASSERT_NE (library, nullptr) << dlerror();

        const auto entry = reinterpret_cast<LV2UI_DescriptorFunction> (dlsym (library, "lv2ui_descriptor"));
        ASSERT_NE (entry, nullptr) << "no lv2ui_descriptor";
        for (std::uint32_t i = 0; const auto* d = entry (i); ++i)
            if (std::strcmp (d->URI, uiUri) == 0)
                descriptor = d;
        ASSERT_NE (descriptor, nullptr) << "the binary does not offer " << uiUri;
    }

    void TearDown() override
    {
        if (display == nullptr)
            return;
        closeUi();
        if (hostWindow != 0)
            XDestroyWindow (display, hostWindow);
        XSync (display, False);
        instance.reset();
        if (library != nullptr)
            dlclose (library);
        XSetErrorHandler (previousHandler);
        XCloseDisplay (display);
        setenv ("HOME", previousHome.c_str(), 1);
    }

    // The host's window, in a colour the window never paints, shown.
    void makeHostWindow()
    {
        XColor magenta {};
        magenta.red = magenta.blue = 0xffff;
        magenta.flags = DoRed | DoGreen | DoBlue;
        XAllocColor (display, DefaultColormap (display, DefaultScreen (display)), &magenta);
        behind = magenta.pixel;
        hostWindow = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 800, 500, 0, 0, behind);
        XMapWindow (display, hostWindow);
        XSync (display, False);
    }

    void openUi()
    {
        instanceAccess = { LV2_INSTANCE_ACCESS_URI, lilv_instance_get_handle (instance->get()) };
        parent = { LV2_UI__parent, reinterpret_cast<void*> (hostWindow) };
        idleFeature = { LV2_UI__idleInterface, nullptr };
        resize.handle = this;
        resize.ui_resize = [] (LV2UI_Feature_Handle h, int width, int height)
        {
            auto& self = *static_cast<UiHost*> (h);
            self.sizesAsked.emplace_back (width, height);
            // The host's window follows, as a host's container does.
            if (self.hostWindow != 0 && width > 0 && height > 0)
                XResizeWindow (self.display, self.hostWindow, static_cast<unsigned> (width), static_cast<unsigned> (height));
            return 0;
        };
        resizeFeature = { LV2_UI__resize, &resize };
        const LV2_Feature* features[] { &instanceAccess, &parent, &idleFeature, &resizeFeature, &instance->urids().mapFeature,
                                        &instance->urids().unmapFeature, nullptr };

        const auto write = [] (LV2UI_Controller controller, std::uint32_t port, std::uint32_t size, std::uint32_t format, const void* buffer)
        {
            auto& self = *static_cast<UiHost*> (controller);
            ASSERT_EQ (format, 0u) << "a control port's value is a float";
            ASSERT_EQ (size, sizeof (float));
            float value = 0;
            std::memcpy (&value, buffer, sizeof value);
            self.written.push_back ({ port, value });
        };
        widget = nullptr;
        handle = descriptor->instantiate (descriptor, pluginUri, bundlePath.c_str(), write, this, &widget, features);
        ASSERT_NE (handle, nullptr) << "the window was not made";
        idle = static_cast<const LV2UI_Idle_Interface*> (descriptor->extension_data (LV2_UI__idleInterface));
        ASSERT_NE (idle, nullptr) << "no idle interface";
        XSync (display, False);
    }

    void closeUi()
    {
        if (handle == nullptr)
            return;
        descriptor->cleanup (handle);
        handle = nullptr;
        XSync (display, False);
    }

    // The host's idle calls, about 60 a second, for this long.
    void pump (std::chrono::milliseconds duration)
    {
        const auto end = std::chrono::steady_clock::now() + duration;
        while (std::chrono::steady_clock::now() < end)
        {
            if (handle != nullptr)
                idle->idle (handle);
            XSync (display, False);
            std::this_thread::sleep_for (16ms);
        }
    }

    Window child()
    {
        Window root = 0, parentWindow = 0, *children = nullptr;
        unsigned count = 0;
        Window found = 0;
        if (XQueryTree (display, hostWindow, &root, &parentWindow, &children, &count) != 0 && count == 1)
            found = children[0];
        if (children != nullptr)
            XFree (children);
        return found;
    }

    bool viewable (Window w)
    {
        XWindowAttributes attributes {};
        return w != 0 && XGetWindowAttributes (display, w, &attributes) != 0 && attributes.map_state == IsViewable;
    }

    // How many colours the window shows, and the share of it still in the host's colour.
    std::pair<std::size_t, double> picture (Window w)
    {
        XWindowAttributes attributes {};
        XGetWindowAttributes (display, w, &attributes);
        XImage* image = XGetImage (display, w, 0, 0, static_cast<unsigned> (attributes.width), static_cast<unsigned> (attributes.height),
                                   AllPlanes, ZPixmap);
        if (image == nullptr)
            return { 0, 1.0 };
        std::set<unsigned long> colours;
        long showingBehind = 0;
        for (int y = 0; y < attributes.height; ++y)
            for (int x = 0; x < attributes.width; ++x)
            {
                const auto p = XGetPixel (image, x, y);
                colours.insert (p);
                showingBehind += p == behind ? 1 : 0;
            }
        XDestroyImage (image);
        return { colours.size(), static_cast<double> (showingBehind) / (static_cast<double> (attributes.width) * attributes.height) };
    }

    // A click of the left button at (x, y) in the window, as the X server delivers it.
    void click (Window w, int x, int y)
    {
        for (const int type : { MotionNotify, ButtonPress, ButtonRelease })
        {
            XEvent e {};
            e.xbutton.type = type;
            e.xbutton.display = display;
            e.xbutton.window = w;
            e.xbutton.root = DefaultRootWindow (display);
            e.xbutton.x = e.xbutton.x_root = x;
            e.xbutton.y = e.xbutton.y_root = y;
            e.xbutton.same_screen = True;
            e.xbutton.button = type == MotionNotify ? 0 : Button1;
            e.xbutton.state = type == ButtonRelease ? Button1Mask : 0;
            e.xbutton.time = CurrentTime;
            const long mask = type == MotionNotify ? PointerMotionMask : type == ButtonPress ? ButtonPressMask : ButtonReleaseMask;
            XSendEvent (display, w, True, mask, &e);
            XSync (display, False);
            pump (100ms);
        }
    }

    std::map<std::string, float> savedValues() { return valuesInBlob (instance->save().value); }

    bool wrote (std::uint32_t port, float value) const
    {
        for (const auto& w : written)
            if (w.port == port && w.value == value)
                return true;
        return false;
    }

    const char* pluginUri = stereoUri;
    TemporaryFolder home;
    std::string previousHome;
    Display* display = nullptr;
    XErrorHandler previousHandler = nullptr;
    World world;
    std::unique_ptr<Instance> instance;
    void* library = nullptr;
    std::string bundlePath;
    const LV2UI_Descriptor* descriptor = nullptr;
    LV2UI_Handle handle = nullptr;
    LV2UI_Widget widget = nullptr;
    const LV2UI_Idle_Interface* idle = nullptr;
    LV2_Feature instanceAccess {}, parent {}, idleFeature {}, resizeFeature {};
    LV2UI_Resize resize {};
    std::vector<std::pair<int, int>> sizesAsked;
    std::vector<Written> written;
    Window hostWindow = 0;
    unsigned long behind = 0;
};

TEST_F (UiHost, TheWindowOpensInTheHostsPaintsAndTalksToThePlugin)
{
    makeHostWindow();
    ASSERT_NO_FATAL_FAILURE (openUi());
    pump (1000ms);

    ASSERT_FALSE (sizesAsked.empty()) << "the window never asked for its size";
    EXPECT_EQ (sizesAsked.back(), std::make_pair (1000, 580));
    const Window window = child();
    ASSERT_NE (window, 0ul) << "no window of the plug-in's inside the host's";
    EXPECT_EQ (reinterpret_cast<Window> (widget), window) << "the widget handed back is not the window put in the host's";
    EXPECT_TRUE (viewable (window));
    // Its size limits, for hosts that bound the size of the window they hold it in.
    XSizeHints hints {};
    long supplied = 0;
    ASSERT_NE (XGetWMNormalHints (display, window, &hints, &supplied), 0) << "the window gives no size hints";
    ASSERT_EQ (hints.flags & (PMinSize | PMaxSize), PMinSize | PMaxSize);
    EXPECT_EQ (std::make_pair (hints.min_width, hints.min_height), std::make_pair (860, 520));
    EXPECT_EQ (std::make_pair (hints.max_width, hints.max_height), std::make_pair (1700, 1000));
    const auto [colours, showingBehind] = picture (window);
    EXPECT_GT (colours, 16u) << "the window is all one colour: it never painted";
    EXPECT_LT (showingBehind, 0.01) << "the window shows what the host put behind it";

    // A port's value from the host reaches the plug-in, and is not written back to the host.
    const float threshold = -47.5f;
    descriptor->port_event (handle, 2, sizeof threshold, 0, &threshold);
    pump (100ms);
    EXPECT_FLOAT_EQ (savedValues()["essThresh"], threshold);
    for (const auto& w : written)
        EXPECT_NE (w.port, 2u) << "the host's own value was echoed back to it";
    // A value that is no number, a port that is not a parameter's, an event of another format:
    // none changes anything.
    const float nan = std::numeric_limits<float>::quiet_NaN(), one = 1.0f;
    descriptor->port_event (handle, 2, sizeof nan, 0, &nan);
    descriptor->port_event (handle, enabledPort, sizeof one, 0, &one);
    descriptor->port_event (handle, 3, sizeof one, 12345, &one);
    EXPECT_FLOAT_EQ (savedValues()["essThresh"], threshold);
    EXPECT_FLOAT_EQ (savedValues()["essAmount"], 10.0f);

    // Changes made on the window's side go to the host, in plain units: a preset restored on
    // the host's GUI thread, then a click on the window's bypass switch.
    written.clear();
    auto donor = std::make_unique<Instance> (world, stereoUri, 48000);
    donor->port ("essAmount") = 20.0f;
    donor->port ("popFreq") = 200.0f;
    Audio silence;
    silence.rate = 48000;
    silence.channels.assign (2, std::vector<float> (64));
    donor->process (silence, 64);
    ASSERT_EQ (instance->restore (donor->save().value), LV2_STATE_SUCCESS);
    pump (100ms);
    EXPECT_TRUE (wrote (3, 20.0f)) << "essAmount from the restored state was not written to the host";
    EXPECT_TRUE (wrote (7, 200.0f)) << "popFreq from the restored state was not written to the host";

    written.clear();
    click (window, 913, 45);   // the bypass switch, at the header's right end
    EXPECT_TRUE (wrote (13, 1.0f)) << "a click on the bypass switch was not written to the host";
    EXPECT_FLOAT_EQ (savedValues()["bypass"], 1.0f);

    // The host's handler is still the process's, and never heard of the window.
    EXPECT_EQ (XSetErrorHandler (hostErrorHandler), hostErrorHandler) << "the window replaced the host's X error handler";
    closeUi();
    XDestroyWindow (display, hostWindow);
    hostWindow = 0;
    XSync (display, False);
    EXPECT_TRUE (hostErrors.empty()) << describe (hostErrors);
}

// The mono plug-in's window, in a host that tears its windows down in the hostile order.
class MonoUiHost : public UiHost
{
protected:
    MonoUiHost() { pluginUri = monoUri; }
};

TEST_F (MonoUiHost, TheHostsWindowDestroyedBeforeTheWindowsCleanupRaisesNoError)
{
    makeHostWindow();
    ASSERT_NO_FATAL_FAILURE (openUi());
    pump (300ms);
    ASSERT_TRUE (hostErrors.empty()) << "before anything happened:" << describe (hostErrors);

    // The host tears its window down first (ours goes with it), keeps idling a little, and
    // only then tells the window to clean up.
    XDestroyWindow (display, hostWindow);
    hostWindow = 0;
    XSync (display, False);
    pump (300ms);
    closeUi();
    pump (100ms);
    EXPECT_TRUE (hostErrors.empty()) << "the host's error handler was called, which ends a GTK host:" << describe (hostErrors);

    // The plug-in goes on working: a new window opens in a new host window.
    hostErrors.clear();
    makeHostWindow();
    ASSERT_NO_FATAL_FAILURE (openUi());
    pump (300ms);
    EXPECT_TRUE (viewable (child()));
    closeUi();
    EXPECT_TRUE (hostErrors.empty()) << "reopening:" << describe (hostErrors);
}
// A host that lacks what the window needs, or asks it for another plug-in, gets no window, and
// nothing else happens.
TEST_F (UiHost, WithoutWhatItNeedsTheWindowIsRefused)
{
    makeHostWindow();
    const auto write = [] (LV2UI_Controller, std::uint32_t, std::uint32_t, std::uint32_t, const void*) {};
    const LV2_Feature access { LV2_INSTANCE_ACCESS_URI, lilv_instance_get_handle (instance->get()) };
    const LV2_Feature parentFeature { LV2_UI__parent, reinterpret_cast<void*> (hostWindow) };
    const LV2_Feature idleOnly { LV2_UI__idleInterface, nullptr };
    const LV2_Feature* noAccess[] { &parentFeature, &idleOnly, nullptr };
    const LV2_Feature* noParent[] { &access, &idleOnly, nullptr };
    const LV2_Feature* everything[] { &access, &parentFeature, &idleOnly, nullptr };
    struct Case
    {
        const char* what;
        const char* plugin;
        const LV2_Feature* const* features;
    };
    const Case cases[] { { "no instance access", stereoUri, noAccess },
                         { "no parent window", stereoUri, noParent },
                         { "another plug-in", "urn:orvan:test:another", everything } };
    for (const auto& c : cases)
    {
        LV2UI_Widget w = nullptr;
        EXPECT_EQ (descriptor->instantiate (descriptor, c.plugin, bundlePath.c_str(), write, this, &w, c.features), nullptr) << c.what;
    }
    XSync (display, False);
    EXPECT_EQ (child(), 0ul) << "a refused window left a window in the host's";
    EXPECT_TRUE (hostErrors.empty()) << describe (hostErrors);
}
} // namespace
