#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <thread>

// Plays a signal through a processor on a thread of its own, block after block, the way a host's
// audio thread does, until stopped. Counts the blocks and notes any output that is not finite.
class BackgroundAudio
{
public:
    // signal(n) gives the n-th sample of the input, the same on every channel.
    BackgroundAudio (juce::AudioProcessor& processor, int channels, int blockSize,
                     std::function<float (juce::int64)> signal, std::chrono::microseconds pause)
        : thread ([this, &processor, channels, blockSize, signal = std::move (signal), pause]
          {
              juce::AudioBuffer<float> buffer (channels, blockSize);
              juce::MidiBuffer midi;
              for (juce::int64 position = 0; ! stopping.load(); position += blockSize)
              {
                  for (int i = 0; i < blockSize; ++i)
                  {
                      const float s = signal (position + i);
                      for (int c = 0; c < channels; ++c)
                          buffer.setSample (c, i, s);
                  }
                  processor.processBlock (buffer, midi);
                  for (int c = 0; c < channels; ++c)
                      for (int i = 0; i < blockSize; ++i)
                          if (! std::isfinite (buffer.getSample (c, i)))
                              finite = false;
                  blocks.fetch_add (1);
                  std::this_thread::sleep_for (pause);
              }
          })
    {
    }

    ~BackgroundAudio() { stop(); }

    void stop()
    {
        stopping = true;
        if (thread.joinable())
            thread.join();
    }

    int blocksProcessed() const noexcept { return blocks.load(); }
    bool outputWasFinite() const noexcept { return finite.load(); }

private:
    std::atomic<bool> stopping { false };
    std::atomic<int> blocks { 0 };
    std::atomic<bool> finite { true };
    std::thread thread;   // last: it starts once everything above exists
};
