// The plug-in's window as a host opens it: the built bundle loaded through the framework's VST3
// hosting, its view embedded in a real top-level window on the display.
#include "Host.h"
#include "Screenshot.h"
#include "../common/BackgroundAudio.h"
#include "../common/MessagePump.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <thread>

namespace
{
using testpump::pumpFor;
using testpump::pumpUntil;

// The host's window for the plug-in's view: the hosted editor on the desktop, as a top-level
// window of its own. Deletes the editor when it goes.
struct HostWindow
{
    explicit HostWindow (juce::AudioPluginInstance& instance)
        : editor (instance.createEditorIfNeeded())
    {
        if (editor == nullptr)
            return;
        editor->setTopLeftPosition (40, 40);
        editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        editor->setVisible (true);
    }

    ~HostWindow()
    {
        if (editor != nullptr)
            editor->removeFromDesktop();
    }

    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

juce::Rectangle<int> sizeOf (const juce::Component& c)
{
    return { c.getWidth(), c.getHeight() };
}

// How far a picture is from plain: the window's own content, not an empty black frame.
int distinctColours (const juce::Image& image)
{
    std::set<juce::uint32> seen;
    for (int y = 0; y < image.getHeight(); y += 3)
        for (int x = 0; x < image.getWidth(); x += 3)
            seen.insert (image.getPixelAt (x, y).getARGB());
    return static_cast<int> (seen.size());
}
} // namespace

TEST (HostEditor, OpensTheProductWindowAt1000x580AndFollowsTheHostsResizingWithinItsLimits)
{
    juce::String error;
    auto instance = createInstance (48000.0, 512, error);
    ASSERT_NE (instance, nullptr) << error;
    ASSERT_TRUE (instance->hasEditor());

    HostWindow window (*instance);
    ASSERT_NE (window.editor, nullptr);
    pumpFor (300);

    auto& editor = *window.editor;
    EXPECT_EQ (sizeOf (editor), juce::Rectangle<int> (1000, 580));
    EXPECT_TRUE (editor.isResizable()) << "the plug-in's view says it can be resized";

    // What the display shows is the product's chassis, not a blank frame or a generic list. A
    // busy machine may take a while to show the first paint.
    juce::Image shot;
    pumpUntil ([&]
    {
        shot = grabScreenArea (editor.getScreenBounds());
        return shot.isValid() && distinctColours (shot) > 200;
    }, 10000);
    ASSERT_TRUE (shot.isValid());
    EXPECT_GT (distinctColours (shot), 200);
    const auto folder = juce::File (ORVAN_PICTURES_DIR);
    folder.createDirectory();
    const auto file = folder.getChildFile ("host_window.png");
    file.deleteFile();
    {
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (shot, out));
    }

    struct Case { int w, h, expectedW, expectedH; };
    const Case cases[] {
        { 860, 520, 860, 520 },
        { 1700, 1000, 1700, 1000 },
        { 1288, 743, 1288, 743 },
        { 400, 300, 860, 520 },
        { 2500, 1400, 1700, 1000 },
        { 1000, 580, 1000, 580 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.w) + " x " + juce::String (c.h));

        // A host asks through the view's size constraint first, then sets the size.
        auto bounds = editor.getBounds().withSize (c.w, c.h);
        const juce::Rectangle<int> expected (c.expectedW, c.expectedH);
        editor.setBoundsConstrained (bounds);
        pumpFor (60);
        pumpUntil ([&] { return sizeOf (editor) == expected; }, 3000);
        EXPECT_EQ (sizeOf (editor), expected);

        // One that sets the size outright is answered by the view's own limits.
        editor.setSize (c.w, c.h);
        pumpFor (60);
        pumpUntil ([&] { return sizeOf (editor) == expected; }, 3000);
        EXPECT_EQ (sizeOf (editor), expected);
    }
}

TEST (HostEditor, OpensAndClosesTwentyTimesWhileAudioRuns)
{
    juce::String error;
    auto instance = createInstance (48000.0, 512, error);
    ASSERT_NE (instance, nullptr) << error;
    instance->setRateAndBufferSizeDetails (48000.0, 512);
    instance->prepareToPlay (48000.0, 512);

    // A 6.5 kHz tone that swells and fades, so the sibilance section keeps working.
    BackgroundAudio audio (*instance, 2, 512, [] (juce::int64 n)
    {
        const auto t = static_cast<float> (n) / 48000.0f;
        return 0.3f * std::sin (juce::MathConstants<float>::twoPi * 6500.0f * t) * std::abs (std::sin (t * 3.0f));
    }, std::chrono::milliseconds (2));

    for (int round = 0; round < 20; ++round)
    {
        HostWindow window (*instance);
        ASSERT_NE (window.editor, nullptr) << "round " << round;
        pumpFor (round % 4 == 0 ? 120 : 40);   // several timer ticks now and then
        EXPECT_EQ (sizeOf (*window.editor), juce::Rectangle<int> (1000, 580)) << "round " << round;
    }

    audio.stop();
    EXPECT_GT (audio.blocksProcessed(), 50);
    EXPECT_TRUE (audio.outputWasFinite());
    EXPECT_EQ (instance->getActiveEditor(), nullptr);
    instance->releaseResources();
}
