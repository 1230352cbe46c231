// Orvan's window embedded in a Linux host that is not built on the framework, the way DAWs embed
// it: the host gives the editor an X window of its own (its "socket"), serves the plug-in's file
// descriptors through its run loop, and has installed an X error handler that ends the process, as
// GTK does. Hosts destroy and hide their windows whenever they like, also while messages for the
// plug-in's window are still on their way, so the plug-in must never make a request whose error
// reaches that handler: in a DAW it takes down the session with the user's unsaved work.

#include "PlainHost.h"

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using namespace Steinberg;

namespace
{
// Every error that reached the host's handler, as GTK would have reported it before exiting.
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

// The window size the host gives the editor's socket.
constexpr unsigned socketWidth = 1000, socketHeight = 580;

// XEmbed's messages to an embedded client (the embedding protocol's numbering).
enum XEmbedMessage : long
{
    embeddedNotify = 0,
    windowActivate = 1,
    windowDeactivate = 2,
    focusIn = 4,
    focusOut = 5
};

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
// The host's frame around the editor: it offers the run loop and follows the editor's size.
class Frame final : public IPlugFrame
{
public:
    explicit Frame (plainhost::RunLoop& l) : loop (l) {}

    tresult PLUGIN_API resizeView (IPlugView* view, ViewRect* r) override
    {
        return view->onSize (r);
    }
    tresult PLUGIN_API queryInterface (const TUID queried, void** obj) override
    {
        if (FUnknownPrivate::iidEqual (queried, IPlugFrame::iid) || FUnknownPrivate::iidEqual (queried, FUnknown::iid))
        {
            *obj = this;
            return kResultOk;
        }
        if (FUnknownPrivate::iidEqual (queried, Linux::IRunLoop::iid))
        {
            *obj = &loop;
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

private:
    plainhost::RunLoop& loop;
};
#pragma GCC diagnostic pop

class X11Embedding : public ::testing::Test
{
protected:
    void SetUp() override
    {
        display = XOpenDisplay (nullptr);
        if (display == nullptr)
            GTEST_SKIP() << "no X display";
        previousHandler = XSetErrorHandler (hostErrorHandler);
        hostErrors.clear();

        // On a desktop the window manager has made these; a bare X server has not, and a request
        // that names one it lacks fails for reasons that have nothing to do with what is tested.
        for (const char* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
                                  "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN",
                                  "_NET_WM_STATE_FULLSCREEN", "_NET_WM_MOVERESIZE", "_NET_FRAME_EXTENTS", "_NET_WORKAREA",
                                  "_MOTIF_WM_HINTS", "_WIN_HINTS", "KWM_WIN_DECORATION", "_KDE_NET_WM_WINDOW_TYPE_OVERRIDE" })
            XInternAtom (display, name, False);
        XSync (display, False);

        // ORVAN_VST3_MODULE in the environment tries another build of the module (an older one).
        const char* other = std::getenv ("ORVAN_VST3_MODULE");
        module = std::make_unique<plainhost::Module> (other != nullptr ? other : ORVAN_VST3_MODULE, &context);
        ASSERT_NE (module->factory(), nullptr) << module->error();
        instance = std::make_unique<plainhost::Instance> (*module, &context);
        ASSERT_TRUE (instance->ok());
        // The plug-in's file descriptors come to the host's loop; serving them once makes the
        // host's thread the plug-in's message thread, as in a DAW.
        loop.pump (50ms);
        ASSERT_GT (loop.numEventHandlers(), 0u) << "the plug-in registered nothing with the host's run loop";
    }

    void TearDown() override
    {
        if (display == nullptr)
            return;
        closeView();
        instance.reset();
        module.reset();
        XSync (display, False);
        XSetErrorHandler (previousHandler);
        XCloseDisplay (display);
    }

    // A top-level window with the socket the editor goes into, both shown, in black or in the
    // colour given (a pixel value).
    void makeHostWindows (std::optional<unsigned long> background = {})
    {
        const int screen = DefaultScreen (display);
        const auto pixel = background.value_or (BlackPixel (display, screen));
        toplevel = XCreateSimpleWindow (display, RootWindow (display, screen), 0, 0, socketWidth, socketHeight, 0, 0, pixel);
        socket = XCreateSimpleWindow (display, toplevel, 0, 0, socketWidth, socketHeight, 0, 0, pixel);
        XMapWindow (display, socket);
        XMapWindow (display, toplevel);
        XSync (display, False);
    }

    void destroyHostWindows()
    {
        XDestroyWindow (display, toplevel);
        XSync (display, False);
        toplevel = socket = plugin = 0;
    }

    // A colour that appears nowhere in the editor's drawing, for what the host shows behind it.
    unsigned long magenta()
    {
        XColor colour {};
        colour.red = colour.blue = 0xffff;
        colour.flags = DoRed | DoGreen | DoBlue;
        XAllocColor (display, DefaultColormap (display, DefaultScreen (display)), &colour);
        return colour.pixel;
    }

    // The share of the editor's window that still shows the given pixel value.
    double shareShowing (unsigned long pixel)
    {
        XWindowAttributes attributes {};
        XGetWindowAttributes (display, plugin, &attributes);
        XImage* image = XGetImage (display, plugin, 0, 0, static_cast<unsigned> (attributes.width),
                                   static_cast<unsigned> (attributes.height), AllPlanes, ZPixmap);
        if (image == nullptr)
            return 1.0;
        long count = 0;
        for (int y = 0; y < attributes.height; ++y)
            for (int x = 0; x < attributes.width; ++x)
                count += XGetPixel (image, x, y) == pixel ? 1 : 0;
        XDestroyImage (image);
        return static_cast<double> (count) / (static_cast<double> (attributes.width) * attributes.height);
    }

    // A host window over part of the editor, then gone: the share of the editor's window that
    // still shows what the host put behind it once the editor has had time to draw again (which
    // takes an X event, the exposure, and the framework's message and timer to repaint).
    double shareLeftAfterCovering (unsigned long behind)
    {
        const Window cover = XCreateSimpleWindow (display, toplevel, 100, 100, 300, 200, 0, 0, behind);
        XMapRaised (display, cover);
        XSync (display, False);
        loop.pump (100ms);
        XUnmapWindow (display, cover);
        XSync (display, False);
        loop.pump (600ms);
        XDestroyWindow (display, cover);
        return shareShowing (behind);
    }

    // Opens the editor in the socket and waits until its window is on screen.
    void openView()
    {
        view = instance->controller->createView (Vst::ViewType::kEditor);
        ASSERT_NE (view, nullptr);
        ASSERT_EQ (view->isPlatformTypeSupported (kPlatformTypeX11EmbedWindowID), kResultTrue);
        view->setFrame (&frame);
        ASSERT_EQ (view->attached (reinterpret_cast<void*> (socket), kPlatformTypeX11EmbedWindowID), kResultOk);

        for (int i = 0; i < 100 && ! viewable (pluginWindow()); ++i)
            loop.pump (20ms);
        plugin = pluginWindow();
        ASSERT_NE (plugin, 0ul) << "the editor put no window into the socket";
        ASSERT_TRUE (viewable (plugin)) << "the editor's window never showed";
    }

    void closeView()
    {
        if (view == nullptr)
            return;
        view->removed();
        loop.pump (100ms);
        view->setFrame (nullptr);
        view->release();
        view = nullptr;
        loop.pump (100ms);
    }

    // The plug-in's window: the one child of the socket.
    Window pluginWindow()
    {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        Window found = 0;
        if (XQueryTree (display, socket, &root, &parent, &children, &count) != 0 && count > 0)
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

    void sendXEmbed (Window to, XEmbedMessage message, long detail = 0, long data1 = 0, long data2 = 0)
    {
        XEvent e {};
        e.xclient.type = ClientMessage;
        e.xclient.window = to;
        e.xclient.message_type = XInternAtom (display, "_XEMBED", False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = CurrentTime;
        e.xclient.data.l[1] = message;
        e.xclient.data.l[2] = detail;
        e.xclient.data.l[3] = data1;
        e.xclient.data.l[4] = data2;
        XSendEvent (display, to, False, NoEventMask, &e);
    }

    // The messages a host's socket sends its client when it embeds it and gives it the focus.
    void queueEmbeddingAndFocus()
    {
        sendXEmbed (plugin, embeddedNotify, 0, static_cast<long> (socket), 0);
        sendXEmbed (plugin, windowActivate);
        sendXEmbed (plugin, focusIn);
    }

    Display* display = nullptr;
    XErrorHandler previousHandler = nullptr;
    plainhost::RunLoop loop;
    plainhost::HostContext context { loop };
    Frame frame { loop };
    std::unique_ptr<plainhost::Module> module;
    std::unique_ptr<plainhost::Instance> instance;
    IPlugView* view = nullptr;
    Window toplevel = 0, socket = 0, plugin = 0;
};

// What hosts do to their windows while the plug-in's messages are still queued. Each case ends
// with the view closed as hosts close it, which is when the plug-in destroys its own window.
struct HostAction
{
    const char* name;
    const char* what;
    void (*act) (Display*, Window toplevel, Window socket);
};

void PrintTo (const HostAction& action, std::ostream* os)
{
    *os << action.what;
}

class X11HostActions : public X11Embedding,
                       public ::testing::WithParamInterface<HostAction>
{
};

const HostAction hostActions[] = {
    { "SocketDestroyed", "the socket holding the view destroyed", [] (Display* d, Window, Window socket) { XDestroyWindow (d, socket); } },
    { "HostWindowDestroyed", "the host's whole window destroyed", [] (Display* d, Window toplevel, Window) { XDestroyWindow (d, toplevel); } },
    { "FocusWindowDestroyed", "the focus on a host window that is then destroyed, focus falling back to the pointer root",
      [] (Display* d, Window toplevel, Window)
      {
          const int screen = DefaultScreen (d);
          const Window focus = XCreateSimpleWindow (d, toplevel, 0, 0, 10, 10, 0, 0, BlackPixel (d, screen));
          XMapWindow (d, focus);
          XSync (d, False);
          XSetInputFocus (d, focus, RevertToPointerRoot, CurrentTime);
          XDestroyWindow (d, focus);
      } },
    { "HostWindowHidden", "the host's window hidden, as a DAW does when its plug-in window is closed",
      [] (Display* d, Window toplevel, Window) { XUnmapWindow (d, toplevel); } },
};

TEST_P (X11HostActions, NoRequestOfThePluginReachesTheHostsErrorHandler)
{
    const auto& action = GetParam();
    makeHostWindows();
    ASSERT_NO_FATAL_FAILURE (openView());
    loop.pump (200ms);   // a few of the editor's ticks and paints
    ASSERT_TRUE (hostErrors.empty()) << "before anything happened:" << describe (hostErrors);

    queueEmbeddingAndFocus();
    action.act (display, toplevel, socket);
    XSync (display, False);
    loop.pump (300ms);   // the plug-in handles what was queued, and keeps ticking
    closeView();
    XSync (display, False);

    EXPECT_TRUE (hostErrors.empty()) << action.what << ": the host's error handler was called, which ends a GTK host:"
                                     << describe (hostErrors);

    // The plug-in goes on working: a new window opens in a new socket.
    hostErrors.clear();
    makeHostWindows();
    ASSERT_NO_FATAL_FAILURE (openView());
    loop.pump (100ms);
    closeView();
    XSync (display, False);
    EXPECT_TRUE (hostErrors.empty()) << "reopening:" << describe (hostErrors);
}

// A window the host hides (Ardour hides its plug-in windows on close) must cost the host's thread
// next to nothing: once it has settled, the plug-in wakes the host only for the editor's slow
// hidden tick (10 a second), not at the display's refresh rate for a window with nothing to draw,
// nor for the hover tips' watch on a mouse that cannot be over it.
TEST_F (X11Embedding, AHiddenWindowRarelyWakesTheHost)
{
    makeHostWindows();
    ASSERT_NO_FATAL_FAILURE (openView());
    loop.pump (500ms);
    XUnmapWindow (display, toplevel);
    XSync (display, False);
    loop.pump (4s);   // the editor sees it hidden; the last picture is let go after 3 s unused

    const auto before = loop.numCallbacks();
    loop.pump (2s);
    const auto wakeups = loop.numCallbacks() - before;
    std::printf ("a hidden window woke the host %zu times in 2 s\n", wakeups);
    EXPECT_LT (wakeups, 40u) << "a hidden window keeps the host's thread busy";
    EXPECT_GT (wakeups, 0u) << "the editor's own tick stopped: it would not see the window shown again";
    EXPECT_TRUE (hostErrors.empty()) << describe (hostErrors);
}

// A host that serves its run loop as DAWs do is woken by the plug-in's timer about once a second
// once it has shown that it keeps watching the descriptors (the plug-in polls them only for hosts
// that call each descriptor back once, and keeps its timer, idle, for hosts whose loop runs only
// while a plug-in timer is registered): with no editor open, when the X connection may stay quiet
// for good, and again after an editor has opened and registered everything anew.
TEST_F (X11Embedding, AHostThatServesItsRunLoopIsRarelyWokenByThePluginsTimer)
{
    const auto timerWakeupsOver2s = [this]
    {
        loop.pump (1000ms);   // the first callbacks show that the host watches the descriptors
        const auto before = loop.numTimerCallbacks();
        loop.pump (2000ms);
        return loop.numTimerCallbacks() - before;
    };
    EXPECT_LE (timerWakeupsOver2s(), 3u) << "with no editor open";

    makeHostWindows();
    ASSERT_NO_FATAL_FAILURE (openView());
    EXPECT_LE (timerWakeupsOver2s(), 3u) << "with the editor open";
}

INSTANTIATE_TEST_SUITE_P (Hosts, X11HostActions, ::testing::ValuesIn (hostActions),
                          [] (const ::testing::TestParamInfo<HostAction>& param) { return std::string (param.param.name); });

} // namespace

namespace
{
// What a host that asks about sizes is told, and a size a host imposes without asking.
TEST_F (X11Embedding, AHostThatAsksIsToldTheWindowsSizeLimits)
{
    makeHostWindows();
    ASSERT_NO_FATAL_FAILURE (openView());

    ViewRect opening {};
    ASSERT_EQ (view->getSize (&opening), kResultOk);
    EXPECT_EQ (opening.getWidth(), 1000);
    EXPECT_EQ (opening.getHeight(), 580);
    EXPECT_EQ (view->canResize(), kResultTrue);

    struct Case
    {
        int width, height, expectedWidth, expectedHeight;
    };
    const Case cases[] = {
        { 1200, 700, 1200, 700 },    // inside the limits: unchanged
        { 600, 300, 860, 520 },      // too small both ways
        { 1850, 1150, 1700, 1000 },  // too large both ways
        { 1850, 700, 1700, 700 },    // too wide only
        { 900, 1116, 900, 1000 },    // too high only
    };
    for (const auto& c : cases)
    {
        ViewRect r (0, 0, c.width, c.height);
        EXPECT_EQ (view->checkSizeConstraint (&r), kResultTrue);
        EXPECT_EQ (r.getWidth(), c.expectedWidth) << c.width << " x " << c.height;
        EXPECT_EQ (r.getHeight(), c.expectedHeight) << c.width << " x " << c.height;
    }

    // A host that imposes a size past the limits without asking (Ardour gives 1850 x 1116 when
    // its window is made that large): the editor takes it without an error.
    XResizeWindow (display, socket, 1850, 1116);
    ViewRect imposed (0, 0, 1850, 1116);
    view->onSize (&imposed);
    loop.pump (200ms);
    XSync (display, False);
    EXPECT_TRUE (hostErrors.empty()) << describe (hostErrors);
    XWindowAttributes attributes {};
    ASSERT_NE (XGetWindowAttributes (display, plugin, &attributes), 0);
    EXPECT_TRUE (viewable (plugin));
    std::printf ("an imposed 1850 x 1116 left the editor's window at %d x %d\n", attributes.width, attributes.height);
}
} // namespace

namespace
{
// A host whose run loop calls the plug-in back once for each descriptor it registers and then
// drops the watch (Audacity 3.7's Linux run loop does: its watch also fires on a writable socket,
// and its callback removes it). The editor then gets no X event, message or timer from the host
// after the first callbacks, and its window showed whatever was behind it.
class X11OneCallbackHost : public X11Embedding
{
protected:
    X11OneCallbackHost() { loop.watch = plainhost::RunLoop::Watch::oneCallbackOnly; }
};

TEST_F (X11OneCallbackHost, TheWindowPaintsAndRepaintsWhatIsUncovered)
{
    const auto behind = magenta();
    makeHostWindows (behind);
    ASSERT_NO_FATAL_FAILURE (openView());
    loop.pump (600ms);
    EXPECT_LT (shareShowing (behind), 0.01) << "the editor's window shows what the host put behind it: it never painted";

    EXPECT_LT (shareLeftAfterCovering (behind), 0.01) << "the part of the editor a host window uncovered was not drawn again";
    EXPECT_TRUE (hostErrors.empty()) << describe (hostErrors);
}

// A host whose run loop watches no descriptor: it calls them all back at each tick of one timer of
// its own, which runs while it has an editor open and stops as soon as the last timer a plug-in
// registered is unregistered, editor open or not (Qtractor 1.5.4). It makes a new window for the
// editor at each open, and destroys it with the view at each close. A plug-in that unregisters its
// last timer while its editor is open stops the host's loop: nothing drew the editor again, so it
// stayed as it was a few ticks after the open (often still blank) and kept whatever a window left
// on it.
class X11TimerDrivenHost : public X11Embedding
{
protected:
    X11TimerDrivenHost() { loop.watch = plainhost::RunLoop::Watch::onHostTimerTicks; }
};

TEST_F (X11TimerDrivenHost, EveryOpenPaintsAndRepaintsWhatIsUncovered)
{
    const auto behind = magenta();
    constexpr int opens = 6;
    int blank = 0, stale = 0;
    for (int n = 1; n <= opens; ++n)
    {
        makeHostWindows (behind);
        loop.startHostTimer();
        ASSERT_NO_FATAL_FAILURE (openView()) << "open " << n;
        loop.pump (600ms);
        if (shareShowing (behind) >= 0.01)
        {
            ++blank;
            ADD_FAILURE() << "open " << n << ": the editor's window shows what the host put behind it";
        }
        else if (shareLeftAfterCovering (behind) >= 0.01)
        {
            ++stale;
            ADD_FAILURE() << "open " << n << ": the part of the editor a host window uncovered was not drawn again";
        }
        closeView();
        destroyHostWindows();
        loop.stopHostTimer();
    }
    std::printf ("of %d opens, %d never painted and %d did not repaint what was uncovered\n", opens, blank, stale);
    EXPECT_TRUE (hostErrors.empty()) << describe (hostErrors);
}
} // namespace

namespace
{
// A host that takes the keyboard focus back to its own window whenever its window is clicked,
// before the plug-in sees the click (Ardour's plug-in window does): the editor then loses the
// focus and gets it back on every click. A user types into one value box, then another, in the
// same opening: every value typed must be taken.
class X11FocusTakingHost : public X11Embedding
{
protected:
    Vst::ParamID idOf (const std::string& title)
    {
        auto* c = instance->controller;
        for (int32 i = 0; i < c->getParameterCount(); ++i)
        {
            Vst::ParameterInfo info {};
            if (c->getParameterInfo (i, info) != kResultOk)
                continue;
            std::string name;
            for (const auto ch : info.title)
            {
                if (ch == 0)
                    break;
                name += static_cast<char> (ch);
            }
            if (name == title)
                return info.id;
        }
        return Vst::kNoParamId;
    }

    double plainValue (const std::string& title)
    {
        const auto id = idOf (title);
        return instance->controller->normalizedParamToPlain (id, instance->controller->getParamNormalized (id));
    }

    // The host's focus taken, then a click at a point of the editor's window, as the X server
    // delivers a user's click.
    void clickAsTheHostLetsThrough (int x, int y)
    {
        XSetInputFocus (display, toplevel, RevertToParent, CurrentTime);
        Window child = 0;
        int rootX = 0, rootY = 0;
        XTranslateCoordinates (display, plugin, DefaultRootWindow (display), x, y, &rootX, &rootY, &child);
        XTestFakeMotionEvent (display, DefaultScreen (display), rootX, rootY, CurrentTime);
        XTestFakeButtonEvent (display, Button1, True, CurrentTime);
        XTestFakeButtonEvent (display, Button1, False, CurrentTime);
        XSync (display, False);
        loop.pump (300ms);
    }

    // Keys typed, then Return: the X server sends them to the window with the focus.
    void type (const std::string& text)
    {
        std::vector<KeySym> keys;
        for (const char ch : text)
            keys.push_back (ch == '-' ? XK_minus : ch == '.' ? XK_period : static_cast<KeySym> (XK_0 + (ch - '0')));
        keys.push_back (XK_Return);
        for (const auto key : keys)
        {
            XTestFakeKeyEvent (display, XKeysymToKeycode (display, key), True, CurrentTime);
            XTestFakeKeyEvent (display, XKeysymToKeycode (display, key), False, CurrentTime);
            XSync (display, False);
            loop.pump (30ms);
        }
        loop.pump (300ms);
    }
};

TEST_F (X11FocusTakingHost, EveryValueTypedInOneOpeningIsTaken)
{
    makeHostWindows();
    ASSERT_NO_FATAL_FAILURE (openView());
    loop.pump (300ms);

    struct Box
    {
        const char* parameter;
        int x, y;              // the centre of its value box in the window at its opening size
        const char* typed;
        double expected;
    };
    const Box boxes[] = {
        { "Pops Amount", 670, 508, "20", 20.0 },
        { "Output", 929, 515, "-6", -6.0 },
        { "Sibilance Threshold", 524, 292, "-40", -40.0 },
    };
    for (const auto& box : boxes)
    {
        clickAsTheHostLetsThrough (box.x, box.y);
        type (box.typed);
        EXPECT_NEAR (plainValue (box.parameter), box.expected, 1e-3) << box.parameter << ": \"" << box.typed << "\" typed into its box";
    }
    EXPECT_TRUE (hostErrors.empty()) << describe (hostErrors);
}
} // namespace
