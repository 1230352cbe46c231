#include "OrvanView.h"

#include <VantorColours.h>
#include <VantorLookAndFeel.h>

#include <algorithm>
#include <cmath>

namespace
{
constexpr float floorDb = -72.0f;
constexpr float maxBarDb = 24.0f;
constexpr float minBarDb = 0.05f;
constexpr int plotCorner = 4;
constexpr int viewCorner = 6;
const juce::Colour barColour { 0xffe5533bu };

// The panel colour at 0.55 over the view's background, blended exactly as the renderer blends it.
juce::Colour plotPanelColour()
{
    auto pixel = palette::background.getPixelARGB();
    pixel.blend (palette::panel.withAlpha (0.55f).getPixelARGB());
    pixel.unpremultiply();
    return juce::Colour (pixel.getRed(), pixel.getGreen(), pixel.getBlue(), pixel.getAlpha());
}
} // namespace

OrvanView::OrvanView (int capacityFrames)
    : capacity (std::max (capacityFrames, 2))
{
    for (auto& s : sections)
    {
        s.level.assign (static_cast<size_t> (capacity), 0.0f);
        s.reduction.assign (static_cast<size_t> (capacity), 0.0f);
    }
    setOpaque (true);
}

void OrvanView::pushFrames (const float* essLevel, const float* essReduction,
                            const float* popLevel, const float* popReduction, int n)
{
    auto& ess = sections[0];
    auto& pop = sections[1];

    for (int i = 0; i < n; ++i)
    {
        const auto at = static_cast<size_t> (writeIndex);
        const auto from = static_cast<size_t> (i);
        ess.level[at] = essLevel[from];
        ess.reduction[at] = essReduction[from];
        pop.level[at] = popLevel[from];
        pop.reduction[at] = popReduction[from];

        writeIndex = (writeIndex + 1) % capacity;
        count = std::min (count + 1, capacity);
    }

    if (n > 0)
        dataChanged = { true, true };
}

void OrvanView::setSectionState (int section, float thresholdDb, bool on)
{
    if (section != 0 && section != 1)
        return;

    const auto index = static_cast<size_t> (section);
    auto& s = sections[index];
    // Compared bit for bit: a threshold that is not a number never equals itself, and is drawn
    // again each time, which is harmless.
    if (! juce::exactlyEqual (s.threshold, thresholdDb))
        traceChanged[index] = true;
    if (s.on != on)
        plotChanged[index] = true;
    s.threshold = thresholdDb;
    s.on = on;
}

void OrvanView::setTitles (const juce::String& sibilanceTitle, const juce::String& popsTitle)
{
    const juce::String* titles[] { &sibilanceTitle, &popsTitle };
    for (size_t i = 0; i < 2; ++i)
    {
        if (sections[i].title != *titles[i])
            plotChanged[i] = true;
        sections[i].title = *titles[i];
    }
}

juce::Rectangle<int> OrvanView::traceAreaOf (juce::Rectangle<float> plot) noexcept
{
    // From the threshold marker, 6 px left of the trace, to the last bar's 0.6 px past its right
    // edge; from the marker's top at 0 dB, 3 px above the trace, to its bottom at -72 dB; and a
    // pixel more all round for the antialiased edges.
    const auto geo = geometryOf (plot);
    return juce::Rectangle<float>::leftTopRightBottom (geo.x0 - 6.0f, geo.top - 3.0f, geo.x1 + 0.6f, geo.top + geo.scale + 3.0f)
        .getSmallestIntegerContainer()
        .expanded (1);
}

juce::Rectangle<int> OrvanView::dataAreaOf (juce::Rectangle<float> plot) noexcept
{
    // From the trace's left edge (where the oldest entry sits) to the last bar's 0.6 px past its
    // right edge, from the 0 dB line to -72 dB (or the 1 px of a bar in a plot with no height).
    const auto geo = geometryOf (plot);
    return juce::Rectangle<float>::leftTopRightBottom (geo.x0, geo.top, geo.x1 + 0.6f, geo.top + std::max (geo.scale, 1.0f))
        .getSmallestIntegerContainer();
}

void OrvanView::repaintChanges()
{
    const auto plots = plotsOf (static_cast<float> (getWidth()), static_cast<float> (getHeight()));
    for (size_t i = 0; i < 2; ++i)
    {
        if (plotChanged[i])
            repaint (plots[i].getSmallestIntegerContainer().expanded (1));
        else if (traceChanged[i])
            repaint (traceAreaOf (plots[i]));
        else if (dataChanged[i])
            repaint (dataAreaOf (plots[i]));
        plotChanged[i] = traceChanged[i] = dataChanged[i] = false;
    }
}

int OrvanView::ringIndex (int j) const noexcept
{
    return (writeIndex + 2 * capacity + j - count) % capacity;
}

float OrvanView::levelAt (int section, int j) const noexcept
{
    return getSection (section).level[static_cast<size_t> (ringIndex (j))];
}

float OrvanView::reductionAt (int section, int j) const noexcept
{
    return getSection (section).reduction[static_cast<size_t> (ringIndex (j))];
}

float OrvanView::PlotGeometry::yOf (float db) const noexcept
{
    // A value that is not a number is drawn as silence rather than at an undefined row.
    const float clamped = db >= floorDb ? std::min (db, 0.0f) : floorDb;
    return top - clamped / -floorDb * scale;
}

OrvanView::PlotGeometry OrvanView::geometryOf (juce::Rectangle<float> plot) noexcept
{
    const float inner = std::max (plot.getWidth() - 8.0f, 0.0f);
    const float labels = std::min (inner, 34.0f);
    const float x0 = plot.getX() + 4.0f + labels;
    return { x0, x0 + inner - labels, plot.getY() + 14.0f, std::max (plot.getHeight() - 28.0f, 0.0f) };
}

std::array<juce::Rectangle<float>, 2> OrvanView::plotsOf (float width, float height) noexcept
{
    const float w = std::max (width - 16.0f, 0.0f);
    const float h = std::max (height - 16.0f, 0.0f);
    const float upper = std::min (h, (h - 10.0f) * 0.5f);
    const float gap = std::min (h - upper, 10.0f);
    return { juce::Rectangle<float> (8.0f, 8.0f, w, upper),
             juce::Rectangle<float> (8.0f, 8.0f + upper + gap, w, h - upper - gap) };
}

void OrvanView::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds();
    const auto plots = plotsOf (static_cast<float> (getWidth()), static_cast<float> (getHeight()));

    // The background: a rounded rectangle whose only curved pixels lie in the four corner squares.
    // Elsewhere it is filled as plain rectangles, and not under the plots: every pixel of a plot's
    // panel away from its own rounded corners is covered opaquely by the panel. Same pixels, a
    // fraction of the work.
    constexpr int c = viewCorner;
    const juce::Rectangle<int> corners[] {
        bounds.withSize (c, c), bounds.withLeft (bounds.getRight() - c).withHeight (c),
        bounds.withTop (bounds.getBottom() - c).withWidth (c), bounds.withLeft (bounds.getRight() - c).withTop (bounds.getBottom() - c),
    };

    juce::RectangleList<int> plain (bounds);
    for (const auto& plot : plots)
    {
        const auto inner = juce::Rectangle<int>::leftTopRightBottom (static_cast<int> (std::ceil (plot.getX())),
                                                                     static_cast<int> (std::ceil (plot.getY())),
                                                                     static_cast<int> (std::floor (plot.getRight())),
                                                                     static_cast<int> (std::floor (plot.getBottom())));
        plain.subtract (inner.reduced (plotCorner, 0));
        plain.subtract (inner.reduced (0, plotCorner));
    }
    for (const auto& corner : corners)
        plain.subtract (corner);

    g.setColour (palette::background);
    g.fillRectList (plain);

    auto* parent = getParentComponent();
    for (const auto& corner : corners)
    {
        const juce::Graphics::ScopedSaveState state (g);
        if (! g.reduceClipRegion (corner))
            continue;

        // The view is opaque, so that the window does not repaint the chassis under it on every
        // tick; the window paints what shows beside its rounded corners.
        if (parent != nullptr)
        {
            const juce::Graphics::ScopedSaveState atParent (g);
            g.setOrigin (-getPosition());
            parent->paint (g);
        }
        g.setColour (palette::background);
        g.fillRoundedRectangle (bounds.toFloat(), static_cast<float> (c));
    }

    paintSection (g, plots[0], sections[0], vantor::accent);
    paintSection (g, plots[1], sections[1], vantor::accent);
}

void OrvanView::paintSection (juce::Graphics& g, juce::Rectangle<float> plot, const SectionHistory& s,
                              juce::Colour accent) const
{
    // The plot's panel is the panel colour at 0.55 over the view's opaque background. Blending
    // that once here and filling with the opaque result gives the same pixels (within one level
    // on the antialiased edges of its rounded corners) and lets the renderer copy rather than
    // blend.
    // Its inside, away from the rounded corners and any edge that falls between pixels, is
    // filled as plain rectangles, and the rounded outline only where the area being painted
    // reaches past them: a tick that paints only the trace never fills the outline.
    g.setColour (plotPanelColour());
    {
        const auto inner = juce::Rectangle<int>::leftTopRightBottom (static_cast<int> (std::ceil (plot.getX())),
                                                                     static_cast<int> (std::ceil (plot.getY())),
                                                                     static_cast<int> (std::floor (plot.getRight())),
                                                                     static_cast<int> (std::floor (plot.getBottom())));
        juce::RectangleList<int> plain (inner.reduced (plotCorner, 0));
        plain.add (inner.reduced (0, plotCorner));
        g.fillRectList (plain);

        const juce::Graphics::ScopedSaveState state (g);
        g.excludeClipRegion (inner.reduced (plotCorner, 0));
        g.excludeClipRegion (inner.reduced (0, plotCorner));
        if (! g.isClipEmpty())
            g.fillRoundedRectangle (plot, static_cast<float> (plotCorner));
    }

    const auto geo = geometryOf (plot);
    const float bottom = geo.top + geo.scale;

    // Grid lines every 12 dB with their labels in the column at the left.
    for (int d = 0; d >= -60; d -= 12)
    {
        const float y = geo.yOf (static_cast<float> (d));
        if (geo.x1 > geo.x0)
        {
            g.setColour (palette::textDim.withAlpha (0.16f));
            g.drawHorizontalLine (static_cast<int> (y), geo.x0, geo.x1);
        }
        // The texts are laid out only where the area being painted reaches them (a label's
        // glyphs stay within 2 px of its box).
        const juce::Rectangle<float> label (plot.getX() + 2.0f, y - 6.0f, 34.0f, 12.0f);
        if (g.clipRegionIntersects (label.getSmallestIntegerContainer().expanded (2)))
        {
            g.setColour (palette::textDim);
            g.setFont (sansFontFor (*this, 10.0f));
            g.drawText (juce::String (d), label, juce::Justification::centredRight, true);
        }
    }

    // The title's glyphs, 11 px high, stay within its 13 px high box.
    const juce::Rectangle<float> titleBox (geo.x0 + 2.0f, plot.getY() + 1.0f, 340.0f, 13.0f);
    if (g.clipRegionIntersects (titleBox.getSmallestIntegerContainer().expanded (2, 0)))
    {
        g.setColour (s.on ? accent : palette::textDim);
        g.setFont (sansFontFor (*this, 11.0f));
        g.drawText (s.on ? s.title : s.title + "  (OFF)", titleBox, juce::Justification::centredLeft, true);
    }

    if (count >= 2)
    {
        // The newest entry sits on the right edge; fewer entries than the capacity cover only the
        // right part.
        const float step = (geo.x1 - geo.x0) / static_cast<float> (capacity - 1);
        const auto xOf = [&] (int j) { return geo.x1 - static_cast<float> (count - 1 - j) * step; };

        juce::Path area;
        area.preallocateSpace (3 * (capacity + 3));
        area.startNewSubPath (xOf (0), bottom);
        for (int j = 0; j < count; ++j)
            area.lineTo (xOf (j), geo.yOf (s.level[static_cast<size_t> (ringIndex (j))]));
        area.lineTo (geo.x1, bottom);
        area.closeSubPath();
        g.setColour (palette::textDim.withAlpha (0.35f));
        g.fillPath (area);

        // Each bar spans from the previous entry to just past its own, so neighbours touch.
        g.setColour (barColour.withAlpha (0.85f));
        for (int j = 1; j < count; ++j)
        {
            const float r = std::clamp (s.reduction[static_cast<size_t> (ringIndex (j))], 0.0f, maxBarDb);
            if (r >= minBarDb)
                g.fillRect (juce::Rectangle<float> (xOf (j) - step, geo.top, step + 0.6f,
                                                    std::max (r * geo.scale * 0.5f / maxBarDb, 1.0f)));
        }
    }

    const float t = geo.yOf (s.threshold);
    g.setColour (accent.withAlpha (s.on ? 0.95f : 0.35f));
    if (geo.x1 > geo.x0)
        g.drawHorizontalLine (static_cast<int> (t), geo.x0, geo.x1);
    g.fillRect (juce::Rectangle<float> (geo.x0 - 6.0f, t - 3.0f, 6.0f, 6.0f));
}
