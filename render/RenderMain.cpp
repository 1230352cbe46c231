// orvan-render: the plug-in's audio path over sound files, without a host.
#include "FileRenderer.h"
#include "HistoryPicture.h"
#include "ParameterTable.h"
#include "Report.h"
#include "SoundFile.h"
#include "SuggestCommand.h"

#include <OrvanPresets.h>
#include <OrvanProcessor.h>
#include <ParamIDs.h>

#include <CLI/CLI.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <thread>

#if defined(_WIN32)
 #include <io.h>
#else
 #include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace
{
// Set by the signal handler; each render reads it as its cancel flag, and the polling loop in main
// reads it too.
std::atomic<bool> interrupted { false };

// Only stores the flag; all cleanup happens in the renders and in main.
extern "C" void onInterrupt (int)
{
    interrupted.store (true);
}

// The progress line's carriage-return redraws are only wanted on a terminal, not in redirected
// logs.
bool stderrIsTerminal()
{
#if defined(_WIN32)
    return _isatty (_fileno (stderr)) != 0;
#else
    return isatty (fileno (stderr)) != 0;
#endif
}

void complain (const std::string& message)
{
    std::cerr << "orvan-render: " << message << std::endl;
}

bool readWholeFile (const fs::path& path, juce::MemoryBlock& data, std::string& error)
{
    // existsAsFile is false for a folder too, which is then reported as no such file.
    const juce::File file (path.string());
    if (! file.existsAsFile())
    {
        error = path.string() + ": no such file";
        return false;
    }
    if (! file.loadFileAsData (data))
    {
        error = path.string() + ": cannot be read";
        return false;
    }
    return true;
}

bool writeWholeFile (const fs::path& path, const juce::MemoryBlock& data, std::string& error)
{
    const juce::File target (fs::absolute (path).string());
    target.getParentDirectory().createDirectory();
    const juce::TemporaryFile temporary (target);
    // The data goes into a temporary file beside the target and is renamed over it. If either step
    // fails, the target keeps its old contents.
    if (! temporary.getFile().replaceWithData (data.getData(), data.getSize()) || ! temporary.overwriteTargetFileWithTemporary())
    {
        error = path.string() + ": cannot be written";
        return false;
    }
    return true;
}

// The same file, whether or not either exists yet.
bool samePath (const fs::path& a, const fs::path& b)
{
    std::error_code ec;
    // When both exist, equivalent catches two spellings of one file. Otherwise the weakly
    // canonical forms are compared, so an output not yet written is still matched against an input
    // by its resolved path.
    if (fs::exists (a, ec) && fs::exists (b, ec))
        return fs::equivalent (a, b, ec);
    return fs::weakly_canonical (a, ec) == fs::weakly_canonical (b, ec);
}

// Where each input's output (or picture) goes: the named file for a single input (or a file of
// the same name inside it, when it is a folder), or a file of the same name inside the named
// folder for several.
std::vector<fs::path> targetsFor (const std::vector<fs::path>& inputs, const fs::path& named, const std::string& replaceExtension,
                                  std::string& error)
{
    std::error_code ec;
    const bool isFolder = fs::is_directory (named, ec);
    // A trailing separator, as in "fixed/", leaves an empty filename, and such a name is treated
    // as a folder even before it exists.
    const bool endsInSlash = ! named.empty() && named.filename().empty();
    std::vector<fs::path> targets;

    auto inside = [&] (const fs::path& input)
    {
        auto name = input.filename();
        if (! replaceExtension.empty())
            name.replace_extension (replaceExtension);
        return named / name;
    };

    // A single input with a plain name uses that name unchanged; replaceExtension is not applied
    // to it.
    if (inputs.size() == 1 && ! isFolder && ! endsInSlash)
        return { named };

    if (! isFolder)
    {
        // With several inputs, an existing non-folder cannot hold them.
        if (fs::exists (named, ec))
        {
            error = named.string() + " is a file; with several inputs it must name a folder";
            return {};
        }
        // Creates the folder and any missing parents before any render runs.
        fs::create_directories (named, ec);
        if (ec)
        {
            error = named.string() + ": cannot create the folder (" + ec.message() + ")";
            return {};
        }
    }
    for (const auto& input : inputs)
        targets.push_back (inside (input));
    return targets;
}

class ProgressLine
{
public:
    ProgressLine (bool enabled, std::int64_t totalFrames, size_t totalFiles)
        : show (enabled), frames (totalFrames), files (totalFiles), started (std::chrono::steady_clock::now())
    {
    }

    void draw (std::int64_t framesDone, size_t filesDone, double audioSecondsDone)
    {
        if (! show)
            return;
        // The fraction is clamped to 1. When no frame count is known (all probes failed), the bar
        // shows as full.
        const double fraction = frames > 0 ? std::min (1.0, static_cast<double> (framesDone) / static_cast<double> (frames)) : 1.0;
        const double elapsed = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();
        constexpr int barWidth = 30;
        // For example, a fraction of 0.4 fills 12 of the 30 cells.
        const int filled = static_cast<int> (fraction * barWidth);
        std::string bar (static_cast<size_t> (filled), '#');
        bar.append (static_cast<size_t> (barWidth - filled), '.');
        // The speed is seconds of audio rendered per second of wall-clock time, summed over every
        // worker.
        std::fprintf (stderr, "\r[%s] %zu/%zu files  %3d%%  %.0fx real time ", bar.c_str(), filesDone, files,
                      static_cast<int> (fraction * 100.0), elapsed > 0.0 ? audioSecondsDone / elapsed : 0.0);
        std::fflush (stderr);
        drawn = true;
    }

    // Clears the line so that a message can be printed.
    void clear()
    {
        if (show && drawn)
        {
            // Seventy-two spaces blank the drawn line before the cursor returns to its start.
            std::fprintf (stderr, "\r%*s\r", 72, "");
            std::fflush (stderr);
            drawn = false;
        }
    }

private:
    bool show;
    std::int64_t frames;
    size_t files;
    std::chrono::steady_clock::time_point started;
    bool drawn = false;
};

std::string sectionSummary (const SectionFigures& s)
{
    char text[96];
    // Any reducing time of zero or less prints "never reduced".
    if (s.reducingSeconds <= 0.0)
        std::snprintf (text, sizeof (text), "never reduced");
    else
        std::snprintf (text, sizeof (text), "%.2f s, max %.1f dB", s.reducingSeconds, s.maxReductionDb);
    return text;
}
} // namespace

int main (int argc, char** argv)
{
    // Keeps the JUCE framework up for the whole run, which the fonts and images of the pictures
    // rely on.
    juce::ScopedJuceInitialiser_GUI framework;

    // A processor built only to describe the parameters and to hold the settings.
    auto settingsHolder = std::make_unique<VantorOrvanProcessor>();
    const auto table = describeParameters (*settingsHolder);

    CLI::App app { "Renders sound files through Vantorix Orvan's audio path, exactly as the plug-in does in a host.",
                   "orvan-render" };
    app.footer ("\n" + parameterHelp (table)
                + "\nExamples:\n"
                  "  orvan-render take1.wav -o take1-fixed.wav\n"
                  "  orvan-render --set essThresh=-40 --set popOn=0 --report report.json takes/*.wav -o fixed/\n"
                  "  orvan-render --suggest take1.wav --save-state take1.state\n"
                  "  orvan-render --preset \"Spoken Voice - Low\" take1.wav -o take1-fixed.wav\n");

    std::vector<std::string> inputNames;
    std::string outputName, stateIn, stateOut, reportName, pictureName, presetName;
    std::vector<std::string> sets;
    int blockSize = 512;
    // hardware_concurrency may report 0, so the default is at least one job.
    int jobs = static_cast<int> (std::max (1u, std::thread::hardware_concurrency()));
    bool asFloat = false, quiet = false, suggest = false, listPresets = false;

    app.add_option ("inputs", inputNames, "Sound files to render (WAV, AIFF, FLAC; mono or stereo; 22050 to 192000 Hz)");
    app.add_option ("-o,--output", outputName, "The output file for one input, or a folder for several (same file names)");
    app.add_option ("--set", sets, "ID=VALUE: a parameter's plain value (repeatable; see the table below)")
        ->allow_extra_args (false);
    app.add_option ("--state", stateIn, "Start from a saved state, exactly as a host saves it");
    app.add_option ("--preset", presetName, "Start from a factory preset, by its name (see --list-presets)");
    app.add_flag ("--list-presets", listPresets, "List the factory presets, each with what it is for, and exit");
    app.add_option ("--save-state", stateOut, "Write the resulting state, as a host would save it");
    app.add_option ("--block", blockSize, "Host block size in samples (the output does not depend on it)")
        ->check (CLI::Range (1, 65536))->capture_default_str();
    app.add_flag ("--float", asFloat, "Write 32-bit float samples instead of the input's sample format");
    app.add_option ("-j,--jobs", jobs, "Files rendered at once (default: one per core)")->check (CLI::Range (1, 256));
    app.add_option ("--report", reportName, "Write what each section did to this JSON file");
    app.add_option ("--picture", pictureName, "Draw each file's history: a PNG file for one input, a folder for several");
    app.add_flag ("-q,--quiet", quiet, "Print nothing but errors");
    app.add_flag ("--suggest", suggest, "Listen to the inputs (one voice) and print the settings suggested for it, each with "
                                        "its reason; renders nothing and never changes the inputs");

    try
    {
        app.parse (argc, argv);
    }
    catch (const CLI::ParseError& e)
    {
        // Prints the help or the parse error and returns the exit code CLI11 chooses.
        return app.exit (e);
    }

    if (listPresets)
    {
        for (const auto& preset : factoryPresets())
            std::cout << preset.name << "\n    " << preset.descriptionEn << "\n";
        return 0;
    }

    // --- the settings: a factory preset or a saved state first, then each --set on top of it
    std::string error;
    // Settings are built in this order: preset or state, then every --set. Both preset and state
    // set every parameter, so they are mutually exclusive.
    if (! presetName.empty())
    {
        if (! stateIn.empty())
            return complain ("--preset and --state each give every setting: choose one"), 2;
        const auto* preset = findFactoryPreset (presetName);
        if (preset == nullptr)
            return complain ("no factory preset is named \"" + presetName + "\" (--list-presets lists them)"), 2;
        std::vector<ParameterSetting> values;
        for (const auto& [id, value] : presetValues (*preset))
            values.push_back ({ juce::String (std::string (id)), value });
        applySettings (*settingsHolder, values);
    }
    if (! stateIn.empty())
    {
        juce::MemoryBlock blob;
        if (! readWholeFile (stateIn, blob, error))
            return complain (error), 2;
        const auto xml = VantorOrvanProcessor::readSavedState (blob.getData(), static_cast<int> (blob.getSize()));
        // A blob whose root tag differs from this plug-in's state type is refused before
        // setStateInformation is called.
        if (xml == nullptr || ! xml->hasTagName (settingsHolder->apvts.state.getType()))
            return complain (stateIn + ": not a saved state of this plug-in"), 2;
        settingsHolder->setStateInformation (blob.getData(), static_cast<int> (blob.getSize()));
    }

    std::vector<ParameterSetting> settings;
    for (const auto& text : sets)
    {
        auto s = parseSetting (text, table, error);
        if (! s)
            return complain (error), 2;
        settings.push_back (*s);
    }
    // Applied last, so every --set overrides the preset or state.
    applySettings (*settingsHolder, settings);

    // --- a suggestion: on top of the state, under the user's own --set options
    if (suggest)
    {
        if (! outputName.empty() || ! reportName.empty() || ! pictureName.empty())
            return complain ("--suggest only listens and renders nothing: leave out -o, --report and --picture, "
                             "and render with the settings it prints"), 2;
        if (inputNames.empty())
            return complain ("--suggest needs the recordings to listen to"), 2;

        const std::vector<fs::path> recordings (inputNames.begin(), inputNames.end());
        const auto suggestion = suggestFromFiles (recordings, currentSettingsOf (*settingsHolder), error);
        if (! suggestion)
            return complain (error), 2;
        // The suggestion goes on first and the user's --set values are applied again after it, so
        // they win over any suggested value.
        applySettings (*settingsHolder, settingsOf (*suggestion));
        applySettings (*settingsHolder, settings);
        if (! quiet)
            std::cout << describeSuggestion (*suggestion, settings) << std::flush;

        if (! stateOut.empty())
        {
            juce::MemoryBlock suggested;
            settingsHolder->getStateInformation (suggested);
            if (! writeWholeFile (stateOut, suggested, error))
                return complain (error), 2;
            if (! quiet)
                std::cout << "Saved as a state file: " << stateOut << " (orvan-render --state " << stateOut << ")\n";
        }
        // The suggestion path ends here without rendering.
        return 0;
    }

    juce::MemoryBlock state;
    // Snapshot once: every request carries this same blob, so each file's fresh processor starts
    // from identical settings.
    settingsHolder->getStateInformation (state);
    // Written before any render. --save-state with no inputs is a complete run on its own, as the
    // check below shows.
    if (! stateOut.empty() && ! writeWholeFile (stateOut, state, error))
        return complain (error), 2;

    if (inputNames.empty())
    {
        if (! stateOut.empty())
            return 0;
        complain ("no input files (see --help)");
        return 2;
    }
    if (outputName.empty())
        return complain ("no output given: -o FILE for one input, -o FOLDER for several"), 2;

    // --- where everything goes
    std::vector<fs::path> inputs (inputNames.begin(), inputNames.end());
    // outputs and pictures are index-aligned with inputs.
    const auto outputs = targetsFor (inputs, outputName, {}, error);
    if (outputs.empty())
        return complain (error), 2;
    std::vector<fs::path> pictures;
    if (! pictureName.empty())
    {
        pictures = targetsFor (inputs, pictureName, ".png", error);
        if (pictures.empty())
            return complain (error), 2;
    }

    std::vector<RenderResult> results (inputs.size());
    // A file that is not planned keeps its error and ok stays false. It is never rendered, but it
    // still counts as finished and is reported as a failure.
    std::vector<bool> planned (inputs.size(), true);
    std::int64_t totalFrames = 0;
    for (size_t i = 0; i < inputs.size(); ++i)
    {
        results[i].input = inputs[i];
        results[i].output = outputs[i];
        // Each output is checked against every input. It is checked only against earlier planned
        // outputs, so the first file keeps a shared target.
        for (size_t j = 0; j < inputs.size() && planned[i]; ++j)
            if (samePath (outputs[i], inputs[j]))
            {
                results[i].error = "its output " + outputs[i].string() + " would overwrite an input";
                planned[i] = false;
            }
        for (size_t j = 0; j < i && planned[i]; ++j)
            if (planned[j] && samePath (outputs[i], outputs[j]))
            {
                results[i].error = "its output " + outputs[i].string() + " is already the output of " + inputs[j].string();
                planned[i] = false;
            }

        // The probe only adds to the progress total; a file that cannot be opened here is reported
        // by its render.
        SoundFileReader probe;
        std::string probeError;
        if (probe.open (inputs[i], probeError))
            totalFrames += probe.format().frames;
    }

    // --- render, one fresh processor per file, as many files at once as there are workers
    std::signal (SIGINT, onInterrupt);
    std::signal (SIGTERM, onInterrupt);

    const bool keepHistory = ! pictures.empty();
    RenderProgress done;
    std::atomic<size_t> next { 0 };
    std::mutex finishedLock;
    std::vector<size_t> finished;

    ProgressLine progress (! quiet && stderrIsTerminal(), totalFrames, inputs.size());

    auto worker = [&]
    {
        // fetch_add hands each index to exactly one worker; a worker stops once the counter passes
        // the last file.
        for (size_t i; (i = next.fetch_add (1)) < inputs.size();)
        {
            if (planned[i])
            {
                // Loudness is measured only when a report is written.
                RenderRequest request { inputs[i], outputs[i], state, blockSize, asFloat, keepHistory, ! reportName.empty() };
                results[i] = renderFile (request, done, interrupted);
            }
            // Every index is recorded, rendered or skipped, so finished reaching inputs.size()
            // means every worker has no more to do.
            const std::lock_guard<std::mutex> lock (finishedLock);
            finished.push_back (i);
        }
    };

    std::vector<std::thread> workers;
    // Never more threads than files.
    const auto workerCount = std::min (static_cast<size_t> (jobs), inputs.size());
    for (size_t w = 0; w < workerCount; ++w)
        workers.emplace_back (worker);

    size_t reported = 0;
    std::vector<bool> failed (inputs.size(), false);
    auto reportFinished = [&]
    {
        std::vector<size_t> fresh;
        {
            const std::lock_guard<std::mutex> lock (finishedLock);
            // reported counts the entries already handled. New ones are copied under the lock,
            // then complained about outside it.
            fresh.assign (finished.begin() + static_cast<std::ptrdiff_t> (reported), finished.end());
            reported = finished.size();
        }
        for (auto i : fresh)
        {
            // Once interrupted, every cancelled render fails, so these failures are not printed
            // one by one.
            if (! results[i].ok && ! interrupted.load())
            {
                progress.clear();
                complain (inputs[i].string() + ": " + results[i].error);
                failed[i] = true;
            }
        }
    };

    for (;;)
    {
        reportFinished();
        bool allDone;
        {
            const std::lock_guard<std::mutex> lock (finishedLock);
            allDone = finished.size() == inputs.size();
        }
        // Drawn once more after the last file finishes, then the loop exits; otherwise it polls
        // every 100 ms.
        progress.draw (done.frames.load(), reported, static_cast<double> (done.audioMicroseconds.load()) * 1.0e-6);
        if (allDone)
            break;
        std::this_thread::sleep_for (std::chrono::milliseconds (100));
    }
    for (auto& w : workers)
        w.join();
    progress.clear();

    if (interrupted.load())
    {
        complain ("interrupted; unfinished outputs were removed");
        // 130 is the usual exit status for a run ended by SIGINT.
        return 130;
    }

    // --- pictures and the report
    const SectionLook sibilanceLook { plainValueOf (*settingsHolder, ParamIDs::essThresh), plainValueOf (*settingsHolder, ParamIDs::essOn) > 0.5f };
    const SectionLook popsLook { plainValueOf (*settingsHolder, ParamIDs::popThresh), plainValueOf (*settingsHolder, ParamIDs::popOn) > 0.5f };
    bool anyFailed = std::find (failed.begin(), failed.end(), true) != failed.end();

    for (size_t i = 0; i < pictures.size(); ++i)
    {
        // Only successful renders get a picture; their histories are freed once drawn, before the
        // report is built.
        if (! results[i].ok)
            continue;
        if (! writeHistoryPicture (pictures[i], results[i], sibilanceLook, popsLook, error))
        {
            complain (error);
            anyFailed = true;
        }
        results[i].history = {};
        results[i].historyLengths = {};
    }

    if (! reportName.empty())
    {
        std::vector<std::pair<juce::String, float>> values;
        for (const auto& p : table)
            values.emplace_back (p.id, plainValueOf (*settingsHolder, p.id));
        // The report is given every result, failed and skipped files included.
        if (! writeReport (reportName, results, values, blockSize, error))
        {
            complain (error);
            anyFailed = true;
        }
    }

    if (! quiet)
    {
        // The loudness is measured for the report only: it costs a third of the render.
        std::printf ("%-24s  %-24s  %-24s  %s\n", "file", "sibilance reduced", "pops reduced",
                     reportName.empty() ? "" : "loudness change");
        for (const auto& r : results)
        {
            if (! r.ok)
                continue;
            const auto name = r.input.filename().string();
            char loudness[32] = "";
            // Loudness is shown only when both values exist, which is only with --report. For
            // example, -23.0 in and -24.2 out prints "-1.2 LU".
            if (r.inputLoudness && r.outputLoudness)
                std::snprintf (loudness, sizeof (loudness), "%+.1f LU", *r.outputLoudness - *r.inputLoudness);
            std::printf ("%-24s  %-24s  %-24s  %s\n", name.c_str(), sectionSummary (r.sibilance).c_str(),
                         sectionSummary (r.pops).c_str(), loudness);
        }
    }

    // Exit status 1 means some file, picture or report failed; usage errors above return 2.
    return anyFailed ? 1 : 0;
}
