#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <vector>

// The screen at the left of the window: the last 900 history frames of both sections, sibilance
// above and pops below. Each plot shows the detector's band level as a grey area, the threshold
// as an accent line and the gain reduction as red bars hanging from the 0 dB line. The view keeps
// its own history; the editor's timer feeds it and tells it each section's state and title.
// The window's view holds 900 frames; a view built with another capacity (a whole file's history
// drawn by the command-line renderer) spreads that many across the same trace area.
class OrvanView : public juce::Component,
                  public juce::SettableTooltipClient
{
public:
    static constexpr int historyLength = 900;   // the window's capacity, in frames; 2.4 s at 48 kHz

    struct SectionHistory
    {
        std::vector<float> level;       // detector level, dBFS
        std::vector<float> reduction;   // gain reduction, dB, >= 0
        float threshold = -30.0f;
        bool on = true;
        juce::String title;
    };

    // capacity is clamped to at least 2 frames.
    explicit OrvanView (int capacity = historyLength);

    // Appends n frames (for each i: both sections' level and reduction) to the history; the
    // oldest frames make room once the capacity is reached. Does not repaint.
    void pushFrames (const float* essLevel, const float* essReduction,
                     const float* popLevel, const float* popReduction, int n);

    // Section 0 is sibilance, 1 is pops; any other index is ignored.
    void setSectionState (int section, float thresholdDb, bool on);
    void setTitles (const juce::String& sibilanceTitle, const juce::String& popsTitle);

    void paint (juce::Graphics&) override;

    // Repaints what the calls above changed since the last time: a plot whose title or On state
    // changed whole, a plot with a new threshold where its trace and the threshold's marker lie,
    // a plot that only got frames where its data lie (the scale's labels and the title stay as
    // they are), and nothing when nothing changed.
    void repaintChanges();

    int getCount() const noexcept { return count; }
    int getCapacity() const noexcept { return capacity; }
    const SectionHistory& getSection (int section) const noexcept { return sections[static_cast<size_t> (section == 1 ? 1 : 0)]; }

    // Entry j of the valid history, 0 = the oldest, getCount() - 1 = the newest.
    float levelAt (int section, int j) const noexcept;
    float reductionAt (int section, int j) const noexcept;

    // Where a plot's parts lie inside its rectangle.
    struct PlotGeometry
    {
        float x0, x1;     // the trace area's left and right edges
        float top;        // the 0 dB line
        float scale;      // pixels from 0 dB down to -72 dB
        float yOf (float db) const noexcept;   // clamped to -72 ... 0 dB first
    };
    static PlotGeometry geometryOf (juce::Rectangle<float> plot) noexcept;

    // The upper and lower plots inside a view of the given size.
    static std::array<juce::Rectangle<float>, 2> plotsOf (float width, float height) noexcept;

    // The part of a plot that its level area, bars, threshold line and threshold marker can
    // reach, antialiased edges included.
    static juce::Rectangle<int> traceAreaOf (juce::Rectangle<float> plot) noexcept;

    // The part of a plot that its level area and bars can reach (the grid and the threshold line
    // cross it): all that new frames change.
    static juce::Rectangle<int> dataAreaOf (juce::Rectangle<float> plot) noexcept;

private:
    int ringIndex (int j) const noexcept;
    void paintSection (juce::Graphics&, juce::Rectangle<float> plot, const SectionHistory&, juce::Colour accent) const;

    int capacity;
    std::array<SectionHistory, 2> sections;
    int writeIndex = 0;
    int count = 0;
    std::array<bool, 2> plotChanged {}, traceChanged {}, dataChanged {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrvanView)
};
