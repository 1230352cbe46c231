// A host that hides the plug-in's window instead of closing it (it unmaps its own window around
// ours): nothing is drawn while the window is off screen, the history keeps being taken from the
// processor, and the window is drawn whole, with the newest history, the moment it shows again.
#include "EditorTestSupport.h"

#include <HistoryFrame.h>

#include <X11/Xlib.h>

using edtest::EditorFixture;
using edtest::runBlocks;

namespace
{
// The host's side: its own connection and the window it gives the editor.
struct HostWindow
{
    HostWindow()
    {
        display = XOpenDisplay (nullptr);
        if (display == nullptr)
            return;
        const int screen = DefaultScreen (display);
        window = XCreateSimpleWindow (display, RootWindow (display, screen), 0, 0, VantorOrvanEditor::defaultWidth,
                                      VantorOrvanEditor::defaultHeight, 0, 0, BlackPixel (display, screen));
        show (true);
    }
    ~HostWindow()
    {
        if (display == nullptr)
            return;
        XDestroyWindow (display, window);
        XCloseDisplay (display);
    }
    void show (bool shouldShow)
    {
        if (shouldShow)
            XMapWindow (display, window);
        else
            XUnmapWindow (display, window);
        XSync (display, False);
    }
    Display* display = nullptr;
    Window window = 0;
};
} // namespace

TEST_F (EditorFixture, NothingIsDrawnWhileTheHostHidesTheWindowAndItShowsCurrentAgain)
{
    HostWindow host;
    if (host.display == nullptr)
        GTEST_SKIP() << "no X display";

    editor->setVisible (true);
    editor->addToDesktop (0, reinterpret_cast<void*> (host.window));
    ASSERT_TRUE (testpump::pumpUntil ([this] { return editor->isOnScreen(); }, 3000)) << "the window never showed";
    runBlocks (*processor, 10);
    EXPECT_TRUE (editor->refresh()) << "a shown window draws what each tick brings";
    EXPECT_EQ (editor->getTickPeriodMs(), VantorOrvanEditor::timerPeriodMs);

    host.show (false);
    ASSERT_TRUE (testpump::pumpUntil ([this] { return ! editor->isOnScreen(); }, 3000))
        << "the window still counts as on screen inside a hidden host window";
    EXPECT_TRUE (editor->isShowing()) << "to the component itself the window looks shown: only its native window knows";

    runBlocks (*processor, 300, 10);
    for (int tick = 0; tick < 3; ++tick)
        EXPECT_FALSE (editor->refresh()) << "a hidden window asked for painting";
    EXPECT_EQ (editor->getTickPeriodMs(), VantorOrvanEditor::hiddenTimerPeriodMs) << "a hidden window ticks less often";
    EXPECT_FALSE (editor->getTooltips().isWatchingMouse()) << "the hover tips watch the mouse of a hidden window";

    // The history went on being taken: the queue is empty and the view ends with the newest frame.
    std::array<HistoryFrame, VantorOrvanProcessor::historyPullLimit> left;
    EXPECT_EQ (processor->pullHistory (left.data()), 0);
    const auto reference = edtest::makeProcessor();
    runBlocks (*reference, 310);
    HistoryFrame newest;
    for (int n; (n = reference->pullHistory (left.data())) > 0;)
        newest = left[static_cast<size_t> (n - 1)];
    const auto& view = editor->getHistoryView();
    EXPECT_EQ (view.getCount(), 310);
    EXPECT_EQ (view.levelAt (0, view.getCount() - 1), newest.essLevelDb);
    EXPECT_EQ (view.reductionAt (1, view.getCount() - 1), newest.popReductionDb);

    host.show (true);
    ASSERT_TRUE (testpump::pumpUntil ([this] { return editor->isOnScreen(); }, 3000));
    EXPECT_TRUE (editor->refresh()) << "the window shown again is drawn at once";
    EXPECT_EQ (editor->getTickPeriodMs(), VantorOrvanEditor::timerPeriodMs);
    EXPECT_TRUE (editor->getTooltips().isWatchingMouse()) << "the hover tips stay off on a window shown again";

    editor->removeFromDesktop();
}
