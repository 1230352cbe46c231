/*
 * Paints the editor's chassis: a gradient backdrop with a diagonal sheen, slatted side rails, four
 * cross-slotted screws, inset panels, and a header row of mascot, wordmark and title. Each painter
 * first checks the clip region and skips whole parts, or just the edge strokes, that the area
 * being repainted cannot reach. paintHeaderArt places its pieces left to right, narrowing the
 * space still free, and returns what is left for the title.
 */
#include "ChassisPainting.h"

#include <VantorColours.h>

#include <algorithm>

namespace
{
// slatFill is the same colour as chassisTop, so the rail's slats read as the chassis seen between
// dark gaps.
const juce::Colour chassisTop { 0xff1c1f2bu };
const juce::Colour chassisBottom { 0xff14161fu };
const juce::Colour chassisBorder { 0xff2a2e3du };
const juce::Colour railFill { 0xff0a0b10u };
const juce::Colour slatFill { 0xff1c1f2bu };
const juce::Colour screwLight { 0xff6a7186u };
const juce::Colour screwMid { 0xff363b4au };
const juce::Colour screwDark { 0xff0e0f14u };

// The rectangle whose 1-px outline sits on the pixel centres just inside r.
juce::Rectangle<float> outlineOf (juce::Rectangle<float> r)
{
    // Example: r = (0, 0, 10, 4) gives (0.5, 0.5, 9, 3); the max keeps the size at 0 for
    // rectangles under 1 px.
    return { r.getX() + 0.5f, r.getY() + 0.5f, std::max (r.getWidth() - 1.0f, 0.0f), std::max (r.getHeight() - 1.0f, 0.0f) };
}

// False when the area being painted lies wholly inside r, away from its outline (corners and
// a stroke's width included): then nothing drawn along the edges can show, and is not drawn.
bool edgesShow (const juce::Graphics& g, juce::Rectangle<float> r, float cornerSize)
{
    // The margin of cornerSize + 3 covers the rounded corners, the 2-px shadow stroke and its 1-px
    // drop; with cornerSize 6 the clip must lie 9 px inside r.
    return ! r.reduced (cornerSize + 3.0f).contains (g.getClipBounds().toFloat());
}

// A faint line of light along the top edge, stopping where the corners begin to round.
void topHighlight (juce::Graphics& g, juce::Rectangle<float> r, float cornerSize)
{
    g.setColour (juce::Colours::white.withAlpha (0.06f));
    g.drawLine (r.getX() + cornerSize, r.getY() + 1.0f, r.getRight() - cornerSize, r.getY() + 1.0f, 1.0f);
}

void paintRail (juce::Graphics& g, juce::Rectangle<float> q)
{
    // Expanded by 2 px so antialiased pixels and the outline stroke just outside q still count as
    // overlapping.
    if (! g.clipRegionIntersects (q.getSmallestIntegerContainer().expanded (2)))
        return;
    g.setColour (railFill);
    g.fillRoundedRectangle (q, 5.0f);

    g.setColour (slatFill);
    // Slats 3 px tall start 3 px below the top and repeat every 6 px, leaving 3-px dark gaps.
    for (float y = q.getY() + 3.0f; y < q.getBottom(); y += 6.0f)
        g.fillRect (q.getX() + 1.0f, y, q.getWidth() - 2.0f, 3.0f);

    g.setColour (juce::Colours::black);
    g.drawRoundedRectangle (q, 5.0f, 1.0f);
}

void paintScrew (juce::Graphics& g, float sx, float sy)
{
    constexpr float size = 13.0f;
    constexpr float slot = 4.16f;
    if (! g.clipRegionIntersects (juce::Rectangle<float> (sx, sy, size, size).getSmallestIntegerContainer().expanded (2)))
        return;

    // A radial gradient centred up and left of the screw's centre, so it looks lit from the top
    // left.
    juce::ColourGradient body (screwLight, sx + 4.16f, sy + 3.64f, screwDark, sx + size, sy + size, true);
    body.addColour (0.55, screwMid);
    g.setGradientFill (body);
    g.fillEllipse (sx, sy, size, size);

    g.setColour (juce::Colours::black.withAlpha (0.7f));
    g.drawEllipse (sx, sy, size, size, 1.0f);

    const float cx = sx + size * 0.5f, cy = sy + size * 0.5f;
    g.setColour (juce::Colours::black.withAlpha (0.8f));
    // Both diagonals with a half-length of 4.16 px make the cross slot.
    g.drawLine (cx - slot, cy - slot, cx + slot, cy + slot, 1.0f);
    g.drawLine (cx - slot, cy + slot, cx + slot, cy - slot, 1.0f);
}
} // namespace

void paintBackdrop (juce::Graphics& g, juce::Rectangle<float> r, float cornerSize)
{
    juce::ColourGradient base (chassisTop, r.getX(), r.getY(), chassisBottom, r.getX(), r.getBottom(), false);
    // With a stop at 0.6, the lower 40 % is the bottom colour throughout.
    base.addColour (0.6, chassisBottom);
    g.setGradientFill (base);
    g.fillRoundedRectangle (r, cornerSize);

    const auto clear = juce::Colours::white.withAlpha (0.0f);
    // Transparent everywhere except a narrow band between 0.42 and 0.58 along the diagonal,
    // peaking at 5 % white.
    juce::ColourGradient sheen (clear, r.getX(), r.getY(), clear, r.getRight(), r.getBottom(), false);
    sheen.addColour (0.42, clear);
    sheen.addColour (0.5, juce::Colours::white.withAlpha (0.05f));
    sheen.addColour (0.58, clear);
    g.setGradientFill (sheen);
    g.fillRoundedRectangle (r, cornerSize);

    // The body is always filled; only the border and highlight depend on the clip.
    if (! edgesShow (g, r, cornerSize))
        return;
    g.setColour (chassisBorder);
    g.drawRoundedRectangle (outlineOf (r), cornerSize, 1.0f);

    topHighlight (g, r, cornerSize);
}

void paintRails (juce::Graphics& g, juce::Rectangle<float> r)
{
    // Each rail is 16 px wide and centred on a side edge, so half of it lies outside r, and it
    // stops 10 px short of the top and bottom.
    const float height = r.getHeight() - 20.0f;
    paintRail (g, { r.getX() - 8.0f, r.getY() + 10.0f, 16.0f, height });
    paintRail (g, { r.getRight() - 8.0f, r.getY() + 10.0f, 16.0f, height });
}

void paintScrews (juce::Graphics& g, juce::Rectangle<float> r, float inset)
{
    constexpr float size = 13.0f;
    // Subtracting the size makes the inset measure from each edge to the screw's near side.
    const float left = r.getX() + inset, right = r.getRight() - inset - size;
    const float top = r.getY() + inset, bottom = r.getBottom() - inset - size;

    paintScrew (g, left, top);
    paintScrew (g, right, top);
    paintScrew (g, left, bottom);
    paintScrew (g, right, bottom);
}

void paintPanel (juce::Graphics& g, juce::Rectangle<float> r, bool accented, float cornerSize)
{
    g.setColour (accented ? vantor::accentDeep.withAlpha (0.1f) : juce::Colours::white.withAlpha (0.015f));
    g.fillRoundedRectangle (r, cornerSize);

    if (! edgesShow (g, r, cornerSize))
        return;
    // The shadow is the border's outline one pixel lower, twice as thick.
    g.setColour (juce::Colours::black.withAlpha (0.35f));
    g.drawRoundedRectangle (outlineOf (r).translated (0.0f, 1.0f), cornerSize, 2.0f);

    g.setColour (accented ? vantor::accentDeep.withAlpha (0.3f) : chassisBorder);
    g.drawRoundedRectangle (outlineOf (r), cornerSize, 1.0f);

    topHighlight (g, r, cornerSize);
}

juce::Rectangle<int> paintHeaderArt (juce::Graphics& g, juce::Rectangle<int> content, const juce::Image& mascot,
                                     const juce::Image& wordmark, const juce::Font& titleFont)
{
    // Example: w = 50, then advance (40, 18) gives w = 10, and the gap takes only those 10,
    // leaving w at 0.
    int x = content.getX(), w = content.getWidth();
    const int y = content.getY(), h = content.getHeight();

    // Moves the left edge right by n and then by a gap, both limited to what is left.
    const auto advance = [&x, &w] (int n, int gap)
    {
        x += n;
        w -= n;
        const int step = std::min (w, gap);
        x += step;
        w -= step;
    };

    if (mascot.isValid())
    {
        // The mascot gets a square slot, as wide as the height allows but never wider than what is
        // left.
        const int side = std::min (w, h);
        g.drawImage (mascot, juce::Rectangle<int> (x, y, side, h).toFloat(), juce::RectanglePlacement::centred);
        advance (side, 8);
    }

    if (wordmark.isValid())
    {
        // The wordmark takes at most 200 px, inset 7 px top and bottom.
        const int ww = std::min (w, 200);
        g.drawImage (wordmark, juce::Rectangle<int> (x, y + 7, ww, std::max (h - 14, 0)).toFloat(),
                     juce::RectanglePlacement::xLeft | juce::RectanglePlacement::yMid);
        advance (ww, 18);
    }

    const juce::Rectangle<int> title (x, y, w, h);
    g.setColour (vantor::accent);
    g.setFont (titleFont);
    // The final true lets drawText shorten the title with an ellipsis when it doesn't fit.
    g.drawText ("ORVAN", title, juce::Justification::centredLeft, true);
    return title;
}
