#pragma once

#include "KitTestSupport.h"
#include "../common/MessagePump.h"

#include <VantorOrvanEditor.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace edtest
{
// A processor prepared for 48 kHz stereo in blocks of 128, so every block publishes one frame.
std::unique_ptr<VantorOrvanProcessor> makeProcessor (int channels = 2);

// Runs `frames` blocks of 128 samples of a test signal whose sibilance band and low band both
// move from block to block, so consecutive history frames differ.
void runBlocks (VantorOrvanProcessor&, int frames, int firstBlock = 0);

// Sets a parameter to a plain value as a host would, notifying listeners.
void setPlain (VantorOrvanProcessor&, const juce::String& id, float value);

// The first descendant of `root` whose accessible title is `title`; null when there is none.
juce::Component* findByTitle (juce::Component& root, const juce::String& title);

// The first child label of `root` showing `text`.
juce::Label* findLabel (juce::Component& root, const juce::String& text);

// Paints a component (and, when asked, its children) into a fresh transparent image of its size.
juce::Image render (juce::Component&, bool withChildren = true);

using testpump::deliverPending;
using testpump::pumpFor;

// Everything an editor test needs: a prepared processor and its window.
// Every window starts in English: a language chosen by an earlier test is forgotten.
struct EditorFixture : ::testing::Test
{
    struct ForgetLanguage
    {
        ForgetLanguage() { VantorTooltips::settingsFile().deleteFile(); }
    } forgetLanguage;

    std::unique_ptr<VantorOrvanProcessor> processor = makeProcessor();
    std::unique_ptr<VantorOrvanEditor> editor = std::make_unique<VantorOrvanEditor> (*processor);
};
} // namespace edtest
