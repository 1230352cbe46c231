#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <VantorColours.h>

#include <cmath>
#include <cstdlib>
#include <ostream>
#include <string>

// The temporary folder that stands in for the user's home during the kit's tests.
const std::string& kitTestHome();

namespace juce
{
// Lets GoogleTest print colours as #AARRGGBB in failure messages.
inline void PrintTo (const Colour& c, std::ostream* os)
{
    *os << "#" << c.toDisplayString (true).toStdString();
}
} // namespace juce

namespace kittest
{
// The accents the product installs.
inline const AccentColours productAccents { juce::Colour (0xff9aa8ffu), juce::Colour (0xff4f5fe0u), juce::Colour (0xff7a8bf5u) };

// A colour painted at an opacity over an opaque one: what a probe reads back.
inline juce::Colour over (juce::Colour under, juce::Colour colour, float opacity = 1.0f)
{
    return under.interpolatedWith (colour.withAlpha (1.0f), colour.getFloatAlpha() * opacity);
}

// True when every channel lies within the tolerance.
inline bool near (juce::Colour a, juce::Colour b, int tolerance = 3)
{
    return std::abs (int (a.getRed()) - int (b.getRed())) <= tolerance
        && std::abs (int (a.getGreen()) - int (b.getGreen())) <= tolerance
        && std::abs (int (a.getBlue()) - int (b.getBlue())) <= tolerance
        && std::abs (int (a.getAlpha()) - int (b.getAlpha())) <= tolerance;
}

// How much bluer than red a pixel is: the product's accents are strongly blue, the palette's
// text and the knob body are near grey.
inline int blueness (juce::Colour c)
{
    return int (c.getBlue()) - int (c.getRed());
}

// An opaque image filled with one colour, to paint on.
inline juce::Image canvas (int w, int h, juce::Colour fill = juce::Colours::black)
{
    juce::Image image (juce::Image::ARGB, w, h, true);
    juce::Graphics g (image);
    g.fillAll (fill);
    return image;
}
} // namespace kittest
