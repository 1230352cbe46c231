/*
 * Draws the two output meters and keeps their repaints small. Each meter stores its level in the
 * public levelDb. showLevel turns the old and new level into what is drawn (a needle angle or a
 * count of lit segments), stores the new level, and repaints only the area the two states cover,
 * so paint always draws the stored field. Both meters give screen readers a read-only value that
 * holds a reference to that same field, so it follows each new level without being told.
 */
#include "VantorMeters.h"

#include <VantorColours.h>
#include <VantorLookAndFeel.h>

#include <algorithm>
#include <cmath>

namespace
{
constexpr float pi = juce::MathConstants<float>::pi;

// A screen reader reads a meter as a read-only value: the level it shows, in dB.
class MeterAccessibility final : public juce::AccessibilityHandler
{
public:
    // Built by each meter's createAccessibilityHandler from the meter's own levelDb, so the value
    // reads the live level every time it is asked.
    MeterAccessibility (juce::Component& meter, const float& levelDb)
        : juce::AccessibilityHandler (meter, juce::AccessibilityRole::progressBar, juce::AccessibilityActions{},
                                      Interfaces { std::unique_ptr<juce::AccessibilityValueInterface> (std::make_unique<Value> (levelDb)) })
    {
    }

private:
    class Value final : public juce::AccessibilityTextValueInterface
    {
    public:
        explicit Value (const float& level) : levelDb (level) {}

        bool isReadOnly() const override { return true; }
        juce::String getCurrentValueAsString() const override
        {
            // At or below -100 dB, the meters' starting level, the value reads as silence.
            // Otherwise it has one decimal, so -12.34 reads "-12.3 dB".
            return levelDb <= -100.0f ? juce::String ("silence") : juce::String (levelDb, 1) + " dB";
        }
        // The value is read-only, so any text a screen reader tries to set is dropped.
        void setValueAsString (const juce::String&) override {}

    private:
        const float& levelDb;
    };
};
} // namespace

VantorVuArc::VantorVuArc() = default;

float VantorVuArc::needleAngle (float level) noexcept
{
    // Maps -36 ... +3 dB onto 0 ... 1 across the 39 dB span. For example, -16.5 dB gives 19.5 / 39
    // = 0.5, which is angle 0, an upright needle.
    const float t = std::clamp ((level + 36.0f) / 39.0f, 0.0f, 1.0f);
    return t * pi - pi * 0.5f;
}

// An upper half circle, centred horizontally, 6 px below the top, with a strip for the label
// under its centre.
VantorVuArc::Geometry VantorVuArc::geometry() const noexcept
{
    const auto w = static_cast<float> (getWidth()), h = static_cast<float> (getHeight());
    // b is the height above the 12 px label strip and a keeps 85 % of it. With h = 112, b = 100
    // and a = 85, so the pivot sits at y = 91. The radius is the smaller of a and half the width
    // inside 8 px side margins, so the arc fits both ways.
    const float b = std::max (h - 12.0f, 0.0f);
    const float a = b - std::min (b, 0.15f * b);
    const float half = std::max (w - 16.0f, 0.0f) * 0.5f;
    return { 8.0f + half, 6.0f + a, std::min (a, half) };
}

juce::Rectangle<int> VantorVuArc::needleArea (float angle) const
{
    const auto [cx, cy, r] = geometry();
    // Same length and tip formula as paint, so the returned box covers the needle exactly as it is
    // drawn.
    const float length = 0.92f * r;
    const juce::Point<float> pivot { cx, cy }, tip { cx + length * std::sin (angle), cy - length * std::cos (angle) };
    // The line is 2 px thick and the pivot 4 px wide; a pixel more for the antialiased edges.
    return juce::Rectangle<float> (pivot, tip).getSmallestIntegerContainer().expanded (3);
}

void VantorVuArc::showLevel (float newLevelDb)
{
    const float before = needleAngle (levelDb), after = needleAngle (newLevelDb);
    levelDb = newLevelDb;
    // Compares angles, not levels: two levels both below -36 dB, or both above +3 dB, clamp to the
    // same angle and repaint nothing.
    if (before != after)
        repaint (needleArea (before).getUnion (needleArea (after)));
}

void VantorVuArc::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    const float x = bounds.getX(), y = bounds.getY(), w = bounds.getWidth(), h = bounds.getHeight();

    g.setColour (juce::Colour (0xff030304u));
    g.fillRoundedRectangle (bounds, 6.0f);
    g.setColour (juce::Colours::black);
    // Inset half a pixel so the 1 px outline falls on whole pixels; the max keeps a tiny component
    // from giving a negative size.
    g.drawRoundedRectangle (x + 0.5f, y + 0.5f, std::max (w - 1.0f, 0.0f), std::max (h - 1.0f, 0.0f), 6.0f, 1.0f);

    // Plain names, not a structured binding: the arc's lambda below captures them.
    const auto geo = geometry();
    const float cx = geo.cx, cy = geo.cy, r = geo.r;

    const juce::PathStrokeType stroke (5.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    const auto arc = [&] (float from, float to, juce::Colour colour)
    {
        juce::Path p;
        p.addCentredArc (cx, cy, r, r, 0.0f, from, to, true);
        g.setColour (colour);
        g.strokePath (p, stroke);
    };
    // The accent arc runs from -90 to +36 degrees and the alert arc covers the rest. pi/5 is t =
    // 0.7, which is 0.7 * 39 - 36 = -8.7 dB.
    arc (-pi * 0.5f, pi / 5.0f, vantor::accent);
    arc (pi / 5.0f, pi * 0.5f, palette::alert);

    const float theta = needleAngle (levelDb);
    const float length = 0.92f * r;
    g.setColour (palette::text);
    g.drawLine (cx, cy, cx + length * std::sin (theta), cy - length * std::cos (theta), 2.0f);
    g.fillEllipse (cx - 2.0f, cy - 2.0f, 4.0f, 4.0f);

    const float labelHeight = std::min (h, 14.0f);
    g.setColour (palette::textDim);
    g.setFont (sansFontFor (*this, 11.0f).withExtraKerningFactor (0.1f));
    g.drawText ("VU", juce::Rectangle<float> (x, y + h - labelHeight, w, labelHeight), juce::Justification::centred, true);
}

std::unique_ptr<juce::AccessibilityHandler> VantorVuArc::createAccessibilityHandler()
{
    return std::make_unique<MeterAccessibility> (*this, levelDb);
}

// The ladder fills its whole area, so the window need not paint beneath it on every tick.
VantorLadderMeter::VantorLadderMeter()
{
    setOpaque (true);
}

int VantorLadderMeter::litSegments (float level) noexcept
{
    // std::lrint rounds halves to even in the default rounding mode: -1.5 dB gives 15.5, so 16.
    const float fraction = std::clamp ((level + 48.0f) / 48.0f, 0.0f, 1.0f);
    return static_cast<int> (std::lrint (static_cast<float> (numSegments) * fraction));
}

juce::Rectangle<int> VantorLadderMeter::segmentsArea (int from, int to) const noexcept
{
    if (to <= from)
        return {};
    const int height = getHeight();
    // Each segment is s px high with a 1 px gap, the same formula paint uses. A 207 px meter gives
    // s = (207 - 15) / 16 = 12, so segment i starts at y = height - 12 - 13 i.
    const int s = std::max ((height - 15) / numSegments, 1);
    // top is the top of segment to - 1; bottom is the lower edge of segment from, since a
    // segment's row ends at height - from * (s + 1).
    const int top = height - s - (to - 1) * (s + 1);
    const int bottom = height - from * (s + 1);
    return { 0, top, getWidth(), bottom - top };
}

void VantorLadderMeter::showLevel (float newLevelDb)
{
    const int before = litSegments (levelDb), after = litSegments (newLevelDb);
    levelDb = newLevelDb;
    // Only the segments between the two counts change their light. Going from 5 lit to 9 lit
    // repaints segments 5 to 8.
    if (before != after)
        repaint (segmentsArea (std::min (before, after), std::max (before, after)));
}

void VantorLadderMeter::paint (juce::Graphics& g)
{
    const int width = getWidth(), height = getHeight();
    // Covers every pixel, as the opaque flag set in the constructor promises.
    g.fillAll (juce::Colours::black);

    const int lit = litSegments (levelDb);
    const int s = std::max ((height - 15) / numSegments, 1);
    const auto unlit = palette::textDim.withAlpha (0.15f);

    for (int i = 0; i < numSegments; ++i)
    {
        juce::Colour colour = unlit;
        if (i < lit)
            colour = i <= 10 ? vantor::accent : (i <= 13 ? juce::Colour (0xffffff00u) : palette::alert);

        g.setColour (colour);
        g.fillRect (0, height - s - i * (s + 1), width, s);
    }
}

std::unique_ptr<juce::AccessibilityHandler> VantorLadderMeter::createAccessibilityHandler()
{
    return std::make_unique<MeterAccessibility> (*this, levelDb);
}
