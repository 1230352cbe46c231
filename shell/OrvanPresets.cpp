#include "OrvanPresets.h"

#include <array>

namespace
{
// clang-format off
const std::array<OrvanPreset, 8> presets {{
    { "Spoken Voice - Low",
      "A speaking voice in the lower range: esses around 5 kHz, a firm hand on the pops.",
      "Una voz hablada grave: eses hacia 5 kHz y un control firme de los golpes.",
      true, 5200.0f, -30.0f, 8.0f, false,   true, 100.0f, -24.0f, 12.0f, false,   0.0f },
    { "Spoken Voice - High",
      "A speaking voice in the higher range: esses around 7.5 kHz, pops caught lightly.",
      "Una voz hablada aguda: eses hacia 7,5 kHz y golpes tratados con suavidad.",
      true, 7500.0f, -32.0f, 8.0f, false,   true, 120.0f, -26.0f, 10.0f, false,   0.0f },
    { "Sung Voice",
      "A singing voice: only the loudest esses, so that held notes and breaths keep their air.",
      "Una voz cantada: solo las eses más fuertes, para que las notas largas y el aire se conserven.",
      true, 7000.0f, -26.0f, 6.0f, false,   true, 110.0f, -22.0f, 8.0f, false,    0.0f },
    { "Close Mic Pops",
      "A voice close to the microphone: strong plosive thumps taken down hard, esses as usual.",
      "Una voz pegada al micrófono: golpes de p y b fuertes muy atenuados, eses como siempre.",
      true, 6500.0f, -30.0f, 8.0f, false,   true, 150.0f, -30.0f, 18.0f, false,   0.0f },
    { "Broadcast Polish",
      "A gentle finish for a voice that is already good: a little off the esses and the thumps.",
      "Un acabado suave para una voz ya buena: un poco menos de eses y de golpes.",
      true, 6500.0f, -28.0f, 4.0f, false,   true, 100.0f, -22.0f, 6.0f, false,    0.0f },
    { "Strong Repair",
      "A harsh or badly recorded voice: deep reductions from low thresholds in both sections.",
      "Una voz áspera o mal grabada: reducciones profundas desde umbrales bajos en ambas secciones.",
      true, 6000.0f, -40.0f, 16.0f, false,  true, 160.0f, -32.0f, 20.0f, false,   0.0f },
    { "Esses Only",
      "Sibilance alone, at the usual settings; the pops section off.",
      "Solo las sibilantes, con los ajustes habituales; la sección de golpes apagada.",
      true, 6500.0f, -30.0f, 10.0f, false,  false, 120.0f, -26.0f, 12.0f, false,  0.0f },
    { "Pops Only",
      "Plosives alone, at the usual settings; the sibilance section off.",
      "Solo los golpes de p y b, con los ajustes habituales; la sección de sibilantes apagada.",
      false, 6500.0f, -30.0f, 10.0f, false, true, 120.0f, -26.0f, 12.0f, false,   0.0f },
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
