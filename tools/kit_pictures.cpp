// Renders every component of the visual kit in its states into PNG files, so that the look can be
// reviewed without a host:
//
//     orvan_kit_pictures <folder>      (the test suite uses <build>/pictures/kit)
//
// Each picture is a sheet on the window background, drawn at twice the size, one captioned cell
// per state. The program reads every file back and fails unless all of them were written.
#include <VantorButtons.h>
#include <VantorLookAndFeel.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <iostream>
#include <vector>

namespace
{
// Sheets are laid out in logical units and the image is made this many times larger, so a sheet
// 100 units wide becomes a 200 pixel PNG.
constexpr int scale = 2;
constexpr int captionHeight = 16;
constexpr int gap = 14;

// The paint callback draws with its origin at the cell's top left and is clipped to width by
// height, so it may assume its own area starts at 0, 0.
struct Cell
{
    juce::String caption;
    int width, height;
    std::function<void (juce::Graphics&)> paint;
};

// Narrow cells still get an 84 unit column, so a caption such as "6 px" over a 6 unit knob has
// room to be drawn.
int cellWidth (const Cell& c)
{
    return std::max (c.width, 84);
}

// Lays the cells out in rows and draws each under its caption.
juce::Image sheet (const std::vector<std::vector<Cell>>& rows)
{
    // The first pass only measures: each row is gap plus each cell's column and gap, and adds
    // caption, tallest cell and gap to the height. For example, one row of six 64 wide pills is 14
    // + 6 × (84 + 14) = 602 wide and 14 + 16 + 24 + 14 = 68 high, so the image is 1204 × 136.
    int width = 0, height = gap;
    for (const auto& row : rows)
    {
        int rowWidth = gap, rowHeight = 0;
        for (const auto& c : row)
        {
            rowWidth += cellWidth (c) + gap;
            rowHeight = std::max (rowHeight, c.height);
        }
        width = std::max (width, rowWidth);
        height += captionHeight + rowHeight + gap;
    }

    // Sized in device pixels and cleared to transparent before the background fills it.
    juce::Image image (juce::Image::ARGB, width * scale, height * scale, true);
    juce::Graphics g (image);
    // Added before any drawing, so every later coordinate, including the origins and clips below,
    // is in logical units.
    g.addTransform (juce::AffineTransform::scale (static_cast<float> (scale)));
    g.fillAll (palette::background);

    int y = gap / 2;
    for (const auto& row : rows)
    {
        int x = gap, rowHeight = 0;
        for (const auto& c : row)
        {
            g.setColour (palette::textDim);
            g.setFont (juce::FontOptions().withHeight (11.0f));
            g.drawText (c.caption, x, y, cellWidth (c), captionHeight, juce::Justification::centredLeft, true);

            {
                // Restores origin and clip after each cell; without it each setOrigin would add to
                // the previous one and cells would drift right and down.
                const juce::Graphics::ScopedSaveState state (g);
                g.setOrigin (x, y + captionHeight);
                // Keeps a paint that overdraws its size out of the neighbouring cells and the
                // captions.
                g.reduceClipRegion (0, 0, c.width, c.height);
                c.paint (g);
            }
            x += cellWidth (c) + gap;
            rowHeight = std::max (rowHeight, c.height);
        }
        y += captionHeight + rowHeight + gap;
    }
    return image;
}

// A single row, used by every picture that is not a grid.
juce::Image sheet (const std::vector<Cell>& cells)
{
    return sheet (std::vector<std::vector<Cell>> { cells });
}

// Captures the component by reference, so it must outlive the sheet call. Width and height are
// read now, so the component must already have its size.
Cell componentCell (const juce::String& caption, juce::Component& component)
{
    return { caption, component.getWidth(), component.getHeight(),
             [&component] (juce::Graphics& g) { component.paintEntireComponent (g, false); } };
}

struct Pictures
{
    explicit Pictures (const juce::File& folderToUse) : folder (folderToUse) {}

    // Deletes any earlier file first, so a failed write cannot leave a picture from an earlier run
    // for allWritten to read back as a success.
    void write (const juce::String& name, const juce::Image& image)
    {
        const auto file = folder.getChildFile (name + ".png");
        file.deleteFile();
        {
            // The stream is closed at the end of this scope, so the file is complete before
            // anything reads it.
            juce::FileOutputStream out (file);
            juce::PNGImageFormat png;
            if (! (out.openedOk() && png.writeImageToStream (image, out)))
                std::cerr << "could not write " << file.getFullPathName() << "\n";
        }
        // Recorded even when writing failed, so the failure also shows in allWritten.
        written.push_back ({ file, image.getWidth(), image.getHeight() });
    }

    // Every picture must decode back at the size it was drawn.
    bool allWritten() const
    {
        // An empty list counts as failure, so a run that wrote nothing cannot pass.
        auto ok = ! written.empty();
        for (const auto& w : written)
        {
            // A missing or undecodable file gives an invalid image, which the size test below also
            // catches.
            const auto image = juce::ImageFileFormat::loadFrom (w.file);
            if (! image.isValid() || image.getWidth() != w.width || image.getHeight() != w.height)
            {
                std::cerr << "missing or unreadable: " << w.file.getFullPathName() << "\n";
                ok = false;
            }
            else
            {
                std::cout << w.file.getFullPathName() << "\n";
            }
        }
        return ok;
    }

    struct Written
    {
        juce::File file;
        int width, height;
    };

    juce::File folder;
    std::vector<Written> written;
};

// Sets the visual state directly, so hover and press are drawn without any mouse, and the toggle
// state changes without notifying listeners.
template <typename ButtonType>
void prepare (ButtonType& button, juce::LookAndFeel& lnf, int w, int h, bool on, juce::Button::ButtonState state)
{
    button.setLookAndFeel (&lnf);
    button.setSize (w, h);
    button.setToggleState (on, juce::dontSendNotification);
    button.setState (state);
}

void drawPills (Pictures& out, juce::LookAndFeel& lnf)
{
    struct State
    {
        const char* caption;
        bool on;
        juce::Button::ButtonState state;
    };
    const State states[] { { "off", false, juce::Button::buttonNormal },
                           { "off hovered", false, juce::Button::buttonOver },
                           { "off pressed", false, juce::Button::buttonDown },
                           { "on", true, juce::Button::buttonNormal },
                           { "on hovered", true, juce::Button::buttonOver },
                           { "on pressed", true, juce::Button::buttonDown } };

    std::vector<std::unique_ptr<VantorPillButton>> pills;
    std::vector<std::vector<Cell>> rows;
    // Three labels times six states give eighteen pills, one row per label.
    for (const auto* text : { "ON", "WIDE", "LISTEN" })
    {
        auto& row = rows.emplace_back();
        for (const auto& s : states)
        {
            // Each pill is kept behind a unique_ptr so its address stays fixed while the vector
            // grows, since the cells hold references to it.
            auto& pill = *pills.emplace_back (std::make_unique<VantorPillButton> (text));
            prepare (pill, lnf, 64, 24, s.on, s.state);
            row.push_back (componentCell (s.caption, pill));
        }
    }
    out.write ("pill_states", sheet (rows));

    std::vector<Cell> cells;
    // Widths shrink from roomy to 2 px to show how the pill draws when it is narrower than its
    // text. Only the 30 px one is on.
    for (const auto width : { 40, 30, 10, 2 })
    {
        auto& pill = *pills.emplace_back (std::make_unique<VantorPillButton> ("LISTEN"));
        prepare (pill, lnf, width, 24, width == 30, juce::Button::buttonNormal);
        cells.push_back (componentCell ("LISTEN " + juce::String (width) + " px", pill));
    }
    out.write ("pill_narrow", sheet (cells));

    // Each component is detached from the look-and-feel before it is destroyed, as every draw
    // function here does.
    for (auto& p : pills)
        p->setLookAndFeel (nullptr);
}

void drawLanguageSwitch (Pictures& out, juce::LookAndFeel& lnf)
{
    VantorLangSwitch en, es, hovered;
    prepare (en, lnf, 64, 22, false, juce::Button::buttonNormal);
    prepare (es, lnf, 64, 22, false, juce::Button::buttonNormal);
    prepare (hovered, lnf, 64, 22, false, juce::Button::buttonOver);
    // The language is set after prepare, so only this switch shows the second language.
    es.setLang (1);
    out.write ("lang_switch", sheet ({ componentCell ("EN", en), componentCell ("ES", es), componentCell ("EN hovered", hovered) }));
    for (auto* b : { &en, &es, &hovered })
        b->setLookAndFeel (nullptr);
}

void drawKnobs (Pictures& out, juce::LookAndFeel& lnf)
{
    std::vector<Cell> cells;
    // Knobs are drawn straight through the look-and-feel with a throwaway slider. The arc runs
    // from 1.2π to 2.8π, a span of 1.6π, so position 0.25 points at 1.2π + 0.4π = 1.6π.
    for (const auto position : { 0.0f, 0.25f, 0.5f, 1.0f })
        cells.push_back ({ "at " + juce::String (position), 90, 90, [&lnf, position] (juce::Graphics& g)
                           {
                               juce::Slider knob;
                               lnf.drawRotarySlider (g, 0, 0, 90, 90, position, juce::MathConstants<float>::pi * 1.2f,
                                                     juce::MathConstants<float>::pi * 2.8f, knob);
                           } });
    // A 6 unit knob shows how the drawing copes with a size far below its usual one.
    cells.push_back ({ "6 px", 6, 6, [&lnf] (juce::Graphics& g)
                       {
                           juce::Slider knob;
                           lnf.drawRotarySlider (g, 0, 0, 6, 6, 0.5f, juce::MathConstants<float>::pi * 1.2f,
                                                 juce::MathConstants<float>::pi * 2.8f, knob);
                       } });
    out.write ("knob", sheet (cells));
}

void drawFaders (Pictures& out, juce::LookAndFeel& lnf)
{
    struct Setting
    {
        double minimum, maximum, value;
    };
    // Each entry is minimum, maximum, value: both ends and zero of a −24..12 range, a point inside
    // it, a 0..1 range, and a range that ends at zero.
    const Setting settings[] { { -24.0, 12.0, -24.0 }, { -24.0, 12.0, 0.0 }, { -24.0, 12.0, 12.0 },
                               { -24.0, 12.0, 6.0 }, { 0.0, 1.0, 0.3 }, { -24.0, 0.0, -6.0 } };

    std::vector<std::unique_ptr<juce::Slider>> faders;
    std::vector<Cell> cells;
    for (const auto& s : settings)
    {
        auto& fader = *faders.emplace_back (std::make_unique<juce::Slider> (juce::Slider::LinearVertical, juce::Slider::NoTextBox));
        fader.setLookAndFeel (&lnf);
        fader.setRange (s.minimum, s.maximum);
        fader.setValue (s.value, juce::dontSendNotification);
        fader.setSize (30, 180);
        cells.push_back (componentCell (juce::String (s.value) + " of " + juce::String (s.minimum) + ".." + juce::String (s.maximum), fader));
    }

    // A two-value slider, the only kind whose fill has a height.
    auto& twoValue = *faders.emplace_back (std::make_unique<juce::Slider> (juce::Slider::TwoValueVertical, juce::Slider::NoTextBox));
    // Set up like the other faders, but it shows a range between two thumbs rather than a single
    // value.
    twoValue.setLookAndFeel (&lnf);
    twoValue.setRange (0.0, 1.0);
    twoValue.setMinAndMaxValues (0.2, 0.8, juce::dontSendNotification);
    twoValue.setValue (0.5, juce::dontSendNotification);
    twoValue.setSize (30, 180);
    cells.push_back (componentCell ("two values", twoValue));

    out.write ("fader", sheet (cells));
    for (auto& f : faders)
        f->setLookAndFeel (nullptr);
}

void drawStatusLight (Pictures& out, juce::LookAndFeel& lnf)
{
    // Plain toggle buttons, which this look-and-feel draws as status lights. The captions name on,
    // off with its pulse, and a shape taller than wide.
    juce::ToggleButton on, off, tall;
    prepare (on, lnf, 110, 26, true, juce::Button::buttonNormal);
    prepare (off, lnf, 110, 26, false, juce::Button::buttonNormal);
    prepare (tall, lnf, 26, 40, true, juce::Button::buttonNormal);
    out.write ("status_light", sheet ({ componentCell ("on", on), componentCell ("off (pulsing)", off),
                                        componentCell ("taller than wide", tall) }));
    for (auto* b : { &on, &off, &tall })
        b->setLookAndFeel (nullptr);
}

void drawStandardControls (Pictures& out, juce::LookAndFeel& lnf)
{
    juce::TextButton normal ("RESET"), hovered ("RESET"), pressed ("RESET");
    prepare (normal, lnf, 90, 28, false, juce::Button::buttonNormal);
    prepare (hovered, lnf, 90, 28, false, juce::Button::buttonOver);
    prepare (pressed, lnf, 90, 28, false, juce::Button::buttonDown);

    // Holds one item that is selected without notification, so the box shows text rather than
    // being empty.
    juce::ComboBox box;
    box.setLookAndFeel (&lnf);
    box.addItem ("STEREO", 1);
    box.setSelectedId (1, juce::dontSendNotification);
    box.setSize (120, 28);

    juce::Label label ({}, "-12.0 dB");
    label.setLookAndFeel (&lnf);
    label.setFont (juce::FontOptions (30.0f)); // ignored: labels use the kit's face
    label.setJustificationType (juce::Justification::centred);
    label.setSize (90, 24);

    out.write ("standard_controls", sheet ({ componentCell ("text button", normal), componentCell ("hovered", hovered),
                                             componentCell ("pressed", pressed), componentCell ("combo box", box),
                                             componentCell ("label", label) }));
    // The list's type is given explicitly because its elements are pointers to different component
    // types.
    for (juce::Component* c : std::initializer_list<juce::Component*> { &normal, &hovered, &pressed, &box, &label })
        c->setLookAndFeel (nullptr);
}

void drawTooltips (Pictures& out, VantorLookAndFeel& lnf)
{
    std::vector<Cell> cells;
    for (const auto& text : { juce::String ("Output trim"),
                              juce::String ("How far the detector's band must rise above the threshold before "
                                            "the section turns it down, in decibels.") })
    {
        // The size is what the look-and-feel itself gives a tip at 10, 10 inside a 1000 × 580
        // area, so the long text is wrapped by its own rules.
        const auto bounds = lnf.getTooltipBounds (text, { 10, 10 }, { 0, 0, 1000, 580 });
        // The caption is cut to the first twelve characters so it fits the cell's column.
        cells.push_back ({ text.substring (0, 12), bounds.getWidth(), bounds.getHeight(),
                           [&lnf, text, bounds] (juce::Graphics& g) { lnf.drawTooltip (g, text, bounds.getWidth(), bounds.getHeight()); } });
    }
    out.write ("tooltip", sheet (cells));
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: orvan_kit_pictures <folder>\n";
        return 2;
    }

    // The framework must be running before any component or image is made. It is declared first,
    // so it is destroyed after the look-and-feel and every component.
    const juce::ScopedJuceInitialiser_GUI framework;
    // The argument is read as UTF-8. A relative path is taken from the current directory, while an
    // absolute one stands as given.
    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String (juce::CharPointer_UTF8 (argv[1])));
    // Also succeeds when the folder already exists, so runs can repeat into the same folder.
    if (! folder.createDirectory().wasOk())
    {
        std::cerr << "could not create " << folder.getFullPathName() << "\n";
        return 1;
    }

    // The product's own accents.
    VantorLookAndFeel lnf ({ juce::Colour (0xff9aa8ffu), juce::Colour (0xff4f5fe0u), juce::Colour (0xff7a8bf5u) });

    // Each draw function writes its own file and does not stop on failure. Every problem is
    // reported together by allWritten at the end.
    Pictures out (folder);
    drawPills (out, lnf);
    drawLanguageSwitch (out, lnf);
    drawKnobs (out, lnf);
    drawFaders (out, lnf);
    drawStatusLight (out, lnf);
    drawStandardControls (out, lnf);
    drawTooltips (out, lnf);

    // The exit status is 0 only when every recorded picture decoded back at the size it was drawn.
    return out.allWritten() ? 0 : 1;
}
