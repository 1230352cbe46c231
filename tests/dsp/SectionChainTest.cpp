#include "SectionChain.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

using orvantest::ChainSettings;

namespace
{
constexpr double rate = 48000.0;

// Settings under which both sections work hard on the speech-like signal.
ChainSettings busySettings()
{
    ChainSettings s;
    s.essThresholdDb = -40.0f;
    s.popThresholdDb = -30.0f;
    return s;
}

std::vector<float> rightChannel (std::size_t size)
{
    orvantest::SpeechOptions options;
    options.seed = 99;
    options.pitchHz = 230.0;
    auto right = orvantest::speechLike (rate, static_cast<double> (size) / rate + 0.1, options);
    right.resize (size);
    for (auto& x : right)
        x *= 0.5f;
    return right;
}

// The chain runs each section over a whole chunk at a time, in vector code; frame by frame, the
// sections' own processSample (the formulas as they read) must give the same within -120 dB of
// the signal, with every LISTEN combination, in both modes, mono and stereo, while both detectors
// glide in the middle of the speech. The filters are the same arithmetic in both; only the
// last-bit rounding of the level's logarithm and the gain's power may differ.
TEST (SectionChain, ListenTableMatchesTheSectionsFrameByFrame)
{
    const auto left = orvantest::speechLike (rate, 1.0);
    const auto right = rightChannel (left.size());

    for (const bool stereo : { false, true })
        for (const bool wide : { false, true })
            for (const bool essListen : { false, true })
                for (const bool popListen : { false, true })
                {
                    auto settings = busySettings();
                    settings.essWide = settings.popWide = wide;
                    settings.essFrequencyHz = 8000.0f;
                    settings.popFrequencyHz = 90.0f;
                    settings.essListen = essListen;
                    settings.popListen = popListen;

                    SectionChain chain;
                    orvantest::prepareChain (chain, rate, ChainSettings {});
                    auto out0 = left;
                    auto out1 = right;
                    // New frequencies half way through, at a block start; at three quarters the
                    // sibilance section goes off and releases while its level keeps moving.
                    auto later = settings;
                    later.essFrequencyHz = 3000.0f;
                    later.popFrequencyHz = 250.0f;
                    auto last = later;
                    last.essOn = false;
                    constexpr int block = 512;
                    const std::size_t change = (left.size() / 2 / block) * block;
                    const std::size_t off = (left.size() * 3 / 4 / block) * block;
                    std::vector<std::pair<float, float>> levelsAfterBlock; // sibilance, pops
                    for (std::size_t start = 0; start < left.size(); start += block)
                    {
                        const int n = static_cast<int> (std::min<std::size_t> (block, left.size() - start));
                        orvantest::processBlock (chain, start < change ? settings : (start < off ? later : last),
                                                 out0.data() + start, stereo ? out1.data() + start : nullptr, n);
                        levelsAfterBlock.emplace_back (chain.sibilance.levelDb, chain.pops.levelDb);
                    }

                    // The same two sections driven by hand give x, u (after sibilance), w (after pops).
                    SectionChain sections;
                    orvantest::prepareChain (sections, rate, ChainSettings {});
                    orvantest::applySettings (sections, settings);
                    float most = 0.0f, inputPeak = 0.0f, largestDifference = 0.0f;
                    std::size_t exactFrames = 0;
                    for (std::size_t n = 0; n < left.size(); ++n)
                    {
                        if (n == change)
                            orvantest::applySettings (sections, later);
                        if (n == off)
                            orvantest::applySettings (sections, last);
                        sections.sibilance.advanceGlide();
                        sections.pops.advanceGlide();
                        const float x0 = left[n];
                        const float x1 = stereo ? right[n] : 0.0f;
                        const auto u = sections.sibilance.processSample (x0, x1, stereo);
                        const auto w = sections.pops.processSample (u.y0, u.y1, stereo);

                        float expected0 = w.y0, expected1 = w.y1;
                        if (essListen && popListen)
                            expected0 = x0 - w.y0, expected1 = x1 - w.y1;
                        else if (essListen)
                            expected0 = x0 - u.y0, expected1 = x1 - u.y1;
                        else if (popListen)
                            expected0 = u.y0 - w.y0, expected1 = u.y1 - w.y1;

                        inputPeak = std::max ({ inputPeak, std::abs (x0), std::abs (x1) });
                        const float difference = std::max (std::abs (out0[n] - expected0), stereo ? std::abs (out1[n] - expected1) : 0.0f);
                        largestDifference = std::max (largestDifference, difference);
                        exactFrames += difference == 0.0f ? 1u : 0u;
                        most = std::max (most, std::abs (expected0));

                        // The levels the history reads after each block.
                        if ((n + 1) % block == 0 || n + 1 == left.size())
                        {
                            const auto& [essLevel, popLevel] = levelsAfterBlock[n / block];
                            ASSERT_NEAR (essLevel, sections.sibilance.levelDb, 1.0e-3f) << "frame " << n;
                            ASSERT_NEAR (popLevel, sections.pops.levelDb, 1.0e-3f) << "frame " << n;
                        }
                    }
                    const auto which = ::testing::Message() << "stereo " << stereo << " wide " << wide << " essListen " << essListen
                                                            << " popListen " << popListen;
                    EXPECT_LT (largestDifference, 1.0e-6f * inputPeak) << which;
                    // Most frames come out bit for bit: the vector maths rarely rounds otherwise.
                    EXPECT_GT (exactFrames, left.size() / 2) << which;
                    EXPECT_GT (most, 0.01f) << "the case must hear something";
                    if (! stereo)
                    {
                        EXPECT_EQ (out1, right) << "a mono call must not touch a second channel";
                    }
                }
}

// Both sections pass their input unchanged while they reduce nothing, so LISTEN on both
// is exact silence: below the thresholds, and with both sections Off.
TEST (SectionChain, BothListensWithoutReductionAreExactSilence)
{
    ChainSettings belowThresholds;
    belowThresholds.essThresholdDb = belowThresholds.popThresholdDb = 0.0f;
    ChainSettings off = busySettings();
    off.essOn = off.popOn = false;

    const auto input = orvantest::speechLike (rate, 1.0);
    for (auto settings : { belowThresholds, off })
        for (const bool wide : { false, true })
        {
            settings.essListen = settings.popListen = true;
            settings.essWide = settings.popWide = wide;
            SectionChain chain;
            orvantest::prepareChain (chain, rate);
            auto left = input;
            auto right = rightChannel (input.size());
            orvantest::processInBlocks (chain, settings, left, &right, 512);
            for (std::size_t n = 0; n < input.size(); ++n)
            {
                ASSERT_EQ (left[n], 0.0f) << "sections on " << settings.essOn << ", wide " << wide << ", frame " << n;
                ASSERT_EQ (right[n], 0.0f) << "sections on " << settings.essOn << ", wide " << wide << ", frame " << n;
            }
            EXPECT_GT (chain.sibilance.levelDb, -60.0f) << "the detectors keep running";
        }
}

TEST (SectionChain, SibilanceListenInWideIsTheInputScaledByWhatIsTurnedDown)
{
    const auto input = orvantest::speechLike (rate, 1.0);
    auto settings = busySettings();
    settings.essWide = true;
    settings.essListen = true;

    SectionChain chain;
    orvantest::prepareChain (chain, rate);
    orvantest::applySettings (chain, settings);
    float lowestGain = 1.0f;
    for (float x : input)
    {
        float y = x;
        chain.process (&y, nullptr, 1);
        const float expected = (1.0f - chain.sibilance.gain) * x;
        ASSERT_NEAR (y, expected, 1e-6f * std::abs (x) + 1e-30f);
        lowestGain = std::min (lowestGain, chain.sibilance.gain);
    }
    EXPECT_LT (lowestGain, 0.5f);
}

// The same input cut into host blocks of different sizes (each cut into chunks of 128) must
// give the same output sample for sample: the host's block size is not the listener's choice.
TEST (SectionChain, OutputDoesNotDependOnTheHostBlockSize)
{
    const auto left = orvantest::speechLike (rate, 3.0);
    const auto right = rightChannel (left.size());

    // Prepared at one set of frequencies and run at another, so both detectors glide.
    ChainSettings prepared;
    auto settings = busySettings();
    settings.essFrequencyHz = 9000.0f;
    settings.popFrequencyHz = 200.0f;

    for (const bool stereo : { false, true })
    {
        std::vector<float> reference0, reference1;
        for (const int blockSize : { 4096, 1, 7, 64, 128, 300, 512 })
        {
            SectionChain chain;
            orvantest::prepareChain (chain, rate, prepared);
            auto out0 = left;
            auto out1 = right;
            orvantest::processInBlocks (chain, settings, out0, stereo ? &out1 : nullptr, blockSize);
            if (reference0.empty())
            {
                reference0 = out0;
                reference1 = out1;
                ASSERT_NE (out0, left) << "the sections must be working";
                continue;
            }
            for (std::size_t n = 0; n < left.size(); ++n)
            {
                ASSERT_EQ (out0[n], reference0[n]) << "blocks of " << blockSize << ", stereo " << stereo << ", frame " << n;
                if (stereo)
                {
                    ASSERT_EQ (out1[n], reference1[n]) << "blocks of " << blockSize << ", frame " << n;
                }
            }
        }
    }
}

// A whole host block through processBlock() must give what its chunks give through process() one
// after the other, bit for bit, with the readings the history takes after each chunk. In mono
// without LISTEN the sibilance section runs a chunk ahead of the pops section and the pops
// section's shelf a chunk behind; the cases cover that path in both modes, with a short last
// chunk, glide steps that fall on different frames in the two sections (prepared apart), a NaN
// that breaks both sections in the middle of a block, and the paths that take the chunks one by
// one (LISTEN, stereo).
TEST (SectionChain, WholeBlocksGiveWhatTheirChunksGive)
{
    const auto left = orvantest::speechLike (rate, 1.5);
    const auto right = rightChannel (left.size());
    ChainSettings prepared;
    auto settings = busySettings();
    settings.essFrequencyHz = 9000.0f;   // both detectors glide
    settings.popFrequencyHz = 200.0f;

    struct Case
    {
        const char* name;
        bool stereo, essListen;
        int wideFrom;   // the frame from which both sections turn down in WIDE, or -1
        int blockSize, glideOffset;
        bool nan;
        int negativeZeros = 0;   // frames of -0 before the voice
    };
    const Case cases[] = { { "mono, blocks of 512", false, false, -1, 512, 0, false },
                           { "mono, blocks of 300", false, false, -1, 300, 0, false },
                           { "mono, blocks of 2048", false, false, -1, 2048, 0, false },
                           { "mono, BAND then WIDE", false, false, 35000, 700, 0, false },
                           { "mono, glide steps apart", false, false, -1, 512, 5, false },
                           { "mono, a NaN inside a block", false, false, -1, 1000, 0, true },
                           { "mono WIDE, a NaN inside a block", false, false, 0, 1000, 0, true },
                           { "mono, LISTEN", false, true, -1, 512, 0, false },
                           { "stereo", true, false, -1, 512, 0, false },
                           // The resting 0 dB shelf hands its input on as it is, -0 included.
                           { "mono, -0 before the voice", false, false, -1, 512, 0, false, 2 * SectionChain::maxChunk } };
    for (const auto& c : cases)
    {
        settings.essListen = c.essListen;
        settings.essWide = settings.popWide = false;
        // After the zeros the pops section starts working in the chunk right after them, beside
        // the shelf's run over them.
        settings.popThresholdDb = c.negativeZeros > 0 ? -40.0f : busySettings().popThresholdDb;
        SectionChain whole, chunked;
        for (auto* chain : { &whole, &chunked })
        {
            orvantest::prepareChain (*chain, rate, prepared);
            chain->pops.glideCounter = c.glideOffset;
            orvantest::applySettings (*chain, settings);
        }
        auto wholeLeft = left, wholeRight = right;
        std::fill_n (wholeLeft.begin(), c.negativeZeros, -0.0f);
        if (c.nan)
            wholeLeft[20000 + 3 * SectionChain::maxChunk + 5] = std::numeric_limits<float>::quiet_NaN();
        auto chunkedLeft = wholeLeft, chunkedRight = wholeRight;

        int recovered = 0;
        for (std::size_t start = 0; start < left.size(); start += static_cast<std::size_t> (c.blockSize))
        {
            const int n = static_cast<int> (std::min<std::size_t> (static_cast<std::size_t> (c.blockSize), left.size() - start));
            if (c.wideFrom >= 0 && start >= static_cast<std::size_t> (c.wideFrom))
                for (auto* chain : { &whole, &chunked })
                    chain->sibilance.wide = chain->pops.wide = true;
            SectionChain::ChunkReadings readings[SectionChain::maxBlockChunks];
            whole.processBlock (wholeLeft.data() + start, c.stereo ? wholeRight.data() + start : nullptr, n, readings);
            for (int chunk = 0; chunk * SectionChain::maxChunk < n; ++chunk)
            {
                const auto at = start + static_cast<std::size_t> (chunk * SectionChain::maxChunk);
                chunked.process (chunkedLeft.data() + at, c.stereo ? chunkedRight.data() + at : nullptr,
                                 std::min (SectionChain::maxChunk, n - chunk * SectionChain::maxChunk));
                const auto& r = readings[chunk];
                const std::string where = std::string (c.name) + ", chunk at " + std::to_string (at);
                ASSERT_EQ (r.sibilanceLevelDb, chunked.sibilance.levelDb) << where;
                ASSERT_EQ (r.sibilanceReductionDb, chunked.sibilance.reductionDb) << where;
                ASSERT_EQ (r.popsLevelDb, chunked.pops.levelDb) << where;
                ASSERT_EQ (r.popsReductionDb, chunked.pops.reductionDb) << where;
                recovered += (r.sibilanceLevelDb == -120.0f && at > 20000 && at < 21000) ? 1 : 0;
            }
        }
        for (std::size_t i = 0; i < left.size(); ++i)
        {
            // Compared as bits, so that NaN outputs count as equal.
            ASSERT_EQ (std::bit_cast<std::uint32_t> (wholeLeft[i]), std::bit_cast<std::uint32_t> (chunkedLeft[i])) << c.name << ", frame " << i;
            ASSERT_EQ (std::bit_cast<std::uint32_t> (wholeRight[i]), std::bit_cast<std::uint32_t> (chunkedRight[i])) << c.name << ", frame " << i;
        }
        EXPECT_NE (wholeLeft, left) << c.name << ": the sections must be working";
        if (c.nan)
        {
            EXPECT_GE (recovered, 1) << "the NaN must break the sibilance section, which is cleared after that chunk";
            EXPECT_TRUE (std::all_of (wholeLeft.begin() + 20000 + 4 * SectionChain::maxChunk, wholeLeft.end(),
                                      [] (float x) { return std::isfinite (x); }))
                << "the output must be finite again from the next chunk";
        }
    }
}

// A second preparation, here at another rate, leaves nothing behind: the chain then sounds
// exactly like a new one.
TEST (SectionChain, PreparingAgainStartsAfresh)
{
    const auto first = orvantest::speechLike (rate, 1.0);
    orvantest::SpeechOptions other;
    other.seed = 3;
    const auto second = orvantest::speechLike (44100.0, 1.0, other);
    const auto settings = busySettings();

    for (const bool wide : { false, true })
    {
        auto s = settings;
        s.essWide = s.popWide = wide;

        SectionChain used;
        orvantest::prepareChain (used, rate);
        auto scratch = first;
        auto scratchRight = first;
        orvantest::processInBlocks (used, s, scratch, &scratchRight, 512);
        ASSERT_GT (used.pops.reductionDb + used.sibilance.reductionDb, 0.0f) << "stop the first run mid-reduction";
        orvantest::prepareChain (used, 44100.0);

        SectionChain fresh;
        orvantest::prepareChain (fresh, 44100.0);

        auto a = second, aRight = second;
        auto b = second, bRight = second;
        orvantest::processInBlocks (used, s, a, &aRight, 512);
        orvantest::processInBlocks (fresh, s, b, &bRight, 512);
        EXPECT_EQ (a, b) << "wide " << wide;
        EXPECT_EQ (aRight, bRight) << "wide " << wide;
    }
}

struct BadSampleCase
{
    float value;
    bool stereo;
    bool badInSecondChannel;
    bool wide;
};

std::string describe (const BadSampleCase& c)
{
    return std::to_string (c.value) + (c.stereo ? " stereo" : " mono") + (c.badInSecondChannel ? " (right)" : "")
         + (c.wide ? " WIDE" : " BAND");
}

class NonFiniteInput : public ::testing::TestWithParam<BadSampleCase>
{
};

TEST_P (NonFiniteInput, OutputIsFiniteAgainFromTheNextChunk)
{
    const auto c = GetParam();
    auto settings = busySettings();
    settings.essWide = settings.popWide = c.wide;

    auto left = orvantest::speechLike (rate, 2.0);
    auto right = rightChannel (left.size());
    constexpr int chunk = SectionChain::maxChunk;
    constexpr std::size_t badChunk = 100;
    (c.badInSecondChannel ? right : left)[badChunk * chunk + 37] = c.value;

    SectionChain chain;
    orvantest::prepareChain (chain, rate);
    orvantest::applySettings (chain, settings);
    float mostReductionAfter = 0.0f;
    for (std::size_t start = 0; start + chunk <= left.size(); start += chunk)
    {
        chain.process (left.data() + start, c.stereo ? right.data() + start : nullptr, chunk);
        if (start / chunk <= badChunk)
            continue;
        for (std::size_t n = start; n < start + chunk; ++n)
        {
            ASSERT_TRUE (std::isfinite (left[n])) << describe (c) << ", frame " << n;
            if (c.stereo)
            {
                ASSERT_TRUE (std::isfinite (right[n])) << describe (c) << ", frame " << n;
            }
        }
        for (const auto* s : { &chain.sibilance, &chain.pops })
        {
            ASSERT_TRUE (std::isfinite (s->levelDb)) << describe (c);
            ASSERT_TRUE (std::isfinite (s->reductionDb)) << describe (c);
        }
        mostReductionAfter = std::max (mostReductionAfter, chain.sibilance.reductionDb);
    }
    EXPECT_GT (mostReductionAfter, 1.0f) << describe (c) << ": the section must work again afterwards";
}

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

INSTANTIATE_TEST_SUITE_P (Cases, NonFiniteInput,
                          ::testing::Values (BadSampleCase { nan, false, false, false },
                                             BadSampleCase { nan, false, false, true },
                                             BadSampleCase { nan, true, false, false },
                                             BadSampleCase { nan, true, true, false },
                                             BadSampleCase { inf, false, false, false },
                                             BadSampleCase { -inf, true, true, true },
                                             BadSampleCase { inf, true, false, false }));

TEST (SectionChain, HugeAndSubnormalInputStayFinite)
{
    struct Case
    {
        const char* name;
        float scale;
    };
    for (const auto c : { Case { "1e30", 1e30f }, Case { "subnormal", 1e-40f } })
        for (const bool wide : { false, true })
        {
            auto settings = busySettings();
            settings.essWide = settings.popWide = wide;
            auto left = orvantest::speechLike (rate, 1.0);
            auto right = rightChannel (left.size());
            const std::size_t extremeEnd = left.size() / 2;
            for (std::size_t n = 0; n < extremeEnd; ++n)
            {
                left[n] = (n % 2 == 0 ? 1.0f : -0.5f) * c.scale;
                right[n] = (n % 3 == 0 ? -1.0f : 0.25f) * c.scale;
            }

            SectionChain chain;
            orvantest::prepareChain (chain, rate);
            orvantest::processInBlocks (chain, settings, left, &right, 512);
            for (std::size_t n = 0; n < left.size(); ++n)
            {
                ASSERT_TRUE (std::isfinite (left[n])) << c.name << " wide " << wide << ", frame " << n;
                ASSERT_TRUE (std::isfinite (right[n])) << c.name << " wide " << wide << ", frame " << n;
            }
            EXPECT_TRUE (std::isfinite (chain.sibilance.levelDb) && std::isfinite (chain.pops.levelDb));
        }
}

// The plug-in's audio callback runs with flush-to-zero and denormals-are-zero on; so does
// this test, and with them on nothing subnormal may leave the chain, also while the filters
// ring out into silence.
TEST (SectionChain, NoNanInfOrSubnormalOutputOverTheSampleRates)
{
    const orvantest::ScopedFlushToZero ftz;

    ChainSettings extreme;
    extreme.essFrequencyHz = 12000.0f;
    extreme.popFrequencyHz = 40.0f;
    extreme.essThresholdDb = extreme.popThresholdDb = -60.0f;
    extreme.essAmountDb = extreme.popAmountDb = 24.0f;
    ChainSettings wide = busySettings();
    wide.essWide = wide.popWide = true;
    wide.essFrequencyHz = 2000.0f;
    wide.popFrequencyHz = 300.0f;

    for (const double sampleRate : { 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 })
        for (const auto& settings : { busySettings(), extreme, wide })
            for (const bool stereo : { false, true })
            {
                auto left = orvantest::speechLike (sampleRate, 0.6);
                left.resize (left.size() + static_cast<std::size_t> (2.0 * sampleRate), 0.0f); // ring out
                auto right = left;
                for (auto& x : right)
                    x *= -0.7f;

                SectionChain chain;
                orvantest::prepareChain (chain, sampleRate, settings);
                orvantest::processInBlocks (chain, settings, left, stereo ? &right : nullptr, 4096);
                for (std::size_t n = 0; n < left.size(); ++n)
                    for (const float y : { left[n], right[n] })
                    {
                        ASSERT_TRUE (std::isfinite (y)) << sampleRate << " Hz, frame " << n;
                        if (ftz.available)
                        {
                            ASSERT_NE (std::fpclassify (y), FP_SUBNORMAL) << sampleRate << " Hz, frame " << n;
                        }
                    }
            }
}
} // namespace
