// The LV2 plug-ins' audio in a host of our own: the same samples as the command-line renderer
// and the VST3 module give at the same settings, whatever the host's block size and with no
// bound on it announced, and the host's ports (parameters, NaN, the host's bypass) reaching
// the audio exactly when they should.
#include "Lv2Host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace
{
using namespace lv2host;

std::string describe (const Settings& settings)
{
    std::string s;
    for (const auto& [id, value] : settings)
        s += id + "=" + std::to_string (value) + " ";
    return s.empty() ? "defaults" : s;
}

const char* uriFor (int channels)
{
    return channels == 1 ? monoUri : stereoUri;
}

// True when a and b hold the same samples over [from, to).
bool sameOver (const Audio& a, const Audio& b, int from, int to)
{
    for (std::size_t c = 0; c < a.channels.size(); ++c)
        for (int i = from; i < to; ++i)
            if (a.channels[c][static_cast<std::size_t> (i)] != b.channels[c][static_cast<std::size_t> (i)])
                return false;
    return true;
}

class AudioInAHost : public ::testing::Test
{
protected:
    World world;
    TemporaryFolder folder;
};

TEST_F (AudioInAHost, MatchesTheRendererAndTheVst3SampleForSampleAtAnyBlockSize)
{
    // Two settings: the defaults, and several knobs and switches moved (one value off the
    // knob's step, which the parameter rounds as the VST3's does).
    const Settings changed { { "essFreq", 5200.0f }, { "essThresh", -42.0f }, { "essAmount", 16.0f }, { "essWide", 1.0f },
                             { "popFreq", 90.0f },   { "popThresh", -35.0f }, { "outputTrim", -2.54f } };

    for (const double rate : { 44100.0, 48000.0 })
        for (const int channels : { 1, 2 })
        {
            const auto input = testVoice (rate, channels);
            ASSERT_GT (input.numFrames(), 48000);
            Audio atDefaults;
            const Settings defaults;
            for (const Settings* settings : { &defaults, &changed })
            {
                SCOPED_TRACE (std::to_string (static_cast<int> (rate)) + " Hz, " + std::to_string (channels) + " channel(s), "
                              + describe (*settings));
                std::vector<std::uint8_t> componentState;
                const auto fromTool = renderWithTool (folder, input, *settings, 512, &componentState);
                ASSERT_EQ (fromTool.numFrames(), input.numFrames());
                EXPECT_NE (firstDifference (fromTool, input), -1) << "the settings should change the sound";
                if (settings->empty())
                    atDefaults = fromTool;
                else
                    EXPECT_NE (firstDifference (fromTool, atDefaults), -1) << "the changed settings should change the sound";

                // Blocks of one frame, odd, usual and larger than any the plug-in expects; the
                // odd one in place (the host's input and output buffers the same).
                for (const int block : { 1, 37, 512, 8192 })
                {
                    Instance instance (world, uriFor (channels), rate, *settings);
                    ASSERT_TRUE (instance.ok());
                    const auto fromLv2 = instance.process (input, block, {}, block == 37);
                    EXPECT_EQ (firstDifference (fromLv2, fromTool), -1) << "block " << block << ": the first frame that differs";
                }

                // A host that sets its ports only after activating the plug-in (ffmpeg connects
                // them when it first runs): the same from the first sample, nothing glides.
                Instance late (world, uriFor (channels), rate);
                late.set (*settings);
                EXPECT_EQ (firstDifference (late.process (input, 512), fromTool), -1) << "ports set after activation";

                for (const int block : { 37, 512 })
                {
                    std::string error;
                    const auto fromVst3 = renderWithVst3 (input, block, componentState, error);
                    ASSERT_TRUE (error.empty()) << error;
                    EXPECT_EQ (firstDifference (fromVst3, fromTool), -1) << "VST3, block " << block << ": the first frame that differs";
                }
            }
        }
}

TEST_F (AudioInAHost, EveryPortReachesItsOwnParameter)
{
    // Each port moved alone from a reference where the move is heard (the pops section only
    // acts on this voice with its threshold lowered), in the port's plain units.
    const Settings popsActing { { "popThresh", -50.0f } };
    struct Case
    {
        const char* id;
        float value;
        Settings reference;
    };
    const Case cases[] {
        { "essOn", 0.0f, {} },          { "essFreq", 3000.0f, {} },        { "essThresh", -45.0f, {} },
        { "essAmount", 20.0f, {} },     { "essWide", 1.0f, {} },           { "essListen", 1.0f, {} },
        { "popOn", 0.0f, popsActing },  { "popFreq", 250.0f, popsActing }, { "popThresh", -50.0f, {} },
        { "popAmount", 20.0f, popsActing }, { "popWide", 1.0f, popsActing }, { "popListen", 1.0f, popsActing },
        { "outputTrim", -6.0f, {} },    { "bypass", 1.0f, {} },
    };
    ASSERT_EQ (std::size (cases), numParameterPorts);

    const auto input = testVoice (48000, 1);
    const auto run = [&] (const Settings& settings)
    {
        Instance instance (world, monoUri, input.rate, settings);
        return instance.process (input, 256);
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.id) + " = " + std::to_string (c.value));
        auto settings = c.reference;
        settings.emplace_back (c.id, c.value);
        const auto moved = run (settings);
        EXPECT_NE (firstDifference (moved, run (c.reference)), -1) << "moving the port changed nothing";
        EXPECT_EQ (firstDifference (moved, renderWithTool (folder, input, settings)), -1) << "not what the parameter does";
    }
}

TEST_F (AudioInAHost, AChangeMidStreamReachesTheAudioFromThatBlockOn)
{
    struct Case
    {
        int channels, block;
        const char* id;
        float value;
        bool heardAtOnce;   // the trim acts on every sample; a threshold only once the voice crosses it
    };
    const Case cases[] { { 1, 512, "outputTrim", -6.0f, true }, { 2, 37, "outputTrim", 3.0f, true }, { 1, 300, "essThresh", -50.0f, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.id) + ", block " + std::to_string (c.block));
        const auto input = testVoice (48000, c.channels);
        const int changeAt = 40 * c.block;

        Instance steady (world, uriFor (c.channels), input.rate);
        const auto unchanged = steady.process (input, c.block);

        Instance moved (world, uriFor (c.channels), input.rate);
        const auto changed = moved.process (input, c.block, [&] (int frame)
        {
            if (frame == changeAt)
                moved.port (c.id) = c.value;
        });

        const int first = firstDifference (changed, unchanged);
        ASSERT_NE (first, -1) << "the change never reached the audio";
        EXPECT_GE (first, changeAt) << "the audio changed before the port did";
        if (c.heardAtOnce)
        {
            EXPECT_LT (first, changeAt + c.block) << "the change waited past its block";
        }
    }
}

TEST_F (AudioInAHost, NotANumberOnAControlPortIsIgnored)
{
    const auto input = testVoice (48000, 2);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const auto run = [&] (const Settings& from, const Settings& atFrame10240)
    {
        Instance instance (world, stereoUri, input.rate, from);
        return instance.process (input, 512, [&] (int frame)
        {
            if (frame == 10240)
                instance.set (atFrame10240);
        });
    };
    const auto atDefaults = run ({}, {});
    const auto lowered = run ({ { "essThresh", -45.0f }, { "outputTrim", -3.0f } }, {});
    ASSERT_NE (firstDifference (lowered, atDefaults), -1);

    EXPECT_EQ (firstDifference (run ({ { "essThresh", nan }, { "outputTrim", nan } }, {}), atDefaults), -1)
        << "NaN from the start: the parameters keep their defaults";
    EXPECT_EQ (firstDifference (run ({ { "essThresh", -45.0f }, { "outputTrim", -3.0f } }, { { "essThresh", nan }, { "outputTrim", nan } }), lowered), -1)
        << "NaN later: the values before stand";
    EXPECT_EQ (firstDifference (run ({ { "essThresh", nan } }, { { "essThresh", -45.0f }, { "outputTrim", -3.0f } }),
                                run ({}, { { "essThresh", -45.0f }, { "outputTrim", -3.0f } })), -1)
        << "a number after NaN is applied as usual";
}

TEST_F (AudioInAHost, TheEnabledPortFadesToTheUntouchedInputAndBack)
{
    for (const int channels : { 1, 2 })
    {
        SCOPED_TRACE (std::to_string (channels) + " channel(s)");
        const auto input = testVoice (48000, channels);
        const int block = 256, off = 50 * block, on = 170 * block;   // both while the voice sounds
        const int fade = 960;   // 20 ms

        // With the trim down, the processed sound differs from the input wherever there is sound,
        // so that each fade shows.
        const Settings trimmed { { "outputTrim", -6.0f } };
        Instance steady (world, uriFor (channels), input.rate, trimmed);
        const auto processed = steady.process (input, block);

        Instance host (world, uriFor (channels), input.rate, trimmed);
        const auto out = host.process (input, block, [&] (int frame)
        {
            if (frame == off)
                host.port (enabledPort) = 0.0f;
            if (frame == on)
                host.port (enabledPort) = 1.0f;
        });

        EXPECT_TRUE (sameOver (out, processed, 0, off)) << "before the host's bypass";
        EXPECT_TRUE (sameOver (out, input, off + fade, on)) << "once faded out: the input, untouched";
        EXPECT_FALSE (sameOver (out, input, off, off + fade / 2)) << "it jumped to the input instead of fading";
        // Coming back, the processor has kept running: once faded in, exactly what it gives
        // when never bypassed.
        EXPECT_TRUE (sameOver (out, processed, on + fade, out.numFrames())) << "once faded back in";
        EXPECT_FALSE (sameOver (out, processed, on, on + fade / 2)) << "it jumped back instead of fading";

        // Through each fade every sample lies between the input and the processed sound.
        for (const int start : { off, on })
            for (std::size_t c = 0; c < static_cast<std::size_t> (channels); ++c)
                for (int i = start; i < start + fade; ++i)
                {
                    const auto k = static_cast<std::size_t> (i);
                    const float lo = std::min (input.channels[c][k], processed.channels[c][k]);
                    const float hi = std::max (input.channels[c][k], processed.channels[c][k]);
                    ASSERT_TRUE (out.channels[c][k] >= lo - 1e-6f && out.channels[c][k] <= hi + 1e-6f) << "frame " << i;
                }

        // Bypassed by the host when it activates the plug-in: nothing but the input comes out.
        Instance bypassed (world, uriFor (channels), input.rate);
        bypassed.port (enabledPort) = 0.0f;
        bypassed.deactivate();
        bypassed.activate();
        EXPECT_EQ (firstDifference (bypassed.process (input, 512), input), -1) << "bypassed from the start";
    }
}
} // namespace
