// Cost of the plug-in window on the message thread, drawn by the framework's software renderer
// into images, at the opening size and at the largest:
//   Tick       one timer tick: drain the ~12 history frames that 33 ms of 48 kHz audio publish,
//              then repaint the history view (a full 900-frame history), both meters and the
//              bypass light, as the tick asks;
//   TickParts  the same tick's pieces one by one (drain, view, ladder, arc, bypass light);
//   TickInWindow  the same tick as the framework repaints it inside the window: the window painted
//              with its children, clipped to the four components' rectangles, so the chassis
//              beneath them (none of the four is opaque) is drawn again too;
//   FullPaint  the whole window with every child, as after opening or resizing.
#include <VantorOrvanEditor.h>

#include "FrameworkMain.h"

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

void Tick (benchmark::State& state)
{
    Window w (static_cast<int> (state.range (0)), static_cast<int> (state.range (1)));
    auto& e = *w.editor;
    auto view = Window::canvasFor (e.getHistoryView());
    auto ladder = Window::canvasFor (e.getLadderMeter());
    auto arc = Window::canvasFor (e.getVuMeter());
    auto* bypassButton = e.getChildComponent (0);
    for (auto* child : e.getChildren())
        if (child->getTitle() == "Bypass")
            bypassButton = child;
    auto bypass = Window::canvasFor (*bypassButton);

    for (auto _ : state)
    {
        state.PauseTiming();
        w.play (framesPerTick);
        state.ResumeTiming();

        e.refresh();
        Window::paintInto (view, e.getHistoryView());
        Window::paintInto (ladder, e.getLadderMeter());
        Window::paintInto (arc, e.getVuMeter());
        Window::paintInto (bypass, *bypassButton);
        benchmark::DoNotOptimize (view.getPixelAt (10, 10));
    }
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

void TickInWindow (benchmark::State& state)
{
    Window w (static_cast<int> (state.range (0)), static_cast<int> (state.range (1)));
    auto& e = *w.editor;
    juce::RectangleList<int> dirty;
    for (auto* child : e.getChildren())
        if (child == &e.getHistoryView() || child == &e.getLadderMeter() || child == &e.getVuMeter()
            || child->getTitle() == "Bypass")
            dirty.add (child->getBounds());
    auto image = Window::canvasFor (e);

    for (auto _ : state)
    {
        state.PauseTiming();
        w.play (framesPerTick);
        state.ResumeTiming();

        e.refresh();
        juce::Graphics g (image);
        g.reduceClipRegion (dirty);
        e.paintEntireComponent (g, true);
        benchmark::DoNotOptimize (image.getPixelAt (10, 10));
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

BENCHMARK (Tick)->Args ({ 1000, 580 })->Args ({ 1700, 1000 })->Unit (benchmark::kMicrosecond);
BENCHMARK (TickParts)->Apply ([] (benchmark::internal::Benchmark* b)
{
    for (const auto& size : { std::pair { 1000, 580 }, { 1700, 1000 } })
        for (int part = 0; part < 5; ++part)
            b->Args ({ size.first, size.second, part });
})->Unit (benchmark::kMicrosecond);
BENCHMARK (TickInWindow)->Args ({ 1000, 580 })->Args ({ 1700, 1000 })->Unit (benchmark::kMicrosecond);
BENCHMARK (FullPaint)->Args ({ 1000, 580 })->Args ({ 1700, 1000 })->Unit (benchmark::kMicrosecond);

int main (int argc, char** argv)
{
    return orvanbench::runWithFramework (argc, argv);
}
