/*
 * Helpers shared by the editor tests. They build a processor with a mono or stereo layout prepared
 * at 48 kHz in blocks of 128, drive it with a synthetic two-tone signal, set parameters the way a
 * host does, find components by accessible title or label text, and paint a component into an
 * image. The helpers share no state; each works only on the processor or component it is given.
 */
#include "EditorTestSupport.h"

#include <ParamIDs.h>

#include <cmath>

namespace edtest
{
std::unique_ptr<VantorOrvanProcessor> makeProcessor (int channels)
{
    auto p = std::make_unique<VantorOrvanProcessor>();
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    // The layout is set before prepareToPlay, so the preparation sees the channel count chosen
    // here.
    p->setBusesLayout (layout);
    p->prepareToPlay (48000.0, 128);
    return p;
}

void runBlocks (VantorOrvanProcessor& p, int frames, int firstBlock)
{
    const int channels = p.getTotalNumInputChannels();
    // One 128-sample buffer is reused, and each block overwrites every sample in it.
    juce::AudioBuffer<float> buffer (channels, 128);
    juce::MidiBuffer midi;

    // Block numbers continue from firstBlock, so runBlocks (p, 300, 10) picks up the signal where
    // an earlier runBlocks (p, 10) stopped.
    for (int b = firstBlock; b < firstBlock + frames; ++b)
    {
        // A 6.5 kHz tone and an 80 Hz tone whose levels follow slow, unrelated cycles.
        const float hiss = 0.02f + 0.3f * std::abs (std::sin (static_cast<float> (b) * 0.071f));
        const float thump = 0.02f + 0.4f * std::abs (std::sin (static_cast<float> (b) * 0.029f));
        for (int i = 0; i < 128; ++i)
        {
            // Time comes from the absolute sample index, so both tones stay phase-continuous
            // across blocks and across calls.
            const float t = static_cast<float> (b * 128 + i) / 48000.0f;
            const float v = hiss * std::sin (2.0f * juce::MathConstants<float>::pi * 6500.0f * t)
                          + thump * std::sin (2.0f * juce::MathConstants<float>::pi * 80.0f * t);
            for (int c = 0; c < channels; ++c)
                buffer.setSample (c, i, v);
        }
        p.processBlock (buffer, midi);
    }
}

void setPlain (VantorOrvanProcessor& p, const juce::String& id, float value)
{
    auto* param = p.apvts.getParameter (id);
    // A failed ASSERT here returns only from setPlain, not from the calling test.
    ASSERT_NE (param, nullptr) << id;
    // The parameter receives its normalised 0..1 value, the same form a host sends.
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

juce::Component* findByTitle (juce::Component& root, const juce::String& title)
{
    for (auto* child : root.getChildren())
    {
        if (child->getTitle() == title)
            return child;
        // The search is depth-first: each child's own title is checked before its descendants, and
        // all of an earlier child's subtree is searched before the later siblings.
        if (auto* found = findByTitle (*child, title))
            return found;
    }
    return nullptr;
}

juce::Label* findLabel (juce::Component& root, const juce::String& text)
{
    // Unlike findByTitle, only direct children are searched; the result is null when none matches.
    for (auto* child : root.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child); label != nullptr && label->getText() == text)
            return label;
    return nullptr;
}

juce::Image render (juce::Component& c, bool withChildren)
{
    // A size of at least 1×1 keeps a zero-sized component from producing an invalid image; the
    // true flag clears it to transparent.
    juce::Image image (juce::Image::ARGB, std::max (c.getWidth(), 1), std::max (c.getHeight(), 1), true,
                       juce::SoftwareImageType());
    juce::Graphics g (image);
    if (withChildren)
        c.paintEntireComponent (g, true);
    else
        c.paint (g);
    return image;
}

} // namespace edtest
