#pragma once

// The plug-in as LV2 hosts see it: the two plug-ins of the bundle (mono and stereo), their one
// window, and the layout of their ports. The plug-in module, its window and the program that
// writes the bundle's Turtle all take these from here, so the description cannot drift from
// the code.

#include <cstdint>

namespace OrvanLv2
{
    inline constexpr const char* stereoUri = "https://www.vantorix.com/plugins/orvan";
    inline constexpr const char* monoUri   = "https://www.vantorix.com/plugins/orvan#mono";
    inline constexpr const char* uiUri     = "https://www.vantorix.com/plugins/orvan#ui";

    // The key of the saved state: the same blob the VST3 saves, as an atom:Chunk.
    inline constexpr const char* stateKeyUri = "https://www.vantorix.com/plugins/orvan#state";

    inline constexpr const char* bundleFolder = "vantorix-orvan.lv2";
    inline constexpr const char* binaryName   = "orvan.so";

    // Ports 0 to 13 are the parameters, in the processor's order, each named by its ID; port
    // 14 is the host's bypass (lv2:enabled, 1 = processing); the audio ports follow, inputs
    // first. The control ports keep their indices in both plug-ins.
    inline constexpr std::uint32_t numParameterPorts = 14;
    inline constexpr std::uint32_t enabledPort       = numParameterPorts;
    inline constexpr std::uint32_t firstAudioPort    = enabledPort + 1;

    constexpr std::uint32_t audioInputPort  (int channels, int channel) noexcept { (void) channels; return firstAudioPort + static_cast<std::uint32_t> (channel); }
    constexpr std::uint32_t audioOutputPort (int channels, int channel) noexcept { return firstAudioPort + static_cast<std::uint32_t> (channels + channel); }
    constexpr std::uint32_t numPorts (int channels) noexcept { return firstAudioPort + 2u * static_cast<std::uint32_t> (channels); }

    // How long the host's bypass takes to fade the processed signal out or in, as the bypass
    // parameter does.
    inline constexpr double enabledFadeSeconds = 0.02;
} // namespace OrvanLv2
