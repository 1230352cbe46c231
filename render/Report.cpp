/*
 * Turns render results into a JSON tree of juce::DynamicObject nodes and writes it to disk.
 * reportOf puts the settings and block size at the root, then adds one object per result to a
 * "files" array. A failed result carries only its paths, ok and error; a good one adds timing,
 * formats, both sections, peaks and loudness. writeReport serialises that tree and writes it to a
 * temporary file, which then replaces the target.
 */
#include "Report.h"

#include <cmath>

namespace
{
// Three decimals are all a reader needs, and keep the file readable.
juce::var figure (double value)
{
    // JSON has no literal for NaN or infinity, so these become an empty var, which is written as
    // null.
    if (! std::isfinite (value))
        return {};
    // Rounds to the nearest thousandth, halves away from zero: 1.23456 gives 1234.56, then 1235,
    // then 1.235.
    return std::round (value * 1000.0) / 1000.0;
}

// An empty optional is null as well; a present value is rounded like any other.
juce::var figure (const std::optional<double>& value)
{
    return value ? figure (*value) : juce::var();
}

juce::var sectionOf (const SectionFigures& s, double seconds)
{
    auto* o = new juce::DynamicObject();
    o->setProperty ("reducingSeconds", figure (s.reducingSeconds));
    // The share of the file's length spent reducing: 1.5 seconds of a 6-second file gives 25. A
    // zero-length file gives 0 rather than dividing by zero.
    o->setProperty ("reducingPercent", figure (seconds > 0.0 ? 100.0 * s.reducingSeconds / seconds : 0.0));
    o->setProperty ("maxReductionDb", figure (s.maxReductionDb));
    o->setProperty ("meanReductionDb", figure (s.meanReductionDb));
    // The raw pointer goes into a var, which holds the reference-counted object from here on.
    return o;
}
} // namespace

juce::var reportOf (const std::vector<RenderResult>& results, const std::vector<std::pair<juce::String, float>>& settings, int blockSize)
{
    auto* root = new juce::DynamicObject();
    auto* parameters = new juce::DynamicObject();
    for (const auto& [id, value] : settings)
        parameters->setProperty (id, figure (static_cast<double> (value)));
    root->setProperty ("settings", parameters);
    root->setProperty ("blockSize", blockSize);

    juce::Array<juce::var> files;
    for (const auto& r : results)
    {
        auto* f = new juce::DynamicObject();
        f->setProperty ("input", juce::String (r.input.string()));
        f->setProperty ("output", juce::String (r.output.string()));
        f->setProperty ("ok", r.ok);
        // A failed file has no measurements worth reporting, so it stops after its error.
        if (! r.ok)
        {
            f->setProperty ("error", juce::String (r.error));
            files.add (f);
            continue;
        }

        // Length in seconds: 480000 frames at 48000 Hz gives 10. A zero sample rate gives 0
        // instead of a division by zero.
        const double seconds = r.sampleRate > 0 ? static_cast<double> (r.frames) / r.sampleRate : 0.0;
        f->setProperty ("sampleRate", r.sampleRate);
        f->setProperty ("channels", r.channels);
        f->setProperty ("seconds", figure (seconds));
        f->setProperty ("inputFormat", juce::String (r.inputFormat));
        f->setProperty ("outputFormat", juce::String (r.outputFormat));
        // Seconds of audio per second of rendering: 10 seconds rendered in 0.5 seconds gives 20. A
        // zero render time gives 0.
        f->setProperty ("realtimeFactor", figure (r.renderSeconds > 0.0 ? seconds / r.renderSeconds : 0.0));

        auto* sections = new juce::DynamicObject();
        sections->setProperty ("sibilance", sectionOf (r.sibilance, seconds));
        sections->setProperty ("pops", sectionOf (r.pops, seconds));
        f->setProperty ("sections", sections);

        f->setProperty ("inputPeakDbfs", figure (r.inputPeakDb));
        f->setProperty ("outputPeakDbfs", figure (r.outputPeakDb));
        f->setProperty ("inputLoudnessLufs", figure (r.inputLoudness));
        f->setProperty ("outputLoudnessLufs", figure (r.outputLoudness));
        // Set only when both loudness figures exist: -23 in and -20 out gives 3. Otherwise it is
        // null.
        f->setProperty ("loudnessChangeDb", r.inputLoudness && r.outputLoudness ? figure (*r.outputLoudness - *r.inputLoudness) : juce::var());
        // The clip count goes in as a 64-bit integer and is not rounded.
        f->setProperty ("clippedSamples", static_cast<juce::int64> (r.clippedSamples));
        files.add (f);
    }
    root->setProperty ("files", files);
    return root;
}

bool writeReport (const std::filesystem::path& path, const std::vector<RenderResult>& results,
                  const std::vector<std::pair<juce::String, float>>& settings, int blockSize, std::string& error)
{
    // The figures already carry at most three decimals. The newline ends the file on a complete
    // line.
    const auto text = juce::JSON::toString (reportOf (results, settings, blockSize),
                                            juce::JSON::FormatOptions {}.withMaxDecimalPlaces (6)) + "\n";
    // juce::File works with absolute paths, so a relative name such as "report.json" is resolved
    // first.
    const juce::File target (std::filesystem::absolute (path).string());
    // Any failure to create the folder shows up as a failed write below.
    target.getParentDirectory().createDirectory();
    const juce::TemporaryFile temporary (target);
    // The text is written as plain 8-bit text with "\n" line endings and no byte-order mark. A
    // failure either to write or to swap in the file gives the same message.
    if (! temporary.getFile().replaceWithText (text, false, false, "\n") || ! temporary.overwriteTargetFileWithTemporary())
    {
        error = path.string() + ": the report could not be written";
        return false;
    }
    return true;
}
