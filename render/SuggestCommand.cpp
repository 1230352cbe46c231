/*
 * Reads the processor's current settings for the two sections whose IDs begin with ess and pop. It
 * loads each recording whole into memory and passes views of them to suggestSettings. It then
 * formats the resulting Suggestion as text: per-recording lines, notes, each suggested option with
 * its reason, and one line of options ready to paste. settingsOf turns the same suggestion into
 * parameter settings for applying directly.
 */
#include "SuggestCommand.h"

#include "FileRenderer.h"
#include "SoundFile.h"

#include <ParamIDs.h>

#include <algorithm>
#include <sstream>

CurrentSettings currentSettingsOf (const juce::AudioProcessor& processor)
{
    // Switch parameters count as on above 0.5; every other value is taken in plain units.
    auto section = [&] (const juce::String& on, const juce::String& frequency, const juce::String& threshold,
                        const juce::String& amount, const juce::String& wide)
    {
        SectionSettings s;
        s.on = plainValueOf (processor, on) > 0.5f;
        s.frequencyHz = plainValueOf (processor, frequency);
        s.thresholdDb = plainValueOf (processor, threshold);
        s.amountDb = plainValueOf (processor, amount);
        s.wide = plainValueOf (processor, wide) > 0.5f;
        return s;
    };
    // The ess section comes first and the pop section second, matching the order of
    // CurrentSettings' members in the brace initialisation.
    return { section (ParamIDs::essOn, ParamIDs::essFreq, ParamIDs::essThresh, ParamIDs::essAmount, ParamIDs::essWide),
             section (ParamIDs::popOn, ParamIDs::popFreq, ParamIDs::popThresh, ParamIDs::popAmount, ParamIDs::popWide) };
}

std::optional<Suggestion> suggestFromFiles (const std::vector<std::filesystem::path>& paths, const CurrentSettings& now,
                                            std::string& error)
{
    // Holds a whole file in memory: frames times channels floats.
    struct Loaded
    {
        SoundFileFormat format;
        std::vector<float> samples;
    };
    std::vector<Loaded> loaded;
    for (const auto& path : paths)
    {
        SoundFileReader reader;
        std::string why;
        if (! reader.open (path, why))
        {
            error = path.string() + ": " + why;
            return std::nullopt;
        }
        Loaded file { reader.format(), {} };
        // An empty reason means the format is usable. The first file that fails stops the whole
        // batch, and files already loaded are dropped.
        why = unsupportedFormat (file.format);
        if (! why.empty())
        {
            error = path.string() + ": " + why;
            return std::nullopt;
        }
        // Sized from the frame count in the header.
        file.samples.resize (static_cast<size_t> (file.format.frames * file.format.channels));
        std::int64_t got = 0;
        while (got < file.format.frames)
        {
            // Each read continues where the last one stopped. For stereo, after 1000 frames it
            // writes from float 2000.
            const auto n = reader.read (file.samples.data() + got * file.format.channels, file.format.frames - got);
            if (n < 0)
            {
                error = path.string() + ": cannot be read to its end";
                return std::nullopt;
            }
            // A file that ends before its header's count is not an error here; the frame count is
            // cut to what was read.
            if (n == 0)
                break;
            got += n;
        }
        file.format.frames = got;
        loaded.push_back (std::move (file));
    }

    std::vector<RecordingView> views;
    // Each path has a loaded file at the same index, because any failure returned above. The views
    // point into loaded, which lives until suggestSettings returns.
    for (size_t i = 0; i < paths.size(); ++i)
        views.push_back ({ paths[i].filename().string(), loaded[i].samples.data(), loaded[i].format.channels, loaded[i].format.frames,
                           static_cast<double> (loaded[i].format.sampleRate) });
    return suggestSettings (views, now);
}

std::vector<ParameterSetting> settingsOf (const Suggestion& suggestion)
{
    std::vector<ParameterSetting> settings;
    for (const auto& v : suggestion.values)
        settings.push_back ({ juce::String (v.id), v.value });
    return settings;
}

std::string describeSuggestion (const Suggestion& suggestion, const std::vector<ParameterSetting>& ownSettings)
{
    std::ostringstream out;
    // "recording" or "recordings" according to the count.
    out << "Listening to " << suggestion.recordings.size() << (suggestion.recordings.size() == 1 ? " recording:\n" : " recordings:\n");
    for (const auto& r : suggestion.recordings)
        out << "  " << r.line << "\n";
    for (const auto& note : suggestion.notes)
        out << "  " << note << "\n";

    if (suggestion.values.empty())
    {
        out << "Nothing to set: every setting stays as it is.\n";
        return out.str();
    }

    std::vector<std::string> options;
    size_t width = 0;
    for (const auto& v : suggestion.values)
    {
        options.push_back ("--set " + v.id + "=" + formatPlain (v.value));
        // Reasons line up one column past the longest option: options of 20 and 25 characters give
        // a width of 25, so the shorter one is padded with 7 spaces.
        width = std::max (width, options.back().size());
    }
    out << "Suggested settings, each with its reason:\n";
    for (size_t i = 0; i < options.size(); ++i)
        out << "  " << options[i] << std::string (width + 2 - options[i].size(), ' ') << suggestion.values[i].reason << "\n";

    // The user's own --set options come last and win.
    std::vector<std::string> together = options;
    // A --set option of the user's own only shows up when it has the same ID as a suggested one,
    // replacing that option in place. Options for other IDs are neither announced nor added to the
    // pasteable line.
    for (const auto& own : ownSettings)
    {
        const auto id = own.id.toStdString();
        const auto option = "--set " + id + "=" + formatPlain (own.value);
        const auto suggested = std::find_if (suggestion.values.begin(), suggestion.values.end(), [&] (const SuggestedValue& v) { return v.id == id; });
        if (suggested != suggestion.values.end())
        {
            out << "Your " << option << " replaces the suggested " << formatPlain (suggested->value) << ".\n";
            together[static_cast<size_t> (suggested - suggestion.values.begin())] = option;
        }
    }
    // With the extra space before each option, the pasteable line starts with two spaces.
    out << "All together, ready to paste:\n ";
    for (const auto& option : together)
        out << " " << option;
    out << "\n";
    return out.str();
}
