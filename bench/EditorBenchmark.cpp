// Cost of the plug-in window on the message thread, drawn by the framework's software renderer
// into images, at the opening size and at the largest:
//   Tick       one timer tick with the ~12 history frames that 33 ms of 48 kHz audio publish (a
//              full 900-frame history): the areas it asks to be painted again, painted as the
//              framework's window paints them (painting), and the same with the drain and the
//              requests (whole tick); the pixels painted per tick beside;
//   TickParts  the pieces one by one, each component painted whole (drain, view, ladder, arc,
//              bypass light);
//   FullPaint  the whole window with every child, as after opening or resizing.
#include <VantorOrvanEditor.h>

#include "FrameworkMain.h"
#include "../tests/common/RecordingPeer.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
constexpr int blockSize = 128;
constexpr int framesPerTick = 12;   // 33 ms at 48 kHz, one frame per 128 samples

struct Window
{
    Window (int width, int height)
    {
        juce::AudioProcessor::BusesLayout stereo;
        stereo.inputBuses.add (juce::AudioChannelSet::stereo());
        stereo.outputBuses.add (juce::AudioChannelSet::stereo());
        processor.setBusesLayout (stereo);
        processor.prepareToPlay (48000.0, blockSize);
        editor = std::make_unique<VantorOrvanEditor> (processor);
        editor->setSize (width, height);

        // A full history in which both sections reduce now and then.
        play (1000);
        editor->refresh();
    }

    // Publishes n history frames from a voice-like test signal.
    void play (int frames)
    {
        for (int f = 0; f < frames; ++f, ++block)
        {
            const float hiss = 0.02f + 0.4f * std::abs (std::sin (static_cast<float> (block) * 0.071f));
            const float thump = 0.02f + 0.5f * std::abs (std::sin (static_cast<float> (block) * 0.029f));
            for (int i = 0; i < blockSize; ++i)
            {
                const float t = static_cast<float> (block * blockSize + i) / 48000.0f;
                const float v = hiss * std::sin (juce::MathConstants<float>::twoPi * 6500.0f * t)
                              + thump * std::sin (juce::MathConstants<float>::twoPi * 80.0f * t);
                buffer.setSample (0, i, v);
                buffer.setSample (1, i, v);
            }
            processor.processBlock (buffer, midi);
        }
    }

    static juce::Image canvasFor (const juce::Component& c)
    {
        return juce::Image (juce::Image::ARGB, std::max (c.getWidth(), 1), std::max (c.getHeight(), 1), true,
                            juce::SoftwareImageType());
    }

    static void paintInto (juce::Image& image, juce::Component& c)
    {
        juce::Graphics g (image);
        c.paintEntireComponent (g, false);
    }

    VantorOrvanProcessor processor;
    std::unique_ptr<VantorOrvanEditor> editor;
    juce::AudioBuffer<float> buffer { 2, blockSize };
    juce::MidiBuffer midi;
    int block = 0;
};

// One tick as a window on the screen takes it: the tick asks for areas to be painted again, and
// the window paints those areas (each cleared, then the window with its children clipped to
// them) into the image it hands to the X server. The third argument 0 times the painting alone; 1 the
// whole tick, the drain and the paint requests included. The counter "pixels" is the area painted
// per tick, what goes to the X server.
void Tick (benchmark::State& state)
{
    Window w (static_cast<int> (state.range (0)), static_cast<int> (state.range (1)));
    const bool whole = state.range (2) == 1;
    state.SetLabel (whole ? "whole tick" : "painting");
    testpeer::RecordingWindow window (*w.editor);
    double pixels = 0.0;

    for (auto _ : state)
    {
        state.PauseTiming();
        w.play (framesPerTick);
        if (! whole)
            w.editor->refresh();
        state.ResumeTiming();

        if (whole)
            w.editor->refresh();
        const auto painted = window.paintPending();
        benchmark::DoNotOptimize (window.screen.getPixelAt (10, 10));

        state.PauseTiming();
        for (const auto& r : painted)
            pixels += r.getWidth() * r.getHeight();
        state.ResumeTiming();
    }
    state.counters["pixels"] = benchmark::Counter (pixels, benchmark::Counter::kAvgIterations);
}

void TickParts (benchmark::State& state)
{
    Window w (static_cast<int> (state.range (0)), static_cast<int> (state.range (1)));
    auto& e = *w.editor;
    const auto part = state.range (2);
    juce::Component* target = nullptr;
    if (part == 1) target = &e.getHistoryView();
    if (part == 2) target = &e.getLadderMeter();
    if (part == 3) target = &e.getVuMeter();
    if (part == 4)
        for (auto* child : e.getChildren())
            if (child->getTitle() == "Bypass")
                target = child;
    auto image = target != nullptr ? Window::canvasFor (*target) : juce::Image();

    static const char* const names[] { "drain", "history view", "ladder", "arc", "bypass light" };
    state.SetLabel (names[part]);

    for (auto _ : state)
    {
        if (part == 0)
        {
            state.PauseTiming();
            w.play (framesPerTick);
            state.ResumeTiming();
            e.refresh();
        }
        else
        {
            Window::paintInto (image, *target);
        }
    }
}

void FullPaint (benchmark::State& state)
{
    Window w (static_cast<int> (state.range (0)), static_cast<int> (state.range (1)));
    auto image = Window::canvasFor (*w.editor);
    for (auto _ : state)
    {
        juce::Graphics g (image);
        w.editor->paintEntireComponent (g, true);
        benchmark::DoNotOptimize (image.getPixelAt (10, 10));
    }
}
} // namespace

BENCHMARK (Tick)->Args ({ 1000, 580, 0 })->Args ({ 1000, 580, 1 })->Args ({ 1700, 1000, 0 })->Args ({ 1700, 1000, 1 })->Unit (benchmark::kMicrosecond);
BENCHMARK (TickParts)->Apply ([] (benchmark::internal::Benchmark* b)
{
    for (const auto& size : { std::pair { 1000, 580 }, { 1700, 1000 } })
        for (int part = 0; part < 5; ++part)
            b->Args ({ size.first, size.second, part });
})->Unit (benchmark::kMicrosecond);
BENCHMARK (FullPaint)->Args ({ 1000, 580 })->Args ({ 1700, 1000 })->Unit (benchmark::kMicrosecond);

int main (int argc, char** argv)
{
    return orvanbench::runWithFramework (argc, argv);
}
