// What each tick paints again: the screen a window builds up tick by tick from the areas it asks
// to be painted must equal the whole window painted afresh, pixel for pixel, while the history
// moves, the meters swing, a threshold turns, a section goes off and the bypass is switched; and
// the areas must leave alone whatever did not change.
#include "EditorTestSupport.h"
#include "../common/RecordingPeer.h"

#include <ParamIDs.h>

using edtest::runBlocks;
using edtest::setPlain;

namespace
{
constexpr int framesPerTick = 12;   // 33 ms at 48 kHz, one frame per 128 samples

// The pixels in which two pictures of the same size differ, outside `ignored`; the first few
// are described in `where`.
int differingPixels (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> ignored, std::string& where)
{
    const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly), db (b, juce::Image::BitmapData::readOnly);
    int differing = 0;
    juce::RectangleList<int> spots;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            if (ignored.contains (x, y))
                continue;
            const auto pa = da.getPixelColour (x, y), pb = db.getPixelColour (x, y);
            if (pa.getARGB() == pb.getARGB())
                continue;
            spots.add ({ x, y, 1, 1 });
            if (++differing <= 5)
                where += " (" + std::to_string (x) + "," + std::to_string (y) + ") " + pa.toDisplayString (true).toStdString()
                       + " vs " + pb.toDisplayString (true).toStdString();
        }
    if (differing > 0)
    {
        spots.consolidate();
        where += " in " + spots.getBounds().toString().toStdString();
        for (int i = 0; i < std::min (spots.getNumRectangles(), 30); ++i)
            where += " | " + spots.getRectangle (i).toString().toStdString();
    }
    return differing;
}

struct Ticking
{
    Ticking (int width, int height)
    {
        editor->setSize (width, height);
        window = std::make_unique<testpeer::RecordingWindow> (*editor);
        bypass = edtest::findByTitle (*editor, "Bypass");
    }

    // One tick after `frames` more frames of the test signal; returns what it asked to paint.
    juce::RectangleList<int> tick (int frames = framesPerTick)
    {
        runBlocks (*processor, frames, block);
        block += frames;
        editor->refresh();
        return window->paintPending();
    }

    juce::Image freshPicture()
    {
        juce::Image image (juce::Image::ARGB, window->getWidth(), window->getHeight(), true, juce::SoftwareImageType());
        juce::Graphics g (image);
        window->paintEntireComponent (g, true);
        return image;
    }

    // The pulsing dot of the status light, in the window: its brightness follows the clock at the
    // moment it is painted, so two paints at different moments differ there, and only there.
    juce::Rectangle<int> pulsingDot() const
    {
        if (bypass == nullptr || static_cast<juce::Button*> (bypass)->getToggleState())
            return {};
        return VantorLookAndFeel::statusLightDot (bypass->getLocalBounds().toFloat()).getSmallestIntegerContainer().expanded (1)
               + bypass->getPosition();
    }

    edtest::EditorFixture::ForgetLanguage forgetLanguage;
    std::unique_ptr<VantorOrvanProcessor> processor = edtest::makeProcessor();
    std::unique_ptr<VantorOrvanEditor> editor = std::make_unique<VantorOrvanEditor> (*processor);
    std::unique_ptr<testpeer::RecordingWindow> window;
    juce::Component* bypass = nullptr;
    int block = 0;
};
} // namespace

// The renderer itself: a shape painted strip by strip, as a window paints only what changed,
// must give the pixels it gives painted whole, wherever a strip's edge cuts it.
TEST (Repaint, AShapePaintedInStripsIsTheShapePaintedWhole)
{
    const auto paintShapes = [] (juce::Graphics& g)
    {
        g.setColour (juce::Colour (0xff0d0f18u));
        g.fillRoundedRectangle (4.0f, 4.0f, 100.0f, 60.0f, 4.0f);
        juce::Path arc;
        arc.addCentredArc (60.0f, 50.0f, 30.0f, 30.0f, 0.0f, -1.5f, 1.5f, true);
        g.setColour (juce::Colour (0xff9aa8ffu));
        g.strokePath (arc, juce::PathStrokeType (5.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    };
    const auto blank = [] { return juce::Image (juce::Image::ARGB, 120, 80, true, juce::SoftwareImageType()); };

    auto whole = blank();
    {
        juce::Graphics g (whole);
        paintShapes (g);
    }
    auto strips = blank();
    for (int x = 0; x < 120; x += 7)
    {
        juce::LowLevelGraphicsSoftwareRenderer context (strips, {}, juce::RectangleList<int> ({ x, 0, 7, 80 }));
        juce::Graphics g (context);
        paintShapes (g);
    }
    std::string where;
    EXPECT_EQ (differingPixels (strips, whole, {}, where), 0) << where;
}

TEST (Repaint, TheScreenBuiltTickByTickIsTheWholeWindowPaintedAfresh)
{
    for (const auto& [width, height] : { std::pair { 1000, 580 }, { 1700, 1000 } })
    {
        SCOPED_TRACE (std::to_string (width) + " x " + std::to_string (height));
        Ticking t (width, height);
        ASSERT_NE (t.bypass, nullptr);

        // A full history first, then ticks with the events of a session in between.
        t.tick (1000);
        for (int i = 0; i < 48; ++i)
        {
            SCOPED_TRACE ("tick " + std::to_string (i));
            if (i == 6)  setPlain (*t.processor, ParamIDs::essThresh, -41.3f);
            if (i == 10) setPlain (*t.processor, ParamIDs::popOn, 0.0f);
            if (i == 14) setPlain (*t.processor, ParamIDs::outputTrim, -18.0f);
            if (i == 18) setPlain (*t.processor, ParamIDs::bypass, 1.0f);
            if (i == 24) setPlain (*t.processor, ParamIDs::popThresh, -70.0f);
            if (i == 28) { t.editor->getTooltips().langSwitch.triggerClick(); edtest::deliverPending(); }
            if (i == 34) setPlain (*t.processor, ParamIDs::popOn, 1.0f);
            if (i == 38) setPlain (*t.processor, ParamIDs::bypass, 0.0f);

            // Some ticks bring no frame (the host's audio stopped), some a burst.
            t.tick (i % 9 == 5 ? 0 : (i % 13 == 7 ? 300 : framesPerTick));

            std::string where;
            const auto fresh = t.freshPicture();
            ASSERT_EQ (differingPixels (t.window->screen, fresh, t.pulsingDot(), where), 0) << where;
        }
    }
}

TEST (Repaint, ATickPaintsOnlyWhatMoved)
{
    Ticking t (1000, 580);
    t.tick (1000);
    auto& e = *t.editor;

    // Nothing that stood still is painted: not the knobs, the pills, the labels, the fader, the
    // header's art and title, the footer or the plots' scale labels and titles.
    juce::Array<juce::Component*> still;
    for (int s = 0; s < 2; ++s)
    {
        auto& section = e.getSection (s);
        for (auto* knob : { &section.frequencyKnob, &section.thresholdKnob, &section.amountKnob })
            still.addArray (juce::Array<juce::Component*> { &knob->slider, &knob->caption });
        still.addArray (juce::Array<juce::Component*> { &section.onButton, &section.wideButton, &section.listenButton, &e.getTitle (s) });
    }
    still.add (&e.getTooltips().langSwitch);
    still.add (edtest::findByTitle (e, "Output trim"));

    const auto view = e.getHistoryView().getBounds();
    const auto plots = OrvanView::plotsOf (static_cast<float> (view.getWidth()), static_cast<float> (view.getHeight()));
    juce::RectangleList<int> stillAreas;
    for (auto* c : still)
        stillAreas.add (c->getBounds());
    stillAreas.add (e.getHeaderContentBounds());
    stillAreas.add ({ 0, e.getHeight() - 16, e.getWidth(), 16 });   // the footer's text
    for (const auto& plot : plots)
    {
        const auto data = OrvanView::dataAreaOf (plot) + view.getPosition();
        const auto p = plot.getSmallestIntegerContainer() + view.getPosition();
        stillAreas.add (p.withRight (data.getX()));             // the scale labels, the threshold's marker
        stillAreas.add (p.withBottom (data.getY()));            // the title
    }

    for (int i = 0; i < 20; ++i)
    {
        SCOPED_TRACE ("tick " + std::to_string (i));
        const auto painted = t.tick();
        ASSERT_FALSE (painted.isEmpty()) << "frames came: the trace moved";
        for (const auto& area : stillAreas)
            EXPECT_FALSE (painted.intersects (area)) << area.toString() << " painted; the tick painted " << painted.getBounds().toString();

        // Both plots' data are painted, and together with the rest far less than the window.
        for (const auto& plot : plots)
            EXPECT_TRUE (painted.containsRectangle (OrvanView::dataAreaOf (plot) + view.getPosition()));
        int pixels = 0;
        for (const auto& r : painted)
            pixels += r.getWidth() * r.getHeight();
        EXPECT_LT (pixels, e.getWidth() * e.getHeight() / 4);
    }
}

TEST (Repaint, AWindowWithNothingMovingPaintsNothing)
{
    Ticking t (1000, 580);
    t.tick (1000);

    // Bypassed, the light is steady; with no frames the traces and the meters stand still.
    setPlain (*t.processor, ParamIDs::bypass, 1.0f);
    t.tick (0);
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE (t.tick (0).isEmpty()) << "tick " << i;

    // Not bypassed, only the light's dot pulses: every tick paints it and nothing else.
    setPlain (*t.processor, ParamIDs::bypass, 0.0f);
    t.tick (0);
    for (int i = 0; i < 5; ++i)
    {
        const auto painted = t.tick (0);
        EXPECT_EQ (painted.getBounds(), t.pulsingDot()) << "tick " << i;
    }

    // A new threshold paints that section's trace, not the other's.
    setPlain (*t.processor, ParamIDs::bypass, 1.0f);
    t.tick (0);
    setPlain (*t.processor, ParamIDs::popThresh, -12.0f);
    const auto view = t.editor->getHistoryView().getBounds();
    const auto plots = OrvanView::plotsOf (static_cast<float> (view.getWidth()), static_cast<float> (view.getHeight()));
    const auto painted = t.tick (0);
    EXPECT_TRUE (painted.containsRectangle (OrvanView::traceAreaOf (plots[1]) + view.getPosition()));
    EXPECT_FALSE (painted.intersects (OrvanView::traceAreaOf (plots[0]) + view.getPosition()));
}

TEST (Repaint, TheMetersPaintOnlyWhereTheirValueChanged)
{
    VantorLadderMeter ladder;
    ladder.setBounds (0, 0, 16, 434);   // segments 26 high
    testpeer::RecordingWindow window (ladder);

    struct Case { float from, to; int lowSegment, highSegment; };   // lit counts change between
    const Case cases[] { { -100.0f, -100.0f, 0, 0 }, { -100.0f, -45.0f, 0, 1 }, { -45.0f, -1.5f, 1, 16 },
                         { -1.5f, -1.6f, 15, 16 }, { -1.6f, -1.55f, 15, 15 }, { -30.0f, -100.0f, 0, 6 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.from) + " -> " + std::to_string (c.to));
        ladder.levelDb = c.from;
        window.peer().pending.clear();
        ladder.showLevel (c.to);
        const auto painted = window.paintPending();
        if (c.lowSegment == c.highSegment)
            EXPECT_TRUE (painted.isEmpty());
        else
            EXPECT_EQ (painted.getBounds(), juce::Rectangle<int> (0, 434 - 26 - (c.highSegment - 1) * 27, 16,
                                                                  (c.highSegment - c.lowSegment) * 27 - 1));
    }

    // The needle: a level that moves it paints where it was and where it goes, a level past the
    // end of the scale that leaves it pinned paints nothing.
    VantorVuArc arc;
    arc.setBounds (0, 0, 92, 34);
    testpeer::RecordingWindow arcWindow (arc);
    arc.levelDb = 10.0f;
    arcWindow.peer().pending.clear();
    arc.showLevel (20.0f);
    EXPECT_TRUE (arcWindow.paintPending().isEmpty());
    arc.showLevel (-100.0f);
    const auto painted = arcWindow.paintPending().getBounds();
    EXPECT_TRUE (painted.contains (arc.needleArea (VantorVuArc::needleAngle (10.0f))));
    EXPECT_TRUE (painted.contains (arc.needleArea (VantorVuArc::needleAngle (-100.0f))));
    EXPECT_LT (painted.getHeight(), 34);
}
