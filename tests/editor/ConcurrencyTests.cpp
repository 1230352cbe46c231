// The window and the audio thread together: one thread plays a real voice through the processor
// while the message thread runs the window's timer, moves parameters as host automation would and
// saves and restores the state. Built with -DORVAN_SANITIZE=thread this is the race check.
#include "EditorTestSupport.h"

#include "../common/BackgroundAudio.h"
#include "../dsp/WavFile.h"

#include <ParamIDs.h>


TEST (EditorConcurrency, TheWindowRunsWhileAnotherThreadProcessesARealVoice)
{
    const auto voice = orvantest::readWav16 (std::string (ORVAN_TEST_AUDIO_DIR) + "/Side_Left.wav");
    ASSERT_TRUE (voice.error.empty()) << voice.error;
    const auto& samples = voice.channels[0];
    ASSERT_GT (samples.size(), 4096u);

    auto processor = edtest::makeProcessor (2);
    processor->prepareToPlay (voice.sampleRate, 512);

    BackgroundAudio audio (*processor, 2, 512, [&samples] (juce::int64 n) { return samples[static_cast<size_t> (n) % samples.size()]; },
                           std::chrono::microseconds (200));

    juce::Random random (7);
    {
        VantorOrvanEditor editor (*processor);
        juce::MemoryBlock saved;
        float loudest = -100.0f;
        processor->getStateInformation (saved);

        for (int round = 0; round < 30; ++round)
        {
            // Automation: a few parameters moved from the message thread.
            edtest::setPlain (*processor, ParamIDs::essThresh, -60.0f + 50.0f * random.nextFloat());
            edtest::setPlain (*processor, ParamIDs::popOn, random.nextBool() ? 1.0f : 0.0f);
            edtest::setPlain (*processor, ParamIDs::outputTrim, -6.0f + 6.0f * random.nextFloat());
            edtest::setPlain (*processor, ParamIDs::essWide, random.nextBool() ? 1.0f : 0.0f);

            if (round % 5 == 4)
            {
                processor->getStateInformation (saved);
                processor->setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
            }
            edtest::pumpFor (35);   // about one timer tick, with repaints queued
            (void) edtest::render (editor);
            loudest = std::max (loudest, editor.getLadderMeter().levelDb);   // the voice has pauses
        }

        EXPECT_GT (editor.getHistoryView().getCount(), 0);
        EXPECT_GT (loudest, -40.0f);
    }

    audio.stop();
    EXPECT_GT (audio.blocksProcessed(), 20);
    EXPECT_TRUE (audio.outputWasFinite());
}
