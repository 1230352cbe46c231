// Where the window puts everything: the rectangles at the opening size, every control inside its
// panel at the sizes a user drags to, and sizes outside the limits clamped.
#include "EditorTestSupport.h"

#include <ParamIDs.h>

using edtest::EditorFixture;
using edtest::findByTitle;
using edtest::findLabel;

namespace
{
using Rect = juce::Rectangle<int>;

// One named rectangle check; the name is printed when the actual bounds differ from the expected
// ones.
struct Item
{
    const char* name;
    Rect expected;
    Rect actual;
};

// Expected rectangles of one section panel at the opening size. The second section is passed dx =
// 264, its 256-pixel width plus the 8-pixel gap, so its panel starts at 602.
std::vector<Item> sectionItems (SectionControls& s, int dx)
{
    const auto captionOf = [] (const KnobGroup& k) { return k.caption.getBounds(); };
    return {
        { "section", Rect (338 + dx, 80, 256, 474), s.bounds },
        { "frequency knob", Rect (350 + dx, 169, 114, 132), s.frequencyKnob.slider.getBounds() },
        { "threshold knob", Rect (468 + dx, 169, 114, 132), s.thresholdKnob.slider.getBounds() },
        { "amount knob", Rect (350 + dx, 385, 114, 132), s.amountKnob.slider.getBounds() },
        { "frequency caption", Rect (350 + dx, 151, 114, 18), captionOf (s.frequencyKnob) },
        { "threshold caption", Rect (468 + dx, 151, 114, 18), captionOf (s.thresholdKnob) },
        { "amount caption", Rect (350 + dx, 367, 114, 18), captionOf (s.amountKnob) },
        { "ON", Rect (472 + dx, 348, 106, 34), s.onButton.getBounds() },
        { "WIDE", Rect (472 + dx, 390, 106, 34), s.wideButton.getBounds() },
        { "LISTEN", Rect (472 + dx, 432, 106, 34), s.listenButton.getBounds() },
    };
}

// Every child control of the window, with the panel it must stay inside.
std::vector<std::pair<juce::Component*, Rect>> controlsAndPanels (VantorOrvanEditor& e)
{
    // Title and label lookups can return null; the caller asserts each control is non-null before
    // it checks the bounds.
    std::vector<std::pair<juce::Component*, Rect>> all;
    for (int s = 0; s < 2; ++s)
    {
        auto& sc = e.getSection (s);
        for (auto* k : { &sc.frequencyKnob, &sc.thresholdKnob, &sc.amountKnob })
        {
            all.emplace_back (&k->slider, sc.bounds);
            all.emplace_back (&k->caption, sc.bounds);
        }
        for (juce::Component* b : { &sc.onButton, &sc.wideButton, &sc.listenButton })
            all.emplace_back (b, sc.bounds);
        all.emplace_back (&e.getTitle (s), sc.bounds);
    }
    // The history view must stay inside the view panel, and the output controls must stay inside
    // the output column or the header.
    all.emplace_back (&e.getHistoryView(), e.getViewAreaBounds());
    all.emplace_back (findByTitle (e, "Output trim"), e.getOutputColumnBounds());
    all.emplace_back (findByTitle (e, "Output level"), e.getOutputColumnBounds());
    all.emplace_back (findLabel (e, "[ OUTPUT ]"), e.getOutputColumnBounds());
    all.emplace_back (findByTitle (e, "Output level arc"), e.getHeaderBounds());
    all.emplace_back (findByTitle (e, "Bypass"), e.getHeaderBounds());
    return all;
}
} // namespace

TEST_F (EditorFixture, OpensAt1000x580WithTheTableRectangles)
{
    auto& e = *editor;
    ASSERT_EQ (e.getWidth(), 1000);
    ASSERT_EQ (e.getHeight(), 580);

    std::vector<Item> items {
        { "header panel", Rect (22, 18, 956, 54), e.getHeaderBounds() },
        { "header content", Rect (32, 26, 720, 38), e.getHeaderContentBounds() },
        { "arc meter", Rect (764, 28, 92, 34), findByTitle (e, "Output level arc")->getBounds() },
        { "bypass switch", Rect (858, 26, 110, 38), findByTitle (e, "Bypass")->getBounds() },
        { "history view panel", Rect (22, 80, 308, 474), e.getViewAreaBounds() },
        { "history view", Rect (30, 88, 292, 458), e.getHistoryView().getBounds() },
        { "sibilance title", Rect (352, 88, 228, 22), e.getTitle (0).getBounds() },
        { "pops title", Rect (616, 88, 228, 22), e.getTitle (1).getBounds() },
        { "output column", Rect (866, 80, 112, 474), e.getOutputColumnBounds() },
        { "ladder meter", Rect (876, 90, 16, 434), findByTitle (e, "Output level")->getBounds() },
        { "output fader", Rect (892, 90, 76, 434), findByTitle (e, "Output trim")->getBounds() },
        { "[ OUTPUT ]", Rect (876, 524, 92, 20), findLabel (e, "[ OUTPUT ]")->getBounds() },
        { "language switch", Rect (470, 560, 60, 17), e.getTooltips().langSwitch.getBounds() },
    };
    // Section 0 is checked unshifted and section 1 shifted by 264, with the same names, so a
    // failure message shows the rectangle but not which section it came from.
    for (const auto& item : sectionItems (e.getSection (0), 0))
        items.push_back ({ item.name, item.expected, item.actual });
    for (const auto& item : sectionItems (e.getSection (1), 264))
        items.push_back ({ item.name, item.expected, item.actual });

    for (const auto& item : items)
        EXPECT_EQ (item.actual, item.expected) << item.name;

    // Knob value boxes take the slider's width; the fader's stays as the constructor set it.
    const auto& knob = e.getSection (0).frequencyKnob.slider;
    // 114 equals the knob slider's own width.
    EXPECT_EQ (knob.getTextBoxWidth(), 114);
    EXPECT_EQ (knob.getTextBoxHeight(), 16);
    EXPECT_EQ (knob.getTextBoxPosition(), juce::Slider::TextBoxBelow);
    EXPECT_TRUE (knob.isTextBoxEditable());
}

TEST_F (EditorFixture, EveryControlStaysInsideItsPanelAtEverySize)
{
    // A sectionsColumn of 0 means that size is only checked against the 62 % rule below; viewPanel
    // is the expected width of the history view panel.
    struct Size { int w, h, sectionsColumn, viewPanel; };
    const Size sizes[] {
        { 860, 520, 520, 168 },
        { 1000, 580, 520, 308 },
        { 1288, 743, 0, 0 },    // between the limits: column 62 % of what is left
        { 1700, 1000, 760, 768 },
    };

    for (const auto& size : sizes)
    {
        SCOPED_TRACE (juce::String (size.w) + " x " + juce::String (size.h));
        editor->setSize (size.w, size.h);

        const auto& sib = editor->getSection (0).bounds;
        const auto& pops = editor->getSection (1).bounds;
        // The column runs from the left edge of the sibilance panel to the right edge of the pops
        // panel, so it includes the 8-pixel gap.
        const int column = pops.getRight() - sib.getX();
        EXPECT_GE (column, 520);
        EXPECT_LE (column, 760);
        EXPECT_EQ (pops.getX() - sib.getRight(), 8);
        if (size.sectionsColumn != 0)
        {
            EXPECT_EQ (column, size.sectionsColumn);
            EXPECT_EQ (editor->getViewAreaBounds().getWidth(), size.viewPanel);
        }
        else
        {
            // 44 is the two 22-pixel outer margins, and 120 is the 112-pixel output column plus
            // its gap. At 1288, 1124 * 62 / 100 = 696. At 1000 the same rule gives 518, which
            // rises to the minimum 520; at 1700 it gives 952, which falls to the maximum 760.
            const int available = size.w - 44 - 120;
            EXPECT_EQ (column, available * 62 / 100);
        }

        // The view panel's expected width is what remains after the column and an 8-pixel gap:
        // 1000 - 164 - 520 - 8 = 308.
        for (const auto& [control, panel] : controlsAndPanels (*editor))
        {
            ASSERT_NE (control, nullptr);
            EXPECT_FALSE (control->getBounds().isEmpty()) << control->getTitle();
            EXPECT_TRUE (panel.contains (control->getBounds()))
                << control->getTitle() << " " << control->getBounds().toString() << " outside " << panel.toString();
        }

        // Panels do not overlap each other, and the header content leaves room for the meter.
        EXPECT_LE (editor->getViewAreaBounds().getRight() + 8, sib.getX());
        EXPECT_LE (pops.getRight() + 8, editor->getOutputColumnBounds().getX());
        // The header content must end strictly left of the arc meter, so the two never touch.
        EXPECT_LT (editor->getHeaderContentBounds().getRight(), findByTitle (*editor, "Output level arc")->getX());
    }
}

TEST_F (EditorFixture, SizesOutsideTheLimitsAreClamped)
{
    auto* constrainer = editor->getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    EXPECT_EQ (constrainer->getMinimumWidth(), 860);
    EXPECT_EQ (constrainer->getMinimumHeight(), 520);
    EXPECT_EQ (constrainer->getMaximumWidth(), 1700);
    EXPECT_EQ (constrainer->getMaximumHeight(), 1000);
    // With no fixed aspect ratio, width and height are clamped independently of each other.
    EXPECT_EQ (constrainer->getFixedAspectRatio(), 0.0);
    EXPECT_TRUE (editor->isResizable());

    struct Case { int w, h, expectedW, expectedH; };
    // Each dimension is clamped on its own: 500 x 900 gives 860 x 900 because only the width was
    // under the limit.
    const Case cases[] {
        { 400, 300, 860, 520 },
        { 2400, 1600, 1700, 1000 },
        { 500, 900, 860, 900 },
        { 1200, 2000, 1200, 1000 },
    };
    for (const auto& c : cases)
    {
        // setBoundsConstrained passes the requested size through the constrainer checked above.
        editor->setBoundsConstrained ({ 0, 0, c.w, c.h });
        EXPECT_EQ (editor->getWidth(), c.expectedW) << c.w << " x " << c.h;
        EXPECT_EQ (editor->getHeight(), c.expectedH) << c.w << " x " << c.h;
    }
}

TEST_F (EditorFixture, ControlsAreBoundToTheirParameters)
{
    using edtest::setPlain;
    setPlain (*processor, ParamIDs::essThresh, -41.0f);
    setPlain (*processor, ParamIDs::popFreq, 150.0f);
    setPlain (*processor, ParamIDs::outputTrim, -6.0f);
    setPlain (*processor, ParamIDs::popWide, 1.0f);
    setPlain (*processor, ParamIDs::bypass, 1.0f);
    edtest::pumpFor (20);   // attachments follow host changes asynchronously off the message thread

    // Each control must show the plain value that was set from the host side, within a small
    // tolerance.
    EXPECT_NEAR (editor->getSection (0).thresholdKnob.slider.getValue(), -41.0, 1e-3);
    EXPECT_NEAR (editor->getSection (1).frequencyKnob.slider.getValue(), 150.0, 1e-2);
    EXPECT_NEAR (dynamic_cast<juce::Slider*> (findByTitle (*editor, "Output trim"))->getValue(), -6.0, 1e-3);
    EXPECT_TRUE (editor->getSection (1).wideButton.getToggleState());
    EXPECT_FALSE (editor->getSection (0).wideButton.getToggleState());
    EXPECT_TRUE (dynamic_cast<juce::Button*> (findByTitle (*editor, "Bypass"))->getToggleState());

    // And the other way: a click on a pill moves its parameter.
    auto& listen = editor->getSection (0).listenButton;
    // JUCE delivers triggerClick through the message loop, so the pump below is what lets the
    // click reach the parameter.
    listen.triggerClick();
    edtest::pumpFor (20);
    // The raw value is the plain parameter value; a toggle above 0.5 counts as on.
    EXPECT_GT (processor->apvts.getRawParameterValue (ParamIDs::essListen)->load(), 0.5f);

    const auto& k = editor->getSection (0).frequencyKnob;
    EXPECT_EQ (k.caption.getText(), "FREQ");
    // The two sections use different captions for the same knob: the sibilance section shows FREQ
    // and the pops section shows CUTOFF.
    EXPECT_EQ (editor->getSection (1).frequencyKnob.caption.getText(), "CUTOFF");
    EXPECT_EQ (k.slider.getTextValueSuffix(), " Hz");
    EXPECT_EQ (editor->getSection (1).amountKnob.slider.getTextValueSuffix(), " dB");
    EXPECT_EQ (editor->getSection (1).thresholdKnob.caption.getText(), "THRESHOLD");
    EXPECT_EQ (editor->getSection (1).amountKnob.caption.getText(), "AMOUNT");
    EXPECT_EQ (k.slider.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
}
