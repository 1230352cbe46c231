#pragma once

#include <juce_graphics/juce_graphics.h>

// The maker's fixed palette, shared by every product built on the kit.
namespace palette
{
// juce::Colour has no constexpr constructor, so these are constants initialised from their ARGB
// values rather than compile-time constants.
inline const juce::Colour background { 0xff06070du }; // window, tooltip fill, fader grip line
inline const juce::Colour panel      { 0xff0d0f18u }; // fill of buttons, boxes, menus, pills
inline const juce::Colour track      { 0xff11131au }; // linear fader track
inline const juce::Colour text       { 0xffc9d2e0u }; // main text
inline const juce::Colour textDim    { 0xff7a87a3u }; // dim text, outlines, tick marks
inline const juce::Colour alert      { 0xffff5a36u }; // warning red-orange
} // namespace palette

// The three accent colours a product chooses for itself.
struct AccentColours
{
    juce::Colour accent;     // bright main accent
    juce::Colour accentDeep; // dark end of accent gradients, pressed states, menu highlight
    juce::Colour accentMid;  // hover accent
};

// The process-wide accents. Every kit drawing routine (and a product's own painting) reads them
// at paint time; constructing a VantorLookAndFeel overwrites all three, and destroying it leaves
// them as they are. Message thread only.
namespace vantor
{
inline juce::Colour accent     { 0xffa6f0ffu };
inline juce::Colour accentDeep { 0xff3d7bffu };
inline juce::Colour accentMid  { 0xff7fa8ffu };
} // namespace vantor
