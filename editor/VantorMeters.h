#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The two output meters. Both are passive: the owner sets levelDb (dBFS) and repaints, and they
// draw that value as it is, with no smoothing, peak hold or decay.

// A needle on a half-circle scale from -36 to +3 dB; its last 54 degrees are the alert zone.
class VantorVuArc : public juce::Component
{
public:
    VantorVuArc();

    float levelDb = -100.0f;

    void paint (juce::Graphics&) override;

    // The needle's angle in radians from twelve o'clock, clockwise: -pi/2 at -36 dB and below,
    // +pi/2 at +3 dB and above.
    static float needleAngle (float levelDb) noexcept;

    // Takes a new level and repaints the stretch the needle leaves and the one it comes to;
    // nothing when the needle stays where it is.
    void showLevel (float newLevelDb);

    // What the needle at the given angle (and its pivot) can cover, antialiasing included.
    juce::Rectangle<int> needleArea (float angle) const;

private:
    struct Geometry
    {
        float cx, cy, r;
    };
    Geometry geometry() const noexcept;

    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VantorVuArc)
};

// Sixteen segments of 3 dB from -48 to 0 dB, stacked from the bottom.
class VantorLadderMeter : public juce::Component
{
public:
    VantorLadderMeter();

    float levelDb = -100.0f;

    void paint (juce::Graphics&) override;

    static constexpr int numSegments = 16;

    // How many segments a level lights, 0 to 16 (halves round to even).
    static int litSegments (float levelDb) noexcept;

    // Takes a new level and repaints only the segments whose light changes; nothing when the
    // same number stays lit.
    void showLevel (float newLevelDb);

    // The rows of segments from (counted from the bottom, 0 ... 16) up to, not including, to.
    juce::Rectangle<int> segmentsArea (int from, int to) const noexcept;

private:
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VantorLadderMeter)
};
