/*
 * Checks the processor as a host sees it. The fourteen parameters are compared, in index order,
 * against a table of ids, names, ranges, steps, units and defaults. Other tests cover the skewed
 * frequency mappings and where defaults sit on the 0..1 scale, the fixed answers to host queries,
 * editor creation, and which bus layouts are accepted. Each test builds its own processor, so no
 * state carries between tests.
 */
#include "OrvanProcessor.h"
#include "ParamIDs.h"

#include <gtest/gtest.h>

namespace
{
    // One expected parameter per row. id refers to a ParamIDs string rather than holding a copy,
    // and start, end, interval and defaultValue are in the parameter's own units.
    struct ParameterRow
    {
        const juce::String& id;
        const char* name;
        bool isBool;
        float start, end, interval, defaultValue;
        const char* label;
    };

    // Index order is what hosts see, so the table order is part of what is checked.
    const std::vector<ParameterRow>& parameterTable()
    {
        static const std::vector<ParameterRow> rows {
            { ParamIDs::essOn,      "Sibilance On",        true,  0, 1, 1, 1, "" },
            { ParamIDs::essFreq,    "Sibilance Frequency", false, 2000, 12000, 1, 6500, "Hz" },
            { ParamIDs::essThresh,  "Sibilance Threshold", false, -60, 0, 0.1f, -30, "dB" },
            { ParamIDs::essAmount,  "Sibilance Amount",    false, 0, 24, 0.1f, 10, "dB" },
            { ParamIDs::essWide,    "Sibilance Wide",      true,  0, 1, 1, 0, "" },
            { ParamIDs::essListen,  "Sibilance Listen",    true,  0, 1, 1, 0, "" },
            { ParamIDs::popOn,      "Pops On",             true,  0, 1, 1, 1, "" },
            { ParamIDs::popFreq,    "Pops Frequency",      false, 40, 300, 1, 120, "Hz" },
            { ParamIDs::popThresh,  "Pops Threshold",      false, -60, 0, 0.1f, -26, "dB" },
            { ParamIDs::popAmount,  "Pops Amount",         false, 0, 24, 0.1f, 12, "dB" },
            { ParamIDs::popWide,    "Pops Wide",           true,  0, 1, 1, 0, "" },
            { ParamIDs::popListen,  "Pops Listen",         true,  0, 1, 1, 0, "" },
            { ParamIDs::outputTrim, "Output",              false, -24, 12, 0.1f, 0, "dB" },
            { ParamIDs::bypass,     "Bypass",              true,  0, 1, 1, 0, "" },
        };
        return rows;
    }
}

TEST (Parameters, FourteenInTableOrderWithTheirDefaults)
{
    VantorOrvanProcessor processor;
    const auto& params = processor.getParameters();
    // ASSERT stops the test here, so the loop below never indexes past a shorter parameter list.
    ASSERT_EQ (params.size(), 14);

    for (size_t i = 0; i < parameterTable().size(); ++i)
    {
        const auto& row = parameterTable()[i];
        SCOPED_TRACE (row.id);
        // ASSERT rather than EXPECT, because every later check dereferences the cast pointer.
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (params[(int) i]);
        ASSERT_NE (ranged, nullptr);
        EXPECT_EQ (ranged->getParameterID(), row.id);
        EXPECT_EQ (ranged->getVersionHint(), 1);
        EXPECT_EQ (ranged->getName (100), juce::String (row.name));
        EXPECT_EQ (ranged->getLabel(), juce::String (row.label));
        EXPECT_TRUE (ranged->isAutomatable());
        EXPECT_FALSE (ranged->isMetaParameter());
        EXPECT_EQ (ranged->getCategory(), juce::AudioProcessorParameter::genericParameter);

        if (row.isBool)
            EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (ranged), nullptr);
        else
            EXPECT_NE (dynamic_cast<juce::AudioParameterFloat*> (ranged), nullptr);

        const auto& range = ranged->getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, row.start);
        EXPECT_FLOAT_EQ (range.end, row.end);
        // Only float rows compare the step, e.g. 0.1 dB for essThresh and whole hertz for essFreq.
        if (! row.isBool)
        {
            EXPECT_FLOAT_EQ (range.interval, row.interval);
        }

        // The raw value is in plain units, so it compares directly with the table's default, such
        // as 6500 Hz.
        auto* raw = processor.apvts.getRawParameterValue (row.id);
        ASSERT_NE (raw, nullptr);
        EXPECT_FLOAT_EQ (raw->load(), row.defaultValue);
    }
}

TEST (Parameters, SkewPutsTheCentreAtHalfway)
{
    // The expected skews equal ln 0.5 / ln((centre − start)/(end − start)). For 2000..12000 with
    // centre 5000 the ratio is 0.3, and ln 0.5/ln 0.3 ≈ 0.5757. For 40..300 with centre 110 it is
    // 70/260, giving ≈ 0.5282.
    EXPECT_FLOAT_EQ (VantorOrvanProcessor::skewForCentre (2000.0f, 12000.0f, 5000.0f), 0.5757167f);
    EXPECT_FLOAT_EQ (VantorOrvanProcessor::skewForCentre (40.0f, 300.0f, 110.0f), 0.5282384f);
    // A centre at the arithmetic middle needs no skew at all.
    EXPECT_FLOAT_EQ (VantorOrvanProcessor::skewForCentre (-10.0f, 10.0f, 0.0f), 1.0f);
}

TEST (Parameters, NormalisedMappings)
{
    VantorOrvanProcessor processor;
    struct Case { const juce::String& id; float normalised; float plain; float tolerance; };
    // Normalised 0.5 lands on each centre: 5000 Hz and 110 Hz, and −6 dB for the unskewed −24..12
    // trim. At 0.25, 2000 + 10000·0.25^(1/0.5757) ≈ 2900. The ends must match exactly.
    const Case cases[] {
        { ParamIDs::essFreq, 0.5f,  5000.0f,    0.05f },
        { ParamIDs::essFreq, 0.25f, 2900.0f,    0.05f },
        { ParamIDs::essFreq, 0.75f, 8067.16f,   0.05f },
        { ParamIDs::essFreq, 0.0f,  2000.0f,    0.0f },
        { ParamIDs::essFreq, 1.0f,  12000.0f,   0.0f },
        { ParamIDs::popFreq, 0.5f,  110.0f,     0.005f },
        { ParamIDs::popFreq, 0.25f, 58.85f,     0.005f },
        { ParamIDs::popFreq, 0.75f, 190.82f,    0.005f },
        { ParamIDs::outputTrim, 0.5f, -6.0f,    1.0e-4f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id + " at " + juce::String (c.normalised));
        const auto& range = processor.apvts.getParameter (c.id)->getNormalisableRange();
        EXPECT_NEAR (range.convertFrom0to1 (c.normalised), c.plain, c.tolerance);
        // The reverse mapping is checked too, with its tolerance in normalised units.
        EXPECT_NEAR (range.convertTo0to1 (c.plain), c.normalised, 1.0e-4f);
    }

    // The parameters themselves snap to whole hertz.
    EXPECT_FLOAT_EQ (processor.apvts.getParameter (ParamIDs::essFreq)->convertFrom0to1 (0.75f), 8067.0f);
    EXPECT_FLOAT_EQ (processor.apvts.getParameter (ParamIDs::popFreq)->convertFrom0to1 (0.25f), 59.0f);
}

TEST (Parameters, DefaultsSitAtTheirNormalisedPositions)
{
    VantorOrvanProcessor processor;
    struct Case { const juce::String& id; float normalised; };
    // Linear positions are (default − start)/(end − start): popThresh −26 in −60..0 gives 34/60,
    // and outputTrim 0 in −24..12 gives 24/36. essFreq follows the skew: (4500/10000)^0.5757 ≈
    // 0.6315.
    const Case cases[] {
        { ParamIDs::essFreq,    0.6314641f },
        { ParamIDs::popFreq,    0.5365418f },
        { ParamIDs::essThresh,  0.5f },
        { ParamIDs::popAmount,  0.5f },
        { ParamIDs::essAmount,  0.4166667f },
        { ParamIDs::popThresh,  0.5666667f },
        { ParamIDs::outputTrim, 0.6666667f },
        { ParamIDs::essOn,      1.0f },
        { ParamIDs::bypass,     0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        auto* p = processor.apvts.getParameter (c.id);
        EXPECT_NEAR (p->getDefaultValue(), c.normalised, 1.0e-6f);
        // getValue is checked as well as getDefaultValue, so a fresh instance really starts at its
        // defaults.
        EXPECT_NEAR (p->getValue(), c.normalised, 1.0e-6f);
    }
}

TEST (Processor, ReportsWhatHostsAsk)
{
    VantorOrvanProcessor processor;
    EXPECT_EQ (processor.getName(), juce::String ("Vantorix Orvan"));
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_EQ (processor.getLatencySamples(), 0);
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), juce::String ("Default"));
    EXPECT_FALSE (processor.supportsDoublePrecisionProcessing());
    // A Bypass parameter exists, yet none is reported as the host's bypass parameter.
    EXPECT_EQ (processor.getBypassParameter(), nullptr);
    EXPECT_TRUE (processor.hasEditor());

    // One input bus and one output bus, both stereo by default.
    EXPECT_EQ (processor.getBusCount (true), 1);
    EXPECT_EQ (processor.getBusCount (false), 1);
    EXPECT_EQ (processor.getBus (true, 0)->getName(), juce::String ("Input"));
    EXPECT_EQ (processor.getBus (false, 0)->getName(), juce::String ("Output"));
    EXPECT_EQ (processor.getMainBusNumInputChannels(), 2);
    EXPECT_EQ (processor.getMainBusNumOutputChannels(), 2);

    // Programs are fixed: neither selecting nor renaming changes anything.
    processor.setCurrentProgram (3);
    processor.changeProgramName (0, "x");
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), juce::String ("Default"));
}

TEST (Processor, CreatesAnEditor)
{
    VantorOrvanProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getAudioProcessor(), &processor);
}

TEST (Processor, BusLayouts)
{
    using Set = juce::AudioChannelSet;
    struct Case { const char* what; Set in, out; bool accepted; };
    // Only equal mono or stereo sets on both sides are accepted. Mismatched widths, a disabled
    // side, and sets wider than two channels (LCR, quad, 5.1) are refused.
    const Case cases[] {
        { "mono/mono",          Set::mono(),        Set::mono(),        true },
        { "stereo/stereo",      Set::stereo(),      Set::stereo(),      true },
        { "mono/stereo",        Set::mono(),        Set::stereo(),      false },
        { "stereo/mono",        Set::stereo(),      Set::mono(),        false },
        { "disabled/stereo",    Set::disabled(),    Set::stereo(),      false },
        { "disabled/mono",      Set::disabled(),    Set::mono(),        false },
        { "stereo/disabled",    Set::stereo(),      Set::disabled(),    false },
        { "disabled/disabled",  Set::disabled(),    Set::disabled(),    false },
        { "LCR/LCR",            Set::createLCR(),   Set::createLCR(),   false },
        { "quad/quad",          Set::quadraphonic(),Set::quadraphonic(),false },
        { "5.1/5.1",            Set::create5point1(),Set::create5point1(),false },
    };

    VantorOrvanProcessor processor;
    // One processor serves every case, since checkBusesLayoutSupported only queries the layout it
    // is given.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (processor.checkBusesLayoutSupported (layout), c.accepted);
    }

    // A layout without any buses counts as disabled in and out.
    EXPECT_FALSE (processor.isBusesLayoutSupported ({}));
}
