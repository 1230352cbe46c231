// libFuzzer target: the processor's setStateInformation on arbitrary bytes (and on mutations of
// real saved states, the seed corpus beside this file). After every input each parameter must hold
// a finite value inside its range, and saving and restoring the state must give back the same
// bytes.
#include <OrvanProcessor.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstdio>

namespace
{
VantorOrvanProcessor& processor()
{
    // One framework and one processor for the whole run, never destroyed: the fuzzer exits from
    // inside its own loop.
    static auto* framework = new juce::ScopedJuceInitialiser_GUI();
    static auto* instance = new VantorOrvanProcessor();
    (void) framework;
    return *instance;
}

void fail (const char* what, const juce::String& detail)
{
    std::fprintf (stderr, "state fuzzer: %s: %s\n", what, detail.toRawUTF8());
    std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size > 1 << 20)
        return 0;
    auto& p = processor();
    p.setStateInformation (data, static_cast<int> (size));

    for (auto* parameter : p.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        if (ranged == nullptr)
            continue;
        const float normalised = ranged->getValue();
        if (! (normalised >= 0.0f && normalised <= 1.0f))
            fail ("normalised value outside 0 to 1", ranged->getParameterID() + " = " + juce::String (normalised));
        const float plain = p.apvts.getRawParameterValue (ranged->getParameterID())->load();
        const auto& range = ranged->getNormalisableRange();
        if (! std::isfinite (plain) || plain < range.start || plain > range.end)
            fail ("plain value outside its range", ranged->getParameterID() + " = " + juce::String (plain));
    }

    juce::MemoryBlock first, second;
    p.getStateInformation (first);
    p.setStateInformation (first.getData(), static_cast<int> (first.getSize()));
    p.getStateInformation (second);
    if (first != second)
        fail ("a save and restore changed the state", first.toString() + " / " + second.toString());
    return 0;
}
