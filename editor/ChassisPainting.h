#pragma once

#include <juce_graphics/juce_graphics.h>

// The drawing of the window's hardware chassis. Each function paints into the rectangle it is
// given.

// The chassis surface: a dark rounded slab with a faint diagonal sheen, a thin border and a
// highlight along its top edge. The areas outside the rounded corners are left alone.
void paintBackdrop (juce::Graphics& g, juce::Rectangle<float> r, float cornerSize);

// Two ribbed rails centred on the left and right edges of r, so only their inner halves show.
void paintRails (juce::Graphics& g, juce::Rectangle<float> r);

// A 13 x 13 cross-head screw in each corner of r, inset by `inset` from both edges.
void paintScrews (juce::Graphics& g, juce::Rectangle<float> r, float inset);

// One raised panel; accented panels are tinted with the deep accent.
void paintPanel (juce::Graphics& g, juce::Rectangle<float> r, bool accented, float cornerSize);

// The header's art, left to right in `content`: the mascot in a square of the content's height,
// the wordmark in at most 200 px, then the product title in `titleFont` and the accent colour.
// An invalid image is skipped together with the gap after it. The images are drawn with the
// opacity of the context's current colour. Returns the rectangle the title was drawn into.
juce::Rectangle<int> paintHeaderArt (juce::Graphics& g, juce::Rectangle<int> content, const juce::Image& mascot,
                                     const juce::Image& wordmark, const juce::Font& titleFont);
