/*
 * Renders a finished render's history as an image. It feeds column means into an off-screen copy
 * of the window's history view, then paints a time axis and a caption beneath it.
 * drawHistoryPicture sizes the image from columnsFor and buckets the frames into columns,
 * weighting each frame by historyLengths. It pushes all columns into the view in one call, paints
 * the view, and then reads the view's plot geometry so the axis ticks line up with the trace area.
 * writeHistoryPicture draws the image, encodes it as PNG into a temporary file beside the target,
 * and replaces the target only after the write succeeded.
 */
#include "HistoryPicture.h"

#include <OrvanView.h>
#include <VantorColours.h>
#include <VantorLookAndFeel.h>
#include <VantorOrvanEditor.h>

#include <algorithm>
#include <cmath>

int HistoryPictureLayout::columnsFor (size_t frames, int maxColumns) noexcept
{
    // The cap is raised to at least two. For example, 3 frames with maxColumns 3600 gives 3, and
    // 10000 frames gives 3600. Zero frames gives 0, which drawHistoryPicture then raises to 2.
    return static_cast<int> (std::min (frames, static_cast<size_t> (std::max (maxColumns, 2))));
}

namespace
{
// The spacing of the time axis's ticks: 1, 2 or 5 times a power of ten, about 100 px apart.
double tickSpacing (double seconds, double pixels)
{
    // wanted is the seconds covered by 100 px. The clamp to 1e-6 keeps log10 away from zero. For
    // example, 60 s over 842 px wants 7.13 s, power is 1, and the first multiple at or above it is
    // 10, so ticks fall every 10 s.
    const double wanted = seconds * 100.0 / std::max (pixels, 1.0);
    const double power = std::pow (10.0, std::floor (std::log10 (std::max (wanted, 1e-6))));
    for (double m : { 1.0, 2.0, 5.0, 10.0 })
        if (m * power >= wanted)
            return m * power;
    return 10.0 * power;
}

juce::String secondsText (double t, double spacing)
{
    // Finer spacing needs more decimals. For example, a spacing of 0.2 prints "0.4 s", and a
    // spacing of 5 prints "15 s".
    const int decimals = spacing >= 1.0 ? 0 : (spacing >= 0.1 ? 1 : 2);
    return juce::String (t, decimals) + " s";
}
} // namespace

juce::Image drawHistoryPicture (const RenderResult& result, SectionLook sibilance, SectionLook pops, int maxColumns)
{
    const auto& frames = result.history;
    // At least two columns, even for an empty or single-frame history, so the view always has a
    // line to draw.
    const int columns = std::max (HistoryPictureLayout::columnsFor (frames.size(), maxColumns), 2);
    // The trace area is columns - 1 pixels wide, one step between neighbouring columns, and
    // traceInset adds the view's surround. The result is never narrower than minWidth.
    const int width = std::max (columns - 1 + HistoryPictureLayout::traceInset, HistoryPictureLayout::minWidth);
    const int height = HistoryPictureLayout::viewHeight + HistoryPictureLayout::axisHeight;

    // The window's look, so the view draws in the product's accent.
    VantorLookAndFeel look (VantorOrvanEditor::orvanAccents);
    OrvanView view (columns);
    view.setLookAndFeel (&look);
    view.setBounds (0, 0, width, HistoryPictureLayout::viewHeight);
    view.setTitles (VantorOrvanEditor::sibilanceTitleFor (0), VantorOrvanEditor::popsTitleFor (0));
    // Section 0 is sibilance and section 1 is pops, matching the titles set just above.
    view.setSectionState (0, sibilance.thresholdDb, sibilance.on);
    view.setSectionState (1, pops.thresholdDb, pops.on);

    // Each column is the length-weighted mean of the frames that fall into it: the level in dB and
    // the reduction in dB.
    const size_t total = frames.size();
    const size_t n = static_cast<size_t> (columns);
    std::vector<float> essLevel (n), essReduction (n), popLevel (n), popReduction (n);
    for (size_t c = 0; c < n && total > 0; ++c)
    {
        // Columns split the frames as evenly as integer division allows. For example, 10 frames in
        // 4 columns take frames 0-1, 2-4, 5-6 and 7-9. The max keeps each column at least one
        // frame wide: with 1 frame and 2 columns, both columns read frame 0, so weight is never
        // zero.
        const size_t from = c * total / n;
        const size_t to = std::max ((c + 1) * total / n, from + 1);
        double weight = 0.0, el = 0.0, er = 0.0, pl = 0.0, pr = 0.0;
        for (size_t i = from; i < to && i < total; ++i)
        {
            // With no lengths, every frame weighs 1. Otherwise a 64-sample frame at the end of a
            // block counts half as much as a full 128-sample one.
            const double w = result.historyLengths.empty() ? 1.0 : static_cast<double> (result.historyLengths[i]);
            weight += w;
            el += w * static_cast<double> (frames[i].essLevelDb);
            er += w * static_cast<double> (frames[i].essReductionDb);
            pl += w * static_cast<double> (frames[i].popLevelDb);
            pr += w * static_cast<double> (frames[i].popReductionDb);
        }
        essLevel[c] = static_cast<float> (el / weight);
        essReduction[c] = static_cast<float> (er / weight);
        popLevel[c] = static_cast<float> (pl / weight);
        popReduction[c] = static_cast<float> (pr / weight);
    }
    // With an empty history nothing is pushed and the view is painted as it was built.
    if (total > 0)
        view.pushFrames (essLevel.data(), essReduction.data(), popLevel.data(), popReduction.data(), columns);

    // The image starts cleared and is filled with the background before the view paints over it.
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    g.fillAll (palette::background);
    view.paintEntireComponent (g, false);
    // Detached before look is destroyed at the end of the function, so the view never refers to a
    // deleted look-and-feel.
    view.setLookAndFeel (nullptr);

    // The time axis under the trace area: 0 s at its left edge, the file's end at its right.
    const auto plot = OrvanView::plotsOf (static_cast<float> (width), static_cast<float> (HistoryPictureLayout::viewHeight))[1];
    const auto geo = OrvanView::geometryOf (plot);
    // A sample rate of zero gives zero seconds, which draws the axis line but no ticks.
    const double seconds = result.sampleRate > 0 ? static_cast<double> (result.frames) / result.sampleRate : 0.0;
    const float axisTop = static_cast<float> (HistoryPictureLayout::viewHeight);

    g.setColour (palette::textDim);
    g.drawHorizontalLine (static_cast<int> (axisTop) + 4, geo.x0, geo.x1);
    g.setFont (juce::FontOptions().withHeight (12.0f));
    if (seconds > 0.0 && geo.x1 > geo.x0)
    {
        const double spacing = tickSpacing (seconds, geo.x1 - geo.x0);
        // The 1e-9 lets the last tick survive rounding in the repeated additions. For example, 30
        // s at 10 s spacing draws ticks at 0, 10, 20 and 30.
        for (double t = 0.0; t <= seconds + 1e-9; t += spacing)
        {
            const float x = geo.x0 + static_cast<float> (t / seconds) * (geo.x1 - geo.x0);
            g.drawVerticalLine (static_cast<int> (x), axisTop + 4.0f, axisTop + 10.0f);
            // Each label sits in an 80 px box centred on its tick.
            g.drawText (secondsText (t, spacing), juce::Rectangle<float> (x - 40.0f, axisTop + 12.0f, 80.0f, 14.0f),
                        juce::Justification::centred, false);
        }
    }
    // The caption is right-aligned, for example "take1.wav  (12.34 s, 48000 Hz)", and is shortened
    // with an ellipsis when it does not fit.
    g.drawText (juce::String (result.input.filename().string()) + "  ("
                    + juce::String (seconds, 2) + " s, " + juce::String (result.sampleRate) + " Hz)",
                juce::Rectangle<float> (8.0f, axisTop + 26.0f, static_cast<float> (width) - 16.0f, 13.0f),
                juce::Justification::centredRight, true);
    return image;
}

bool writeHistoryPicture (const std::filesystem::path& path, const RenderResult& result, SectionLook sibilance,
                          SectionLook pops, std::string& error)
{
    const auto image = drawHistoryPicture (result, sibilance, pops);
    const juce::File target (std::filesystem::absolute (path).string());
    target.getParentDirectory().createDirectory();
    // The inner scope closes the stream before the rename. A failed write leaves the target
    // untouched, and the temporary file is deleted when temporary goes out of scope.
    const juce::TemporaryFile temporary (target);
    {
        juce::FileOutputStream out (temporary.getFile());
        juce::PNGImageFormat png;
        if (! out.openedOk() || ! png.writeImageToStream (image, out))
        {
            error = path.string() + ": the picture could not be written";
            return false;
        }
    }
    if (! temporary.overwriteTargetFileWithTemporary())
    {
        error = path.string() + ": the picture could not be put in place";
        return false;
    }
    return true;
}
