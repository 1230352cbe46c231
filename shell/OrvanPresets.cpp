#include "OrvanPresets.h"

#include <array>

namespace
{
// The values come from listening to voices of each kind with `orvan-render --suggest` (made
// voices of the pitch and sibilance the name says, and the recorded demo voices): the sibilance
// frequency where such voices' esses peak, thresholds near the level that tells their esses (or
// thumps) from their vowels, moved down for a stronger hand and up for a lighter one, and a pops
// cutoff under the voice's own fundamental so that its vowels are left alone. The render tests
// hold each preset to what it does on its kind of voice.
// clang-format off
const std::array<OrvanPreset, 8> presets {{
    { "Spoken Voice - Low",
      "A speaking voice in the lower range: esses around 5 kHz, a firm hand on the pops.",
      "Una voz hablada grave: eses hacia 5 kHz y un control firme de los golpes.",
      true, 5000.0f, -28.0f, 10.0f, false,  true, 80.0f, -27.0f, 13.0f, false,    0.0f },
    { "Spoken Voice - High",
      "A speaking voice in the higher range: esses around 7.5 kHz, and pops caught from lower down, since such a voice has little of its own below 100 Hz.",
      "Una voz hablada aguda: eses hacia 7,5 kHz y golpes detectados desde más abajo, pues esa voz tiene poco propio por debajo de 100 Hz.",
      true, 7500.0f, -28.0f, 10.0f, false,  true, 100.0f, -30.0f, 14.0f, false,   0.0f },
    { "Sung Voice",
      "A singing voice: only the loudest esses, so that held notes and breaths keep their air, and only the deepest thumps.",
      "Una voz cantada: solo las eses más fuertes, para que las notas largas y el aire se conserven, y solo los golpes más graves.",
      true, 7000.0f, -26.0f, 8.0f, false,   true, 70.0f, -24.0f, 8.0f, false,     0.0f },
    { "Close Mic Pops",
      "A voice close to the microphone: strong plosive thumps below 100 Hz taken down hard, esses as usual.",
      "Una voz pegada al micrófono: golpes de p y b fuertes por debajo de 100 Hz muy atenuados, eses como siempre.",
      true, 6500.0f, -28.0f, 10.0f, false,  true, 100.0f, -30.0f, 18.0f, false,   0.0f },
    { "Broadcast Polish",
      "A gentle finish for a voice that is already good: a little off the esses and the thumps.",
      "Un acabado suave para una voz ya buena: un poco menos de eses y de golpes.",
      true, 6500.0f, -26.0f, 5.0f, false,   true, 90.0f, -24.0f, 6.0f, false,     0.0f },
    { "Strong Repair",
      "A harsh or badly recorded voice: deep reductions from low thresholds in both sections.",
      "Una voz áspera o mal grabada: reducciones profundas desde umbrales bajos en ambas secciones.",
      true, 6000.0f, -34.0f, 16.0f, false,  true, 100.0f, -32.0f, 20.0f, false,   0.0f },
    { "Esses Only",
      "Sibilance alone, as most voices need it; the pops section off.",
      "Solo las sibilantes, como las necesitan la mayoría de las voces; la sección de golpes apagada.",
      true, 6500.0f, -28.0f, 12.0f, false,  false, 120.0f, -26.0f, 12.0f, false,  0.0f },
    { "Pops Only",
      "Plosives alone, as most voices need it; the sibilance section off.",
      "Solo los golpes de p y b, como los necesitan la mayoría de las voces; la sección de sibilantes apagada.",
      false, 6500.0f, -30.0f, 10.0f, false, true, 90.0f, -27.0f, 13.0f, false,    0.0f },
}};
// clang-format on
}

std::span<const OrvanPreset> factoryPresets()
{
    return presets;
}

const OrvanPreset* findFactoryPreset (std::string_view name)
{
    for (const auto& preset : presets)
        if (preset.name == name)
            return &preset;
    return nullptr;
}

std::array<OrvanPresetValue, 14> presetValues (const OrvanPreset& p)
{
    const auto onOff = [] (bool on) { return on ? 1.0f : 0.0f; };
    return { {
        { "essOn", onOff (p.essOn) },   { "essFreq", p.essFreq },     { "essThresh", p.essThresh },
        { "essAmount", p.essAmount },   { "essWide", onOff (p.essWide) }, { "essListen", 0.0f },
        { "popOn", onOff (p.popOn) },   { "popFreq", p.popFreq },     { "popThresh", p.popThresh },
        { "popAmount", p.popAmount },   { "popWide", onOff (p.popWide) }, { "popListen", 0.0f },
        { "outputTrim", p.outputTrim }, { "bypass", 0.0f },
    } };
}
