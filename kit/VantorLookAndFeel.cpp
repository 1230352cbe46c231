/*
 * Draws the framework's standard controls in the kit's dark style, from the fixed palette and the
 * process-wide accents. The constructor writes those accents, loads the embedded faces, picks the
 * face for sansFont and sets the framework colour IDs. The drawing overrides read the palette and
 * accents each time they paint, so a later change to the accents shows on the next repaint. Every
 * font is made through makeFont, where a null face means the framework's default face.
 * getTooltipBounds and drawTooltip both lay the tip out through layoutTooltip, so the box that is
 * measured holds the text that is drawn.
 */
#include "VantorLookAndFeel.h"

#include <OrvanBinaryData.h>

#include <algorithm>
#include <cmath>

juce::Typeface::Ptr createEmbeddedTypeface (const void* data, std::size_t size)
{
    // Rejects absent or empty data before it reaches the framework, so callers get a null face
    // rather than a failed parse.
    if (data == nullptr || size == 0)
        return {};

    return juce::Typeface::createSystemTypefaceFor (data, size);
}

namespace
{
juce::Typeface::Ptr embeddedTypeface (const char* data, int size)
{
    // A negative size from the binary-data table is clamped to 0, which createEmbeddedTypeface
    // turns into a null face.
    return createEmbeddedTypeface (data, static_cast<std::size_t> (std::max (size, 0)));
}

// The point at an angle (radians, clockwise from twelve o'clock) and a radius about a centre.
juce::Point<float> pointOnCircle (float cx, float cy, float radius, float angle)
{
    // Screen y grows downward, so subtracting the cosine puts angle 0 at the top and makes angles
    // grow clockwise: with radius 10, angle 0 gives (cx, cy - 10) and angle π/2 gives (cx + 10,
    // cy).
    return { cx + radius * std::sin (angle), cy - radius * std::cos (angle) };
}
} // namespace

VantorLookAndFeel::VantorLookAndFeel (const AccentColours& accents)
{
    // The accents are written first, because the popup-menu highlight set below reads
    // vantor::accentDeep.
    vantor::accent = accents.accent;
    vantor::accentDeep = accents.accentDeep;
    vantor::accentMid = accents.accentMid;

    // Missing font data leaves these faces null, and fonts built from them fall back to the
    // default face.
    regularTypeface = embeddedTypeface (BinaryData::ChakraPetchRegular_ttf, BinaryData::ChakraPetchRegular_ttfSize);
    boldTypeface = embeddedTypeface (BinaryData::ChakraPetchBold_ttf, BinaryData::ChakraPetchBold_ttfSize);
    monoTypeface = embeddedTypeface (BinaryData::VT323Regular_ttf, BinaryData::VT323Regular_ttfSize);
    // The default face is tested for the glyphs sansFont needs. If the embedded regular face is
    // also null, the result is null either way and sansFont draws in the default face.
    sansTypeface = chooseSansFace (juce::Font (juce::FontOptions()).getTypefacePtr(), regularTypeface);

    setColour (juce::ResizableWindow::backgroundColourId, palette::background);
    setColour (juce::Label::textColourId, palette::text);
    setColour (juce::ComboBox::backgroundColourId, palette::panel);
    setColour (juce::ComboBox::textColourId, palette::text);
    setColour (juce::ComboBox::outlineColourId, palette::textDim);
    setColour (juce::PopupMenu::backgroundColourId, palette::panel);
    setColour (juce::PopupMenu::textColourId, palette::text);
    // This copies the accent value at construction, so a later write to vantor::accentDeep does
    // not reach the menu highlight. Only the paint-time reads in the draw routines follow it.
    setColour (juce::PopupMenu::highlightedBackgroundColourId, vantor::accentDeep);
    setColour (juce::Slider::textBoxTextColourId, palette::text);
    setColour (juce::Slider::textBoxBackgroundColourId, palette::panel);
    setColour (juce::Slider::textBoxOutlineColourId, palette::textDim);
    setColour (juce::TextButton::textColourOffId, palette::text);
    // A button in its on state gets the dark background colour as its text, to contrast with the
    // lit fill.
    setColour (juce::TextButton::textColourOnId, palette::background);
}

// The typefaces go in reverse order of declaration: sans, mono, bold, regular.
VantorLookAndFeel::~VantorLookAndFeel() = default;

juce::Font VantorLookAndFeel::monoFont (float height) const
{
    return makeFont (monoTypeface, height);
}

juce::Font VantorLookAndFeel::sansFont (float height) const
{
    return makeFont (sansTypeface, height);
}

juce::Typeface::Ptr VantorLookAndFeel::chooseSansFace (const juce::Typeface::Ptr& systemDefault,
                                                       const juce::Typeface::Ptr& embedded)
{
    // With no default face at all, the embedded face is used, even if that is itself null.
    if (systemDefault == nullptr)
        return embedded;

    // The minus sign, the digits and the unaccented Latin letters. A single missing glyph makes
    // the whole default face unusable for sansFont.
    const juce::String needed ("-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    for (const auto c : needed)
        if (! systemDefault->getNominalGlyphForCodepoint (c).has_value())
            return embedded;

    // Null asks makeFont for the framework's default options, so the system face is used without
    // being held here.
    return nullptr;
}

juce::Font sansFontFor (const juce::Component& component, float height)
{
    // The cast works only when the component resolves to this look-and-feel. Under any other one,
    // the default face at the same height is returned instead.
    if (auto* lnf = dynamic_cast<VantorLookAndFeel*> (&component.getLookAndFeel()))
        return lnf->sansFont (height);

    return VantorLookAndFeel::makeFont (nullptr, height);
}

juce::Font VantorLookAndFeel::makeFont (const juce::Typeface::Ptr& face, float height)
{
    // Options built from the typeface take its name and style with it; setting a typeface on
    // options that already name a style is a misuse the framework asserts on.
    const auto options = face != nullptr ? juce::FontOptions (face) : juce::FontOptions();
    return juce::Font (options.withHeight (height));
}

//==============================================================================
void VantorLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                              bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    // The backgroundColour argument is ignored: the fill always comes from the palette or the
    // accent. A pressed state wins over hover.
    const auto bounds = button.getLocalBounds().toFloat();

    if (shouldDrawButtonAsDown)
        g.setColour (vantor::accentDeep);
    else if (shouldDrawButtonAsHighlighted)
        g.setColour (palette::panel.brighter (0.2f));
    else
        g.setColour (palette::panel);

    // The fill comes first and the 1-px dim outline is drawn over its edge, so the outline stays
    // visible in every state.
    g.fillRect (bounds);
    g.setColour (palette::textDim);
    g.drawRect (bounds, 1.0f);
}

juce::Font VantorLookAndFeel::getTextButtonFont (juce::TextButton&, int)
{
    // Always 18 px in the pixel face, whatever the button's height.
    return makeFont (monoTypeface, 18.0f);
}

juce::Rectangle<float> VantorLookAndFeel::statusLightDot (juce::Rectangle<float> b) noexcept
{
    // The dot is inset 5 px from the top-left of the leading square. For a 24-px-tall button the
    // dot sits at (5, 5) and is 14×14. Sizes are clamped at 0 for tiny buttons.
    const auto side = std::min (b.getWidth(), b.getHeight());
    return { b.getX() + 5.0f, b.getY() + 5.0f, std::max (side - 10.0f, 0.0f), std::max (b.getHeight() - 10.0f, 0.0f) };
}

void VantorLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool, bool)
{
    const auto b = button.getLocalBounds().toFloat();
    const auto side = std::min (b.getWidth(), b.getHeight());
    // In the on state the toggle shows BYPASS with a steady dim dot. In the off state it shows REC
    // with a pulsing alert dot.
    const auto on = button.getToggleState();

    if (on)
    {
        g.setColour (palette::textDim);
    }
    else
    {
        // A slow pulse (period 2π / 0.003 ms, about 2.1 s) that moves whenever the owner repaints.
        const auto t = juce::Time::getMillisecondCounterHiRes();
        // The alpha swings between 0.10 and 1.00. The phase comes from the wall clock, so the
        // pulse only advances when the owner repaints.
        g.setColour (palette::alert.withAlpha (static_cast<float> (0.55 + 0.45 * std::sin (0.003 * t))));
    }

    g.fillEllipse (statusLightDot (b));

    g.setColour (on ? palette::textDim : palette::text);
    g.setFont (makeFont (monoTypeface, 18.0f));
    // The label starts 4 px to the right of the square the dot lives in, and its width is clamped
    // at 0 on narrow buttons.
    g.drawText (on ? "BYPASS" : "REC",
                juce::Rectangle<float> (b.getX() + side + 4.0f, b.getY(),
                                        std::max (b.getWidth() - side - 8.0f, 0.0f), b.getHeight()),
                juce::Justification::centredLeft, true);
}

//==============================================================================
void VantorLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool,
                                      int, int, int, int, juce::ComboBox& box)
{
    // The arrow, text area and other button geometry arguments are ignored. The whole box is drawn
    // from width and height alone.
    const auto w = static_cast<float> (width);
    const auto h = static_cast<float> (height);

    g.setColour (palette::panel);
    g.fillRect (0.0f, 0.0f, w, h);
    // The outline switches to the hover accent only while the mouse is directly over the box
    // itself, not over its children.
    g.setColour (box.isMouseOver (false) ? vantor::accentMid : palette::textDim);
    g.drawRect (0.0f, 0.0f, w, h, 1.0f);

    const auto z = std::min (w, 18.0f);
    // The arrow is centred in the last min(w, 18) px. For w = 120, z = 18 and cx = 111. The
    // triangle is 8 px wide and 7 px tall and points down.
    const auto cx = w - z + z / 2.0f;
    const auto cy = h / 2.0f;

    juce::Path arrow;
    arrow.addTriangle (cx - 4.0f, cy - 3.0f, cx + 4.0f, cy - 3.0f, cx, cy + 4.0f);
    g.setColour (vantor::accent);
    g.fillPath (arrow);
}

juce::Font VantorLookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    // Fixed at 20 px in the pixel face for every combo box.
    return makeFont (monoTypeface, 20.0f);
}

// Every label, whatever font its owner gave it.
juce::Font VantorLookAndFeel::getLabelFont (juce::Label&)
{
    // Fixed at 15 px in the embedded regular face. A null face falls back to the default face.
    return makeFont (regularTypeface, 15.0f);
}

//==============================================================================
// Always a vertical fader, whatever style it is asked for.
void VantorLookAndFeel::drawLinearSlider (juce::Graphics& g, int xInt, int yInt, int widthInt, int heightInt,
                                          float sliderPos, float minSliderPos, float maxSliderPos,
                                          juce::Slider::SliderStyle, juce::Slider& slider)
{
    const auto x = static_cast<float> (xInt);
    const auto y = static_cast<float> (yInt);
    const auto width = static_cast<float> (widthInt);
    const auto height = static_cast<float> (heightInt);

    // The track is a 6-px-wide strip centred horizontally and running the full height given.
    const juce::Rectangle<float> track (x + (width - 6.0f) / 2.0f, y, 6.0f, height);
    g.setColour (palette::track);
    g.fillRect (track);
    g.setColour (palette::textDim.withAlpha (0.5f));
    g.drawRect (track, 1.0f);

    // The fill between the value and the far end; it has a height only for two- and three-value
    // sliders, since a one-value slider is handed the same position for both ends.
    const auto lo = std::min (minSliderPos, maxSliderPos);
    const auto hi = std::max (minSliderPos, maxSliderPos);
    // The value is clamped into the range, so the fill rectangle never gets a negative height. The
    // gradient runs from the deep accent at hi to the bright one at lo.
    const auto p = std::clamp (sliderPos, lo, hi);
    const auto trackX = track.getX();
    g.setGradientFill (juce::ColourGradient (vantor::accentDeep, trackX, hi, vantor::accent, trackX, lo, false));
    g.fillRect (trackX, p, 6.0f, std::max (hi - p, 0.0f));

    // The zero line is drawn only when the range straddles zero.
    if (slider.getMinimum() < 0.0 && slider.getMaximum() > 0.0)
    {
        const auto prop = static_cast<float> (slider.valueToProportionOfLength (0.0));
        // Proportion 0 lands on hi and 1 on lo. For a range from -12 to +12 on a linear scale, 0.5
        // puts the line midway between them.
        const auto zeroY = hi + prop * (lo - hi);
        g.setColour (palette::textDim.withAlpha (0.8f));
        g.drawLine (x, zeroY, x + width, zeroY, 1.0f);
    }

    juce::Path thumb;
    // The thumb is 11 px tall, centred on the value and as wide as the slider area.
    thumb.addRoundedRectangle (x, sliderPos - 5.5f, width, 11.0f, 2.0f, 2.0f);

    // The shadow is drawn before the thumb so the thumb covers its inner part.
    juce::DropShadow (juce::Colours::black.withAlpha (0.55f), 5, { 0, 2 }).drawForPath (g, thumb);

    // The lower end of the thumb's gradient lights up with the hover accent while the mouse is
    // over it or dragging.
    const auto thumbEnd = slider.isMouseOverOrDragging (false) ? vantor::accentMid : juce::Colour (0xff5a6280u);
    juce::ColourGradient thumbFill (juce::Colours::white, x, sliderPos - 5.5f, thumbEnd, x, sliderPos + 5.5f, false);
    thumbFill.addColour (0.18, juce::Colour (0xffd7dce6u));
    thumbFill.addColour (0.46, juce::Colour (0xff98a3bau));
    thumbFill.addColour (0.58, juce::Colour (0xffb7c0d4u));
    g.setGradientFill (thumbFill);
    g.fillPath (thumb);

    g.setColour (juce::Colours::black.withAlpha (0.7f));
    g.strokePath (thumb, juce::PathStrokeType (1.0f));

    g.setColour (palette::background.withAlpha (0.6f));
    // A 1.5-px grip line marks the exact value across the thumb, inset 2 px from each side.
    g.drawLine (x + 2.0f, sliderPos, x + width - 2.0f, sliderPos, 1.5f);
}

void VantorLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                          float sliderPosProportional, float rotaryStartAngle,
                                          float rotaryEndAngle, juce::Slider&)
{
    // The slider area inset by 3 on every side; a knob of 6 px or less collapses onto its centre.
    const auto w = static_cast<float> (std::max (width - 6, 0));
    const auto h = static_cast<float> (std::max (height - 6, 0));
    const auto radius = std::min (w, h) / 2.0f;
    const auto cx = static_cast<float> (x) + 3.0f + w / 2.0f;
    const auto cy = static_cast<float> (y) + 3.0f + h / 2.0f;
    // This maps the position onto the sweep. With a start of -2.4 and an end of 2.4, position 0.5
    // gives angle 0, straight up.
    const auto toAngle = rotaryStartAngle + sliderPosProportional * (rotaryEndAngle - rotaryStartAngle);

    g.setColour (palette::textDim.withAlpha (0.5f));
    // The loop runs 21 ticks (0 to 20 inclusive), so both ends of the sweep get a tick. Each tick
    // spans radii 0.86 to 0.98.
    for (int i = 0; i <= 20; ++i)
    {
        const auto angle = rotaryStartAngle + (static_cast<float> (i) / 20.0f) * (rotaryEndAngle - rotaryStartAngle);
        g.drawLine (juce::Line<float> (pointOnCircle (cx, cy, 0.86f * radius, angle),
                                       pointOnCircle (cx, cy, 0.98f * radius, angle)), 1.0f);
    }

    juce::Path arc;
    // The value arc runs from the start angle to the value angle at 0.78 of the radius. At
    // position 0 it has no length.
    arc.addCentredArc (cx, cy, 0.78f * radius, 0.78f * radius, 0.0f, rotaryStartAngle, toAngle, true);
    g.setGradientFill (juce::ColourGradient (vantor::accentDeep, cx - radius, cy, vantor::accent, cx + radius, cy, false));
    g.strokePath (arc, juce::PathStrokeType (3.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    const auto d = std::max (1.32f * radius, 0.0f);
    // The body is a circle of diameter 1.32 × radius, centred on the knob, so it leaves the arc
    // and ticks outside it uncovered.
    const juce::Rectangle<float> bodyArea (cx - 0.66f * radius, cy - 0.66f * radius, d, d);
    juce::Path body;
    body.addEllipse (bodyArea);

    juce::DropShadow (juce::Colours::black.withAlpha (0.6f), 8, { 0, 3 }).drawForPath (g, body);

    const auto bx = bodyArea.getX();
    const auto by = bodyArea.getY();
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff454b60u), bx, by, juce::Colour (0xff1a1c26u), bx + d, by + d, false));
    g.fillEllipse (bodyArea);

    // A radial highlight centred toward the upper left and fading to transparent over the body,
    // drawn over the dark linear fill.
    g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.35f), bx + 0.32f * d, by + 0.26f * d,
                                             juce::Colours::transparentWhite, bx + 0.32f * d, by + 0.75f * d, true));
    g.fillEllipse (bodyArea);

    g.setColour (juce::Colours::black.withAlpha (0.8f));
    g.drawEllipse (bodyArea, 1.0f);

    // The pointer runs from the centre to 0.6 of the radius. A wide faint stroke under a thin
    // gradient stroke gives it a glow.
    const juce::Line<float> pointer ({ cx, cy }, pointOnCircle (cx, cy, 0.6f * radius, toAngle));
    g.setColour (vantor::accent.withAlpha (0.4f));
    g.drawLine (pointer, 4.0f);
    g.setGradientFill (juce::ColourGradient (vantor::accent, pointer.getStart(), vantor::accentMid, pointer.getEnd(), false));
    g.drawLine (pointer, 2.0f);
}

//==============================================================================
juce::TextLayout VantorLookAndFeel::layoutTooltip (const juce::String& text, juce::Colour colour) const
{
    juce::AttributedString s;
    s.setJustification (juce::Justification::topLeft);
    s.append (text, sansFont (13.0f), colour);

    juce::TextLayout layout;
    // Lines are balanced within 340 px. Both the bounds and the drawing call this with the same
    // text and font, so they wrap alike.
    layout.createLayoutWithBalancedLineLengths (s, 340.0f);
    return layout;
}

// The tooltip window is a child of the editor, so screenPos is in the editor's coordinates and
// parentArea is the editor's bounds: the tip opens away from the nearer edges and stays inside.
juce::Rectangle<int> VantorLookAndFeel::getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                                          juce::Rectangle<int> parentArea)
{
    const auto tl = layoutTooltip (tipText, palette::text);
    // The box adds 20×14 px to the measured text. drawTooltip takes back only 18×12, so the text
    // area it draws into is 2 px larger each way than what was measured.
    const auto w = static_cast<int> (std::ceil (tl.getWidth())) + 20;
    const auto h = static_cast<int> (std::ceil (tl.getHeight())) + 14;

    const auto centreX = parentArea.getX() + parentArea.getWidth() / 2;
    const auto centreY = parentArea.getY() + parentArea.getHeight() / 2;
    // For an 800×600 area with the mouse at (600, 100), the tip opens to the left (x = 600 - w -
    // 12) and below (y = 108).
    const auto x = screenPos.x > centreX ? screenPos.x - w - 12 : screenPos.x + 24;
    const auto y = screenPos.y > centreY ? screenPos.y - h - 6 : screenPos.y + 8;

    // Any part that would still fall outside is pushed back within the parent area.
    return juce::Rectangle<int> (x, y, w, h).constrainedWithin (parentArea);
}

void VantorLookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int widthInt, int heightInt)
{
    const auto width = static_cast<float> (widthInt);
    const auto height = static_cast<float> (heightInt);

    g.setColour (palette::background.withAlpha (0.98f));
    g.fillRoundedRectangle (0.0f, 0.0f, width, height, 5.0f);

    g.setColour (vantor::accent.withAlpha (0.75f));
    // The half-pixel inset keeps the 1-px stroke inside the box. The sizes are clamped at 0 for
    // tiny tips.
    g.drawRoundedRectangle (0.5f, 0.5f, std::max (width - 1.0f, 0.0f), std::max (height - 1.0f, 0.0f), 5.0f, 1.0f);

    // The text is inset 9 px left and 6 px top, matching the padding that getTooltipBounds added.
    layoutTooltip (text, palette::text)
        .draw (g, { 9.0f, 6.0f, std::max (width - 18.0f, 0.0f), std::max (height - 12.0f, 0.0f) });
}
