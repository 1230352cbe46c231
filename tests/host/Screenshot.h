#pragma once

#include <juce_graphics/juce_graphics.h>

// What the screen shows in an area of the display, as a host user would see it (embedded
// plug-in windows included). An invalid image where the display cannot be read.
juce::Image grabScreenArea (juce::Rectangle<int> area);
