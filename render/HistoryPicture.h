#pragma once

#include "FileRenderer.h"

#include <juce_graphics/juce_graphics.h>

// How the picture shows each section's settings.
struct SectionLook
{
    float thresholdDb = -30.0f;
    bool on = true;
};

// A whole file's history drawn by the window's own history view (sibilance above, pops below):
// one column per history frame up to maxColumns, beyond that each column the mean of the frames
// it covers; beneath it a time axis in seconds. Message thread only.
juce::Image drawHistoryPicture (const RenderResult&, SectionLook sibilance, SectionLook pops, int maxColumns = 3600);

// The picture's layout, for anyone who reads it back.
struct HistoryPictureLayout
{
    static constexpr int viewHeight = 460;     // the history view
    static constexpr int axisHeight = 40;      // the time axis beneath it
    static constexpr int minWidth = 900;
    static constexpr int traceInset = 58;      // view width minus the width of its trace area

    // Columns drawn for a history of the given length.
    static int columnsFor (size_t frames, int maxColumns) noexcept;
};

// Draws the picture and writes it as a PNG (through a temporary file renamed into place).
bool writeHistoryPicture (const std::filesystem::path&, const RenderResult&, SectionLook sibilance, SectionLook pops,
                          std::string& error);
