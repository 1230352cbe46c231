/*
 * Builds the plug-in window: a history view, two control sections and an output column, all bound
 * to the processor's parameter tree, plus a header with a VU meter and the bypass switch. The
 * constructor creates and attaches every control, registers two-language tooltips and accessible
 * names, sizes the window and then starts the timer. Each tick, refresh sets the titles and
 * section states, empties the processor's history queue into the view and reads the output level.
 * It then repaints only what moved; while the window is hidden it just keeps values current and
 * slows the timer. paint draws the chassis and skips the panels, header art and footer that lie
 * outside the area being repainted.
 */
#include "VantorOrvanEditor.h"
#include "ChassisPainting.h"

#include <HistoryFrame.h>
#include <OrvanBinaryData.h>
#include <ParamIDs.h>

#include <algorithm>
#include <array>

const AccentColours VantorOrvanEditor::orvanAccents { juce::Colour (0xff9aa8ffu), juce::Colour (0xff4f5fe0u), juce::Colour (0xff7a8bf5u) };

namespace
{

// The tip texts below write non-ASCII characters as UTF-8 byte escapes; wrapping them in
// CharPointer_UTF8 makes juce::String decode the bytes as UTF-8.
juce::String utf8 (const char* text)
{
    return juce::String (juce::CharPointer_UTF8 (text));
}

juce::Image decodeImage (const void* data, int size)
{
    // An image that cannot be decoded comes back invalid, and paintHeaderArt then skips it
    // together with the gap after it.
    return juce::ImageFileFormat::loadFrom (data, static_cast<size_t> (size));
}

} // namespace

// Joined at compile time with the version string the build defines.
const char* const VantorOrvanEditor::makerLine = "VANTORIX / ORVAN " JucePlugin_VersionString;
const char* const VantorOrvanEditor::webAddress = JucePlugin_ManufacturerWebsite;

juce::String VantorOrvanEditor::sibilanceTitleFor (int lang)
{
    // Language 1 selects the second-language title; any other value falls back to English, here
    // and in popsTitleFor.
    return lang == 1 ? "SIBILANCIA (eses)" : "SIBILANCE (esses)";
}

juce::String VantorOrvanEditor::popsTitleFor (int lang)
{
    return lang == 1 ? "GOLPES (p y b)" : "POPS (p and b)";
}

VantorOrvanEditor::VantorOrvanEditor (VantorOrvanProcessor& p)
    : juce::AudioProcessorEditor (p),
      processorRef (p),
      editorLookAndFeel (orvanAccents),
      tooltips (*this)
{
    setLookAndFeel (&editorLookAndFeel);

    wordmarkImage = decodeImage (BinaryData::wordmark_png, BinaryData::wordmark_pngSize);
    mascotImage = decodeImage (BinaryData::dog_png, BinaryData::dog_pngSize);

    addAndMakeVisible (historyView);

    // Both sections go through the same builder; only their parameter IDs and the frequency
    // caption differ.
    setupSection (sibilanceControls, ParamIDs::essOn, ParamIDs::essFreq, ParamIDs::essThresh, ParamIDs::essAmount,
                  ParamIDs::essWide, ParamIDs::essListen, "FREQ", " Hz");
    setupSection (popsControls, ParamIDs::popOn, ParamIDs::popFreq, ParamIDs::popThresh, ParamIDs::popAmount,
                  ParamIDs::popWide, ParamIDs::popListen, "CUTOFF", " Hz");

    // The titles stay empty until the first tick gives them their language.
    for (auto* title : { &sibilanceTitle, &popsTitle })
    {
        title->setJustificationType (juce::Justification::centredLeft);
        title->setColour (juce::Label::textColourId, vantor::accent);
        addAndMakeVisible (*title);
    }

    outputSlider.setSliderStyle (juce::Slider::LinearVertical);
    outputSlider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 56, 18);
    addAndMakeVisible (outputSlider);

    outputLabel.setText ("[ OUTPUT ]", juce::dontSendNotification);
    outputLabel.setJustificationType (juce::Justification::centred);
    outputLabel.setColour (juce::Label::textColourId, palette::text);
    addAndMakeVisible (outputLabel);

    addAndMakeVisible (ladderMeter);
    addAndMakeVisible (vuMeter);
    addAndMakeVisible (bypassButton);

    // Each attachment sets its control to the parameter's current value and keeps the two in step
    // both ways for as long as it lives.
    outputAttachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (processorRef.apvts, ParamIDs::outputTrim, outputSlider);
    bypassAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (processorRef.apvts, ParamIDs::bypass, bypassButton);

    addAndMakeVisible (tooltips.langSwitch);

    // Tooltips and accessible names come after every control exists, since both address the
    // controls directly.
    registerTips();
    nameForAssistiveTechnology();

    // setSize lays out the children created above through resized.
    setSize (defaultWidth, defaultHeight);
    setResizable (true, true);
    setResizeLimits (minWidth, minHeight, maxWidth, maxHeight);

    // The timer starts last, once everything refresh touches exists.
    startTimer (timerPeriodMs);
}

VantorOrvanEditor::~VantorOrvanEditor()
{
    // Stops the ticks first, so refresh never runs while the editor is being torn down.
    stopTimer();
    // Clears the look and feel, so no component is left pointing at editorLookAndFeel, a member
    // that is destroyed with the editor.
    setLookAndFeel (nullptr);
}

void VantorOrvanEditor::setupSection (SectionControls& s, const juce::String& onId, const juce::String& frequencyId,
                                      const juce::String& thresholdId, const juce::String& amountId,
                                      const juce::String& wideId, const juce::String& listenId,
                                      const juce::String& frequencyCaption, const juce::String& frequencySuffix)
{
    setupKnob (s.frequencyKnob, frequencyId, frequencyCaption, frequencySuffix);
    setupKnob (s.thresholdKnob, thresholdId, "THRESHOLD", " dB");
    setupKnob (s.amountKnob, amountId, "AMOUNT", " dB");

    // Each switch toggles on click; its attachment then writes the new state to the parameter.
    for (auto* button : { &s.onButton, &s.wideButton, &s.listenButton })
    {
        button->setClickingTogglesState (true);
        addAndMakeVisible (*button);
    }

    using Attachment = juce::AudioProcessorValueTreeState::ButtonAttachment;
    s.onAttachment = std::make_unique<Attachment> (processorRef.apvts, onId, s.onButton);
    s.wideAttachment = std::make_unique<Attachment> (processorRef.apvts, wideId, s.wideButton);
    s.listenAttachment = std::make_unique<Attachment> (processorRef.apvts, listenId, s.listenButton);
}

void VantorOrvanEditor::setupKnob (KnobGroup& k, const juce::String& parameterId, const juce::String& caption,
                                   const juce::String& suffix)
{
    k.slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    // The 70 px text box is provisional: layoutKnob sets the width again from the cell on every
    // resize.
    k.slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 70, 16);
    k.slider.setTextValueSuffix (suffix);
    addAndMakeVisible (k.slider);

    k.caption.setText (caption, juce::dontSendNotification);
    k.caption.setJustificationType (juce::Justification::centred);
    k.caption.setColour (juce::Label::textColourId, palette::text);
    addAndMakeVisible (k.caption);

    // The attachment brings the range, the value text and the double-click return to default.
    k.attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (processorRef.apvts, parameterId, k.slider);
}

// Each tip is registered in both languages; the English text is also the control's description
// for screen readers.
void VantorOrvanEditor::registerTips()
{
    const auto addTip = [this] (auto& component, const juce::String& en, const juce::String& es)
    {
        tooltips.add (component, en, es);
        component.setDescription (en);
    };

    addTip (historyView,
                  "Last few seconds of each section. Grey: the level of the band the detector watches. Accent line: the threshold. Red bars hanging from the top: how many dB are being turned down right now. If the red never shows, lower the threshold.",
                  utf8 ("\xc3\x9a" "ltimos segundos de cada secci\xc3\xb3" "n. Gris: el nivel de la banda que vigila el detector. L\xc3\xad" "nea de color: el umbral. Barras rojas que cuelgan de arriba: cu\xc3\xa1" "ntos dB se est\xc3\xa1" "n bajando en ese momento. Si el rojo nunca aparece, baj\xc3\xa1" " el umbral."));
    addTip (sibilanceControls.frequencyKnob.slider,
                  "Sibilance frequency, 2 to 12 kHz: the centre of the band where the harsh 's' lives. Turn on LISTEN and sweep it until you hear the hissy part; usually 5 to 8 kHz.",
                  utf8 ("Frecuencia de la sibilancia, 2 a 12 kHz: el centro de la banda donde vive la ese \xc3\xa1" "spera. Prend\xc3\xa9" " LISTEN y barr\xc3\xa9" " hasta o\xc3\xad" "r la parte que silba; suele estar entre 5 y 8 kHz."));
    addTip (sibilanceControls.thresholdKnob.slider,
                  "Sibilance threshold: the level of the band above which it gets turned down. Lower = acts on more. Watch the screen: the grey should only cross the line on the harsh 's'.",
                  utf8 ("Umbral de la sibilancia: el nivel de la banda a partir del cual se baja. M\xc3\xa1" "s bajo = act\xc3\xba" "a m\xc3\xa1" "s. Mir\xc3\xa1" " la pantalla: lo gris solo tiene que cruzar la l\xc3\xad" "nea en las eses \xc3\xa1" "speras."));
    addTip (sibilanceControls.amountKnob.slider,
                  "Sibilance amount: the most it will ever turn down, in dB. 6 to 10 dB is natural; more starts to lisp.",
                  utf8 ("Cantidad de la sibilancia: lo m\xc3\xa1" "ximo que va a bajar, en dB. De 6 a 10 dB suena natural; m\xc3\xa1" "s empieza a ceceo."));
    addTip (sibilanceControls.onButton,
                  "Turns the sibilance section on or off.",
                  utf8 ("Prende o apaga la secci\xc3\xb3" "n de sibilancia."));
    addTip (sibilanceControls.wideButton,
                  "BAND (off): only the 's' band is turned down, the rest of the voice is untouched. WIDE (on): the whole sound is turned down while an 's' passes; more drastic, useful when the harshness is spread out.",
                  utf8 ("BAND (apagado): se baja solo la banda de la ese y el resto de la voz queda intacto. WIDE (prendido): se baja todo el sonido mientras pasa una ese; es m\xc3\xa1" "s dr\xc3\xa1" "stico, sirve cuando la aspereza est\xc3\xa1" " repartida."));
    addTip (sibilanceControls.listenButton,
                  "Listen: you hear only what is being removed by the sibilance section. Use it to find the right frequency and to check you are not taking too much.",
                  utf8 ("Listen: se oye solo lo que est\xc3\xa1" " quitando la secci\xc3\xb3" "n de sibilancia. Sirve para encontrar la frecuencia y comprobar que no est\xc3\xa1" "s sacando de m\xc3\xa1" "s."));
    addTip (popsControls.frequencyKnob.slider,
                  "Pop cutoff, 40 to 300 Hz: the band below this frequency is what the detector watches for the thump of a 'p' or 'b'. 100 to 150 Hz fits most voices; use LISTEN to check.",
                  utf8 ("Corte del golpe, 40 a 300 Hz: el detector vigila lo que est\xc3\xa1" " por debajo de esta frecuencia, que es donde pega el aire de una p o una b. De 100 a 150 Hz va bien para casi todas las voces; verific\xc3\xa1" " con LISTEN."));
    addTip (popsControls.thresholdKnob.slider,
                  "Pops threshold: the level of the low band above which it gets turned down. A normal voice stays under the line; only the thump crosses it.",
                  utf8 ("Umbral de los golpes: el nivel de la banda grave a partir del cual se baja. Una voz normal queda por debajo de la l\xc3\xad" "nea; solo el golpe la cruza."));
    addTip (popsControls.amountKnob.slider,
                  "Pops amount: the most it will turn the thump down, in dB. It cannot fix a pop that overloaded the microphone, but works well on ordinary ones.",
                  utf8 ("Cantidad de los golpes: lo m\xc3\xa1" "ximo que baja el golpe, en dB. No arregla un golpe que satur\xc3\xb3" " el micr\xc3\xb3" "fono, pero anda bien con los normales."));
    addTip (popsControls.onButton,
                  "Turns the pops section on or off.",
                  utf8 ("Prende o apaga la secci\xc3\xb3" "n de golpes."));
    addTip (popsControls.wideButton,
                  "BAND (off): only the low band is turned down. WIDE (on): the whole sound is turned down when a pop hits.",
                  utf8 ("BAND (apagado): se baja solo la banda grave. WIDE (prendido): se baja todo el sonido cuando llega un golpe."));
    addTip (popsControls.listenButton,
                  "Listen: you hear only what the pops section is removing.",
                  utf8 ("Listen: se oye solo lo que est\xc3\xa1" " quitando la secci\xc3\xb3" "n de golpes."));
    addTip (outputSlider,
                  "Output trim, -24 to +12 dB.",
                  utf8 ("Ganancia de salida, -24 a +12 dB."));
    addTip (bypassButton,
                  "Bypass: the audio passes through untouched (the dot goes grey).",
                  utf8 ("Bypass: el audio pasa sin tocarse (el punto se pone gris)."));
}

// Screen readers name each control by its function (its description is its English hover text);
// none of this changes what is drawn.
void VantorOrvanEditor::nameForAssistiveTechnology()
{
    // The window's own name for screen readers; each control below gets a name built from its
    // section.
    setTitle ("Vantorix Orvan");

    // Titles are the section name plus the control's function, for example "Sibilance threshold"
    // or "Pops cutoff".
    const auto nameSection = [] (SectionControls& s, const juce::String& section, const juce::String& frequency)
    {
        s.frequencyKnob.slider.setTitle (section + " " + frequency);
        s.thresholdKnob.slider.setTitle (section + " threshold");
        s.amountKnob.slider.setTitle (section + " amount");
        s.onButton.setTitle (section + " section");
        s.wideButton.setTitle (section + " wide mode");
        s.listenButton.setTitle (section + " listen");
    };
    nameSection (sibilanceControls, "Sibilance", "frequency");
    nameSection (popsControls, "Pops", "cutoff");

    historyView.setTitle ("History");
    outputSlider.setTitle ("Output trim");
    bypassButton.setTitle ("Bypass");
    tooltips.langSwitch.setTitle ("Tooltip language");
    tooltips.langSwitch.setDescription ("Language of the hover tips: English or Spanish.");

    ladderMeter.setTitle ("Output level");
    ladderMeter.setDescription ("Peak output level, -48 to 0 dB, in sixteen segments.");
    vuMeter.setTitle ("Output level arc");
    vuMeter.setDescription ("Peak output level on a needle scale from -36 to +3 dB.");
}

void VantorOrvanEditor::resized()
{
    const int width = getWidth(), height = getHeight();

    // The footer is 22 px high, or the whole height if that is less. The 60 x 17 language switch
    // is centred in it, (22 - 17) / 2 = 2 px below its top.
    const int footer = std::min (height, 22);
    tooltips.langSwitch.setBounds ((width - 60) / 2, height - footer + (footer - 17) / 2, 60, 17);

    // Margins are 22 px at the sides and 18 px at the top and bottom, plus 8 px above the footer.
    // The header is a 54 px strip with an 8 px gap below it.
    auto area = getLocalBounds().reduced (22, 18);
    area.removeFromBottom (8);
    headerBounds = area.removeFromTop (54);
    area.removeFromTop (8);

    // The header fills from the right: bypass takes 110 px, the VU meter 96 px (less 2 px on each
    // side), then a 10 px gap. The rest goes to the header art.
    auto header = headerBounds.reduced (10, 8);
    bypassButton.setBounds (header.removeFromRight (110));
    vuMeter.setBounds (header.removeFromRight (96).reduced (2, 2));
    header.removeFromRight (10);
    headerContentBounds = header;

    // All width beyond what the sections and the output column need goes to the history view.
    outputColumnBounds = area.removeFromRight (112);
    area.removeFromRight (8);
    const int available = area.getWidth();
    // The sections take 62 % of the width, kept within 520 ... 760 px but never more than there
    // is. 1000 px available gives 620. 500 px gives min(500, 520) = 500, which leaves the history
    // view no width.
    const int sectionsWidth = std::min (available, std::clamp (available * 62 / 100, 520, 760));
    auto sections = area.removeFromRight (sectionsWidth);
    area.removeFromRight (8);
    viewAreaBounds = area;
    historyView.setBounds (viewAreaBounds.reduced (8, 8));

    // Pops get the right half and sibilance the rest. Each panel gives up 4 px at the shared edge,
    // which makes an 8 px gap between them.
    popsControls.bounds = sections.removeFromRight (sectionsWidth / 2).withTrimmedLeft (4);
    sibilanceControls.bounds = sections.withTrimmedRight (4);

    layoutSection (sibilanceControls);
    layoutSection (popsControls);

    // Each title label sits 14 px in from its panel's sides and 8 px down, inside the 26 px strip
    // that layoutSection keeps clear above the knobs.
    sibilanceTitle.setBounds (sibilanceControls.bounds.getX() + 14, sibilanceControls.bounds.getY() + 8,
                              sibilanceControls.bounds.getWidth() - 28, 22);
    popsTitle.setBounds (popsControls.bounds.getX() + 14, popsControls.bounds.getY() + 8,
                         popsControls.bounds.getWidth() - 28, 22);

    auto output = outputColumnBounds.reduced (10, 10);
    outputLabel.setBounds (output.removeFromBottom (20));
    // The ladder is a 16 px strip at the column's left; the slider takes the rest above the 20 px
    // label.
    ladderMeter.setBounds (output.removeFromLeft (16));
    outputSlider.setBounds (output);
}

void VantorOrvanEditor::layoutSection (SectionControls& s)
{
    // Below the title strip, the upper 52 % holds frequency and threshold side by side; the lower
    // part holds amount and the three switches.
    auto inner = s.bounds.reduced (10, 8);
    inner.removeFromTop (26);   // the title strip

    const int topHeight = inner.getHeight() * 52 / 100;
    auto top = inner.removeFromTop (std::min (inner.getHeight(), topHeight));
    auto bottom = inner;

    const int left = top.getWidth() / 2;
    const auto leftOf = [left] (juce::Rectangle<int> row) { return row.withWidth (left); };
    const auto rightOf = [left] (juce::Rectangle<int> row) { return row.withTrimmedLeft (left); };

    layoutKnob (s.frequencyKnob, leftOf (top).reduced (2, 2));
    layoutKnob (s.thresholdKnob, rightOf (top).reduced (2, 2));
    layoutKnob (s.amountKnob, leftOf (bottom).reduced (2, 2));

    auto switches = rightOf (bottom).reduced (6, 10);
    // Each switch is a third of the column less 6 px, and at most 34 px. For a 120 px column k =
    // 34, and the three switches plus two 8 px gaps take 118 px.
    const int k = std::min (switches.getHeight() / 3 - 6, 34);
    s.onButton.setBounds (switches.removeFromTop (k));
    switches.removeFromTop (8);
    s.wideButton.setBounds (switches.removeFromTop (k));
    switches.removeFromTop (8);
    s.listenButton.setBounds (switches.removeFromTop (k));
}

void VantorOrvanEditor::layoutKnob (KnobGroup& k, juce::Rectangle<int> cell)
{
    const int x = cell.getX(), y = cell.getY(), w = cell.getWidth(), h = cell.getHeight();
    // The caption row is up to 18 px. The dial is the smaller of the cell's width and the height
    // left below less the 18 px text box, clamped to 40 ... 120 px.
    const int cap = std::min (h, 18);
    const int below = h - cap;

    const int diameter = std::clamp (std::min (below - 18, w), 40, 120);
    // At least 60 px wide, so the value text has room even under a small dial.
    const int sliderWidth = std::max (diameter, 60);

    k.slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, sliderWidth, 16);
    // Centred below the caption row, with the caption placed just above the slider. For a 150 x
    // 200 cell: diameter = 120, the slider sits 15 px in and 40 px down, and the caption sits 22
    // px down.
    k.slider.setBounds (x + (w - sliderWidth) / 2, y + cap + (below - (diameter + 18)) / 2, sliderWidth, diameter + 18);
    k.caption.setBounds (x, k.slider.getY() - 18, w, 18);
}

void VantorOrvanEditor::timerCallback()
{
    // The result is dropped here; refresh only reports whether it painted.
    refresh();
}

bool VantorOrvanEditor::refresh()
{
    // Titles are set on every tick, so a change of tooltip language shows within one tick;
    // setTitles flags a plot for repainting only when its title changed.
    const int lang = tooltips.getLang();
    const auto sibilance = sibilanceTitleFor (lang), pops = popsTitleFor (lang);
    sibilanceTitle.setText (sibilance, juce::dontSendNotification);
    popsTitle.setText (pops, juce::dontSendNotification);
    historyView.setTitles (sibilance, pops);

    auto& apvts = processorRef.apvts;
    // Reads the parameter's current plain value without locking. An unknown ID reads as 0, which
    // shows the section as off with a 0 dB threshold.
    const auto plain = [&apvts] (const juce::String& id)
    {
        const auto* value = apvts.getRawParameterValue (id);
        return value != nullptr ? value->load (std::memory_order_relaxed) : 0.0f;
    };
    // A value above 0.5 counts as on.
    historyView.setSectionState (0, plain (ParamIDs::essThresh), plain (ParamIDs::essOn) > 0.5f);
    historyView.setSectionState (1, plain (ParamIDs::popThresh), plain (ParamIDs::popOn) > 0.5f);

    // Empties the whole queue, however full it grew while no window was open.
    constexpr int batch = VantorOrvanProcessor::historyPullLimit;
    std::array<HistoryFrame, batch> frames;
    std::array<float, batch> essLevel, essReduction, popLevel, popReduction;
    for (;;)
    {
        const int n = processorRef.pullHistory (frames.data());
        if (n <= 0)
            break;

        // Splits each frame into the four separate arrays that pushFrames takes.
        for (size_t i = 0; i < static_cast<size_t> (n); ++i)
        {
            essLevel[i] = frames[i].essLevelDb;
            essReduction[i] = frames[i].essReductionDb;
            popLevel[i] = frames[i].popLevelDb;
            popReduction[i] = frames[i].popReductionDb;
        }
        historyView.pushFrames (essLevel.data(), essReduction.data(), popLevel.data(), popReduction.data(), n);

        if (n < batch)
            break;
    }

    // Read on every tick, hidden or not, so the meters hold the latest level when the window shows
    // again.
    const float level = processorRef.outputLevelDb.load();

    // A host may hide the window instead of closing it. While it is off screen nothing is drawn;
    // the view and the meters above still take every value, so that the whole window, drawn again
    // the moment it shows, is current.
    const bool onScreen = isOnScreen();
    if (onScreen && ! wasOnScreen)
        repaint();
    wasOnScreen = onScreen;

    // While the host keeps the window hidden the ticks only drain the history and look for the
    // window to show again, so they come less often: the host's thread wakes for nothing less.
    const auto* peer = getPeer();
    // Only a window that has a native peer but is off screen counts as hidden by the host; without
    // a peer the normal period stays.
    const bool hiddenByHost = peer != nullptr && ! onScreen;
    const int period = hiddenByHost ? hiddenTimerPeriodMs : timerPeriodMs;
    // The timer is restarted only when the period must change, because startTimer restarts the
    // countdown each time it is called.
    if (isTimerRunning() && getTimerInterval() != period)
        startTimer (period);
    // Stops the tooltip helper's mouse watching while the host hides the window, and starts it
    // again once it shows.
    tooltips.setWatchingMouse (! hiddenByHost);

    if (! onScreen)
    {
        // While off screen the meters take the level with no repaint; the full repaint on showing
        // draws it.
        ladderMeter.levelDb = level;
        vuMeter.levelDb = level;
        return false;
    }

    // Each tick paints again only what moved: the stretch of each plot its trace lies in, the
    // ladder's segments whose light changed, the arc's needle where it was and where it goes,
    // and the bypass light's dot while it pulses (a bypassed light is steady; the button paints
    // itself whole when it is switched).
    historyView.repaintChanges();
    ladderMeter.showLevel (level);
    vuMeter.showLevel (level);
    if (! bypassButton.getToggleState())
        bypassButton.repaint (VantorLookAndFeel::statusLightDot (bypassButton.getLocalBounds().toFloat())
                                  .getSmallestIntegerContainer()
                                  .expanded (1));
    return true;
}

bool VantorOrvanEditor::isOnScreen() const
{
    // A component that is hidden itself, or through any of its ancestors, counts as off screen.
    for (const juce::Component* c = this; c != nullptr; c = c->getParentComponent())
        if (! c->isVisible())
            return false;

    const auto* peer = getPeer();
    if (peer == nullptr)
        return false;

   #if JUCE_MAC
    return ! peer->isMinimised();   // a view embedded in a host's window has no window of its own
   #else
    // Hosts hide the window by hiding their own window around it, which the component itself
    // cannot see: its native window can (shown, and not minimised).
    return peer->isShowing();
   #endif
}

void VantorOrvanEditor::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    // The chassis is drawn on every call; only the panels, header art and footer below are skipped
    // outside the clip.
    paintBackdrop (g, bounds, 14.0f);
    paintRails (g, bounds);
    paintScrews (g, bounds, 12.0f);

    // Most repaints cover a small part of the window (a meter, the bypass light, the history
    // view's corners on every tick), so what lies wholly outside the area being painted is skipped.
    // The margin covers what is drawn just outside a rectangle (a panel's shadow, glyph overhang).
    const auto touches = [&g] (juce::Rectangle<int> r) { return g.clipRegionIntersects (r.expanded (3)); };
    // The header and history panels are plain; the two sections and the output column get the
    // accent tint.
    const std::pair<juce::Rectangle<int>, bool> panels[] {
        { headerBounds, false }, { viewAreaBounds, false }, { sibilanceControls.bounds, true },
        { popsControls.bounds, true }, { outputColumnBounds, true },
    };
    for (const auto& [panel, accented] : panels)
        if (touches (panel))
            paintPanel (g, panel.toFloat(), accented, 8.0f);

    if (touches (headerContentBounds))
    {
        // The images are drawn in the faint white of the panels' highlight, so they show as a
        // watermark rather than at full strength.
        g.setColour (juce::Colours::white.withAlpha (0.06f));
        paintHeaderArt (g, headerContentBounds, mascotImage, wordmarkImage, editorLookAndFeel.monoFont (22.0f));
    }

    if (const auto footer = footerBounds(); touches (footer))
        paintFooter (g, footer);
}

juce::Rectangle<int> VantorOrvanEditor::footerBounds() const
{
    // The footer strip, inset so that its texts clear the corner screws.
    const int strip = std::min (getHeight(), 22);
    // 22 px high, or the whole height if that is less, and never narrower than zero when the
    // window is smaller than both insets.
    return { footerInset, getHeight() - strip, std::max (getWidth() - 2 * footerInset, 0), strip };
}

void VantorOrvanEditor::paintFooter (juce::Graphics& g, juce::Rectangle<int> footer)
{
    // The maker's line at the left and the web address at the right, both in the one footer
    // rectangle; the language switch sits centred between them.
    g.setColour (palette::textDim);
    g.setFont (editorLookAndFeel.monoFont (footerFontHeight));
    // Both texts share one rectangle with opposite justifications; the final true lets a text too
    // wide for it end in an ellipsis.
    g.drawText (makerLine, footer, juce::Justification::centredLeft, true);
    g.drawText (webAddress, footer, juce::Justification::centredRight, true);
}

// The processor builds its window here, beside the window's code, so that the processor itself
// never includes it.
juce::AudioProcessorEditor* VantorOrvanProcessor::createEditor()
{
    // The caller owns the returned editor.
    return new VantorOrvanEditor (*this);
}
