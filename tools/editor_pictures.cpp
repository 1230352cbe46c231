// Renders the plug-in window as a user sees it, for a reviewer to look at without a host:
//
//     orvan_editor_pictures <folder> <voice.wav>   (the test suite uses <build>/pictures/editor)
//
// Each picture comes from a real processor that has played the voice recording, so the history
// view and the meters show real levels and reductions. The user's folders point at a temporary
// directory, so choosing Spanish for one picture never touches the real settings file. The
// program reads every file back and fails unless all of them were written at the right size.
#include <VantorOrvanEditor.h>
#include <ParamIDs.h>

#include "../tests/dsp/WavFile.h"
#include "ScratchHome.h"

#include <cmath>
#include <iostream>

namespace
{
struct Picture
{
    juce::String name;
    int width, height;
    float scale;
    bool spanish;
    bool popsOff;
};

void setPlain (VantorOrvanProcessor& p, const juce::String& id, float value)
{
    if (auto* param = p.apvts.getParameter (id))
        param->setValueNotifyingHost (param->convertTo0to1 (value));
}

// Plays the voice through the processor in host-sized blocks, letting the window take its history
// as its timer would (a tick every 33 ms of audio): the whole recording, then again up to its
// loudest block, so that the picture catches the meters in the middle of a word.
void play (VantorOrvanProcessor& processor, VantorOrvanEditor& editor, const orvantest::WavFile& voice)
{
    constexpr size_t block = 512;
    const auto& left = voice.channels.front();
    const auto& right = voice.channels.back();
    const auto samplesPerTick = static_cast<size_t> (voice.sampleRate * 0.033);

    size_t loudestEnd = std::min (block, left.size());
    float loudest = 0.0f;
    for (size_t i = 0; i < left.size(); ++i)
        if (std::abs (left[i]) > loudest)
        {
            loudest = std::abs (left[i]);
            loudestEnd = std::min (left.size(), (i / block + 1) * block);
        }

    juce::AudioBuffer<float> buffer (2, static_cast<int> (block));
    juce::MidiBuffer midi;
    size_t sinceTick = 0;
    const auto playUntil = [&] (size_t end)
    {
        for (size_t start = 0; start < end; start += block)
        {
            const auto n = std::min (block, end - start);
            buffer.setSize (2, static_cast<int> (n), false, false, true);
            for (size_t i = 0; i < n; ++i)
            {
                buffer.setSample (0, static_cast<int> (i), left[start + i]);
                buffer.setSample (1, static_cast<int> (i), right[start + i]);
            }
            processor.processBlock (buffer, midi);

            sinceTick += n;
            if (sinceTick >= samplesPerTick)
            {
                editor.refresh();
                sinceTick = 0;
            }
        }
    };

    playUntil (left.size());
    playUntil (loudestEnd);
    editor.refresh();
}

bool render (const Picture& picture, const juce::File& folder, const orvantest::WavFile& voice)
{
    VantorTooltips::writeLanguageSetting (picture.spanish ? 1 : 0);

    VantorOrvanProcessor processor;
    juce::AudioProcessor::BusesLayout stereo;
    stereo.inputBuses.add (juce::AudioChannelSet::stereo());
    stereo.outputBuses.add (juce::AudioChannelSet::stereo());
    processor.setBusesLayout (stereo);
    processor.prepareToPlay (voice.sampleRate, 512);
    if (picture.popsOff)
        setPlain (processor, ParamIDs::popOn, 0.0f);

    VantorOrvanEditor editor (processor);
    editor.setSize (picture.width, picture.height);
    play (processor, editor, voice);

    const auto image = editor.createComponentSnapshot (editor.getLocalBounds(), true, picture.scale);
    const auto file = folder.getChildFile (picture.name + ".png");
    file.deleteFile();
    {
        juce::FileOutputStream out (file);
        if (! out.openedOk() || ! juce::PNGImageFormat().writeImageToStream (image, out))
            return false;
    }

    const auto back = juce::ImageFileFormat::loadFrom (file);
    const auto expectedWidth = juce::roundToInt (static_cast<float> (picture.width) * picture.scale);
    const auto expectedHeight = juce::roundToInt (static_cast<float> (picture.height) * picture.scale);
    if (back.getWidth() != expectedWidth || back.getHeight() != expectedHeight)
    {
        std::cerr << file.getFullPathName() << ": " << back.getWidth() << " x " << back.getHeight() << ", expected "
                  << expectedWidth << " x " << expectedHeight << "\n";
        return false;
    }
    std::cout << file.getFullPathName() << "\n";
    return true;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::cerr << "usage: orvan_editor_pictures <folder> <voice.wav>\n";
        return 2;
    }

    const auto voice = orvantest::readWav16 (argv[2]);
    if (! voice.error.empty() || voice.channels.empty())
    {
        std::cerr << argv[2] << ": " << voice.error << "\n";
        return 1;
    }

    const ScratchHome home ("orvan-pictures");
    if (! home.ok())
        return 1;

    bool ok = true;
    {
        juce::ScopedJuceInitialiser_GUI framework;
        const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
        folder.createDirectory();

        const Picture pictures[] {
            { "window_1000x580_en", 1000, 580, 1.0f, false, false },
            { "window_1000x580_es", 1000, 580, 1.0f, true, false },
            { "window_860x520_es_pops_off", 860, 520, 1.0f, true, true },
            { "window_1700x1000", 1700, 1000, 1.0f, false, false },
            { "window_1000x580_scale2", 1000, 580, 2.0f, false, false },
        };
        for (const auto& picture : pictures)
            ok = render (picture, folder, voice) && ok;
    }

    return ok ? 0 : 1;
}
