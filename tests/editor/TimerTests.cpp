// The refresh timer: titles in the tooltip language, section states, the history drained from
// the processor's queue, the meters; and the hover texts and accessible names of every control.
#include "EditorTestSupport.h"

#include <HistoryFrame.h>
#include <ParamIDs.h>

#include <thread>

using edtest::EditorFixture;
using edtest::findByTitle;
using edtest::makeProcessor;
using edtest::runBlocks;

namespace
{
// triggerClick posts its click as a message, so the pending messages are delivered before
// returning, or the language would not have changed yet.
void clickLanguageSwitch (VantorOrvanEditor& e)
{
    e.getTooltips().langSwitch.triggerClick();
    edtest::deliverPending();
}

// Pulls batches of up to historyPullLimit frames until pullHistory returns 0, keeping only the
// first n entries of each batch, so the frames come out in queue order.
std::vector<HistoryFrame> drainAll (VantorOrvanProcessor& p)
{
    std::vector<HistoryFrame> all;
    std::array<HistoryFrame, VantorOrvanProcessor::historyPullLimit> batch;
    while (const int n = p.pullHistory (batch.data()))
        all.insert (all.end(), batch.begin(), batch.begin() + n);
    return all;
}

// A control's accessible title, by which it is found, and its English and Spanish hover texts; the
// Spanish text is UTF-8 bytes.
struct Tip
{
    const char* title;
    const char* en;
    const char* es;
};

// The fifteen hover texts, in the order they are registered.
const Tip tips[] {
    { "History",
      "Last few seconds of each section. Grey: the level of the band the detector watches. Accent line: the threshold. Red bars hanging from the top: how many dB are being turned down right now. If the red never shows, lower the threshold.",
      "\xc3\x9a" "ltimos segundos de cada secci\xc3\xb3" "n. Gris: el nivel de la banda que vigila el detector. L\xc3\xad" "nea de color: el umbral. Barras rojas que cuelgan de arriba: cu\xc3\xa1" "ntos dB se est\xc3\xa1" "n bajando en ese momento. Si el rojo nunca aparece, baj\xc3\xa1" " el umbral." },
    { "Sibilance frequency",
      "Sibilance frequency, 2 to 12 kHz: the centre of the band where the harsh 's' lives. Turn on LISTEN and sweep it until you hear the hissy part; usually 5 to 8 kHz.",
      "Frecuencia de la sibilancia, 2 a 12 kHz: el centro de la banda donde vive la ese \xc3\xa1" "spera. Prend\xc3\xa9" " LISTEN y barr\xc3\xa9" " hasta o\xc3\xad" "r la parte que silba; suele estar entre 5 y 8 kHz." },
    { "Sibilance threshold",
      "Sibilance threshold: the level of the band above which it gets turned down. Lower = acts on more. Watch the screen: the grey should only cross the line on the harsh 's'.",
      "Umbral de la sibilancia: el nivel de la banda a partir del cual se baja. M\xc3\xa1" "s bajo = act\xc3\xba" "a m\xc3\xa1" "s. Mir\xc3\xa1" " la pantalla: lo gris solo tiene que cruzar la l\xc3\xad" "nea en las eses \xc3\xa1" "speras." },
    { "Sibilance amount",
      "Sibilance amount: the most it will ever turn down, in dB. 6 to 10 dB is natural; more starts to lisp.",
      "Cantidad de la sibilancia: lo m\xc3\xa1" "ximo que va a bajar, en dB. De 6 a 10 dB suena natural; m\xc3\xa1" "s empieza a ceceo." },
    { "Sibilance section",
      "Turns the sibilance section on or off.",
      "Prende o apaga la secci\xc3\xb3" "n de sibilancia." },
    { "Sibilance wide mode",
      "BAND (off): only the 's' band is turned down, the rest of the voice is untouched. WIDE (on): the whole sound is turned down while an 's' passes; more drastic, useful when the harshness is spread out.",
      "BAND (apagado): se baja solo la banda de la ese y el resto de la voz queda intacto. WIDE (prendido): se baja todo el sonido mientras pasa una ese; es m\xc3\xa1" "s dr\xc3\xa1" "stico, sirve cuando la aspereza est\xc3\xa1" " repartida." },
    { "Sibilance listen",
      "Listen: you hear only what is being removed by the sibilance section. Use it to find the right frequency and to check you are not taking too much.",
      "Listen: se oye solo lo que est\xc3\xa1" " quitando la secci\xc3\xb3" "n de sibilancia. Sirve para encontrar la frecuencia y comprobar que no est\xc3\xa1" "s sacando de m\xc3\xa1" "s." },
    { "Pops cutoff",
      "Pop cutoff, 40 to 300 Hz: the band below this frequency is what the detector watches for the thump of a 'p' or 'b'. 100 to 150 Hz fits most voices; use LISTEN to check.",
      "Corte del golpe, 40 a 300 Hz: el detector vigila lo que est\xc3\xa1" " por debajo de esta frecuencia, que es donde pega el aire de una p o una b. De 100 a 150 Hz va bien para casi todas las voces; verific\xc3\xa1" " con LISTEN." },
    { "Pops threshold",
      "Pops threshold: the level of the low band above which it gets turned down. A normal voice stays under the line; only the thump crosses it.",
      "Umbral de los golpes: el nivel de la banda grave a partir del cual se baja. Una voz normal queda por debajo de la l\xc3\xad" "nea; solo el golpe la cruza." },
    { "Pops amount",
      "Pops amount: the most it will turn the thump down, in dB. It cannot fix a pop that overloaded the microphone, but works well on ordinary ones.",
      "Cantidad de los golpes: lo m\xc3\xa1" "ximo que baja el golpe, en dB. No arregla un golpe que satur\xc3\xb3" " el micr\xc3\xb3" "fono, pero anda bien con los normales." },
    { "Pops section",
      "Turns the pops section on or off.",
      "Prende o apaga la secci\xc3\xb3" "n de golpes." },
    { "Pops wide mode",
      "BAND (off): only the low band is turned down. WIDE (on): the whole sound is turned down when a pop hits.",
      "BAND (apagado): se baja solo la banda grave. WIDE (prendido): se baja todo el sonido cuando llega un golpe." },
    { "Pops listen",
      "Listen: you hear only what the pops section is removing.",
      "Listen: se oye solo lo que est\xc3\xa1" " quitando la secci\xc3\xb3" "n de golpes." },
    { "Output trim",
      "Output trim, -24 to +12 dB.",
      "Ganancia de salida, -24 a +12 dB." },
    { "Bypass",
      "Bypass: the audio passes through untouched (the dot goes grey).",
      "Bypass: el audio pasa sin tocarse (el punto se pone gris)." },
};
} // namespace

TEST (EditorTimer, AQueueLeftFullWhileNoWindowExistedDrainsInOneTick)
{
    // Two processors fed the same audio: one is drained by hand to know what the frames were.
    auto processor = makeProcessor();
    auto reference = makeProcessor();
    runBlocks (*processor, 5000);
    runBlocks (*reference, 5000);
    const auto expected = drainAll (*reference);
    // 5000 blocks leave only 4095 frames in the queue, so it holds at most that many.
    ASSERT_EQ (expected.size(), 4095u);

    // The editor is built only after the queue has filled, so its first refresh has to take the
    // whole backlog at once.
    VantorOrvanEditor editor (*processor);
    editor.refresh();

    const auto& view = editor.getHistoryView();
    // The view keeps 900 frames, so 4095 - 900 = 3195 of the drained frames are dropped.
    ASSERT_EQ (view.getCount(), 900);
    std::array<HistoryFrame, VantorOrvanProcessor::historyPullLimit> rest;
    EXPECT_EQ (processor->pullHistory (rest.data()), 0) << "the tick left frames in the queue";

    for (int j = 0; j < 900; ++j)
    {
        // View slot j holds reference frame 3195 + j: the oldest kept frame is at slot 0 and the
        // newest at 899.
        const auto& f = expected[static_cast<size_t> (4095 - 900 + j)];
        ASSERT_EQ (view.levelAt (0, j), f.essLevelDb) << j;
        ASSERT_EQ (view.reductionAt (0, j), f.essReductionDb) << j;
        ASSERT_EQ (view.levelAt (1, j), f.popLevelDb) << j;
        ASSERT_EQ (view.reductionAt (1, j), f.popReductionDb) << j;
    }
    // Without varying levels, matching values would not show that each frame went to the right
    // slot.
    EXPECT_NE (view.levelAt (0, 0), view.levelAt (0, 450)) << "the test signal should vary";

    // A tick with nothing queued leaves the history as it is; a few new frames arrive at the end.
    editor.refresh();
    EXPECT_EQ (view.getCount(), 900);
    // Both processors get the same arguments, so the reference drains exactly the frames the
    // editor's processor queued.
    runBlocks (*processor, 3, 7000);
    runBlocks (*reference, 3, 7000);
    const auto more = drainAll (*reference);
    editor.refresh();
    // Three new frames shift the history by three: the newest is at slot 899 and the first of them
    // at slot 897.
    EXPECT_EQ (view.levelAt (0, 899), more.back().essLevelDb);
    EXPECT_EQ (view.levelAt (1, 897), more.front().popLevelDb);
}

TEST_F (EditorFixture, TheTimerRunsAbout30TimesASecondOnceTheWindowIsOpen)
{
    // The timer has not run yet, so the editor shows nothing that comes from a tick.
    runBlocks (*processor, 40);
    EXPECT_EQ (editor->getTitle (0).getText(), "") << "titles stay empty until the first tick";
    EXPECT_EQ (editor->getHistoryView().getCount(), 0);

    // 200 ms of message loop is enough for several ticks at about 33 ms each; the 40 blocks run
    // before it appear as 40 frames.
    edtest::pumpFor (200);
    EXPECT_EQ (editor->getTitle (0).getText(), "SIBILANCE (esses)");
    EXPECT_EQ (editor->getHistoryView().getCount(), 40);
    EXPECT_GT (editor->getLadderMeter().levelDb, -100.0f);
    // The meters show the processor's latest output level exactly as it was read.
    EXPECT_EQ (editor->getLadderMeter().levelDb, processor->outputLevelDb.load());
    EXPECT_EQ (editor->getVuMeter().levelDb, processor->outputLevelDb.load());
}

// Titles on the labels and in the history view change only when refresh runs, not when the
// language is clicked.
TEST_F (EditorFixture, TitlesFollowTheTooltipLanguageWithinOneTick)
{
    editor->refresh();
    EXPECT_EQ (editor->getTitle (0).getText(), "SIBILANCE (esses)");
    EXPECT_EQ (editor->getTitle (1).getText(), "POPS (p and b)");
    EXPECT_EQ (editor->getHistoryView().getSection (0).title, "SIBILANCE (esses)");
    EXPECT_EQ (editor->getHistoryView().getSection (1).title, "POPS (p and b)");

    clickLanguageSwitch (*editor);
    // One click moves to the second language, and the next click returns to the first.
    EXPECT_EQ (editor->getTooltips().getLang(), 1);
    editor->refresh();
    EXPECT_EQ (editor->getTitle (0).getText(), "SIBILANCIA (eses)");
    EXPECT_EQ (editor->getTitle (1).getText(), "GOLPES (p y b)");
    EXPECT_EQ (editor->getHistoryView().getSection (0).title, "SIBILANCIA (eses)");
    EXPECT_EQ (editor->getHistoryView().getSection (1).title, "GOLPES (p y b)");

    clickLanguageSwitch (*editor);
    editor->refresh();
    EXPECT_EQ (editor->getTitle (0).getText(), "SIBILANCE (esses)");
    EXPECT_EQ (editor->getTitle (1).getText(), "POPS (p and b)");
}

TEST_F (EditorFixture, AHostSwitchingASectionOffGreysItsPlotAndMovesItsPill)
{
    // The view takes the section's threshold as set, -22 dB, on the next refresh.
    edtest::setPlain (*processor, ParamIDs::popThresh, -22.0f);
    editor->refresh();
    ASSERT_TRUE (editor->getHistoryView().getSection (0).on);
    ASSERT_TRUE (editor->getSection (0).onButton.getToggleState());
    EXPECT_FLOAT_EQ (editor->getHistoryView().getSection (1).threshold, -22.0f);

    // Automation arrives on the host's audio thread, not the message thread.
    std::thread automation ([this] { edtest::setPlain (*processor, ParamIDs::essOn, 0.0f); });
    // Joining makes sure the parameter has changed before the message loop is pumped.
    automation.join();

    edtest::pumpFor (34);   // one tick's worth of messages: the pill follows
    editor->refresh();
    // Section 0 is now off and section 1 is untouched, so only one section's state flipped.
    EXPECT_FALSE (editor->getHistoryView().getSection (0).on);
    EXPECT_TRUE (editor->getHistoryView().getSection (1).on);
    EXPECT_FALSE (editor->getSection (0).onButton.getToggleState());
    EXPECT_TRUE (editor->getSection (1).onButton.getToggleState());
}

// Every control's tooltip and description start in English, and its accessible title is the same
// title it was found by.
TEST_F (EditorFixture, EveryControlCarriesItsHoverTextsAndAnAccessibleName)
{
    const auto utf8 = [] (const char* s) { return juce::String (juce::CharPointer_UTF8 (s)); };
    editor->addToDesktop (0);   // screen readers reach components through their window

    for (const auto& tip : tips)
    {
        auto* control = findByTitle (*editor, tip.title);
        ASSERT_NE (control, nullptr) << tip.title;
        // The cast gives null for a control that takes no hover text, and the assertion stops the
        // test before it is used.
        auto* client = dynamic_cast<juce::SettableTooltipClient*> (control);
        ASSERT_NE (client, nullptr) << tip.title;
        EXPECT_EQ (client->getTooltip(), tip.en) << tip.title;
        EXPECT_EQ (control->getDescription(), tip.en) << tip.title;
        ASSERT_NE (control->getAccessibilityHandler(), nullptr) << tip.title;
        EXPECT_EQ (control->getAccessibilityHandler()->getTitle(), tip.title);
    }

    clickLanguageSwitch (*editor);
    for (const auto& tip : tips)
    {
        auto* client = dynamic_cast<juce::SettableTooltipClient*> (findByTitle (*editor, tip.title));
        // utf8 builds the expected String by reading the escaped bytes as UTF-8; the tooltip
        // switches language while the description does not.
        EXPECT_EQ (client->getTooltip(), utf8 (tip.es)) << tip.title;
        EXPECT_EQ (findByTitle (*editor, tip.title)->getDescription(), tip.en) << "descriptions stay English";
    }

    // The meters carry no tip but are named, and read out their level.
    for (const char* meter : { "Output level", "Output level arc" })
    {
        // Meters are found by their accessible title just as the controls are.
        auto* c = findByTitle (*editor, meter);
        ASSERT_NE (c, nullptr) << meter;
        // A meter is not a tooltip client at all, not merely one with an empty tip.
        EXPECT_EQ (dynamic_cast<juce::TooltipClient*> (c), nullptr);
        auto* handler = c->getAccessibilityHandler();
        ASSERT_NE (handler, nullptr);
        ASSERT_NE (handler->getValueInterface(), nullptr);
        // Before any tick the meters read out "silence" rather than a number.
        EXPECT_EQ (handler->getValueInterface()->getCurrentValueAsString(), "silence");
    }
    runBlocks (*processor, 4);
    editor->refresh();
    // After a tick the meter reads the level with one decimal and " dB": an output level of -12.34
    // reads "-12.3 dB".
    const auto level = juce::String (processor->outputLevelDb.load(), 1) + " dB";
    EXPECT_EQ (findByTitle (*editor, "Output level")->getAccessibilityHandler()->getValueInterface()->getCurrentValueAsString(), level);

    // Captions, titles and "[ OUTPUT ]" have no hover text.
    EXPECT_EQ (editor->getSection (0).frequencyKnob.caption.getTooltip(), "");
    // The section header label is found by its text, and carries an empty tooltip.
    EXPECT_EQ (edtest::findLabel (*editor, "[ OUTPUT ]")->getTooltip(), "");
}
