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
            return levelDb <= -100.0f ? juce::String ("silence") : juce::String (levelDb, 1) + " dB";
        }
        void setValueAsString (const juce::String&) override {}

    private:
        const float& levelDb;
    };
};
} // namespace

VantorVuArc::VantorVuArc() = default;

float VantorVuArc::needleAngle (float level) noexcept
{
    const float t = std::clamp ((level + 36.0f) / 39.0f, 0.0f, 1.0f);
    return t * pi - pi * 0.5f;
}

void VantorVuArc::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    const float x = bounds.getX(), y = bounds.getY(), w = bounds.getWidth(), h = bounds.getHeight();

    g.setColour (juce::Colour (0xff030304u));
    g.fillRoundedRectangle (bounds, 6.0f);
    g.setColour (juce::Colours::black);
    g.drawRoundedRectangle (x + 0.5f, y + 0.5f, std::max (w - 1.0f, 0.0f), std::max (h - 1.0f, 0.0f), 6.0f, 1.0f);

    // An upper half circle, centred horizontally, 6 px below the top, with a strip for the label
    // under its centre.
    const float b = std::max (h - 12.0f, 0.0f);
    const float a = b - std::min (b, 0.15f * b);
    const float half = std::max (w - 16.0f, 0.0f) * 0.5f;
    const float r = std::min (a, half);
    const float cx = x + 8.0f + half, cy = y + 6.0f + a;

    const juce::PathStrokeType stroke (5.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    const auto arc = [&] (float from, float to, juce::Colour colour)
    {
        juce::Path p;
        p.addCentredArc (cx, cy, r, r, 0.0f, from, to, true);
        g.setColour (colour);
        g.strokePath (p, stroke);
    };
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

void VantorLadderMeter::paint (juce::Graphics& g)
{
    const int width = getWidth(), height = getHeight();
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
