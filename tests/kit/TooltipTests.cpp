// The bilingual tooltip registry and the shared settings file it reads once and writes on clicks.
#include "KitTestSupport.h"
#include "../common/MessagePump.h"

#include <VantorButtons.h>
#include <VantorLookAndFeel.h>
#include <VantorTooltips.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace
{
// The switch's own tooltip in English; tests compare the switch's tooltip with this or its Spanish
// counterpart to tell which language is shown.
const juce::String switchEn ("Language of these hover tips: English / Spanish");
// Built from UTF-8 bytes so that the accented letters arrive as the right juce::String characters.
const juce::String switchEs (juce::CharPointer_UTF8 ("Idioma de estos textos de ayuda: ingl\xc3\xa9s / espa\xc3\xb1ol"));

// Fixture for every test below: it gives each test an empty settings location under the test home,
// removes it afterwards, and supplies a bare component to host the tooltip registry.
class KitSettings : public ::testing::Test
{
protected:
    // These checks guard the deletion that follows: if the settings path did not lie under the
    // test home with these exact names, removeFolder would delete files that are not the test's. A
    // failed ASSERT in SetUp stops the test before its body runs.
    void SetUp() override
    {
        // Everything below deletes and writes files: make sure they are the test's own.
        ASSERT_FALSE (kitTestHome().empty());
        ASSERT_TRUE (file.isAChildOf (juce::File (kitTestHome())));
        ASSERT_EQ (file.getFileName(), "suite-settings.txt");
        ASSERT_EQ (folder.getFileName(), "vantorix");
        // Starting from nothing on disk means a test that expects no file cannot be fooled by one
        // an earlier test left behind.
        removeFolder();
    }

    void TearDown() override { removeFolder(); }

    // The folder can be a real directory or, in the obstruction cases, a plain file sitting where
    // the folder belongs; each needs its own kind of removal.
    void removeFolder() const
    {
        if (folder.isDirectory())
            folder.deleteRecursively();
        else
            folder.deleteFile();
    }

    // An ASSERT inside a void helper returns only from the helper, so a failure is recorded but
    // the calling test carries on.
    void writeSettings (const juce::String& text) const
    {
        ASSERT_TRUE (folder.createDirectory());
        // With no Unicode conversion, no byte-order mark and a null line-ending argument, the text
        // is written exactly as given, so CR LF reaches the file unchanged.
        ASSERT_TRUE (file.replaceWithText (text, false, false, nullptr));
    }

    // Clicks the switch the way the mouse does: the framework delivers the click asynchronously.
    static void click (VantorTooltips& tips)
    {
        tips.langSwitch.triggerClick();
        testpump::deliverPending();
    }

    // Compares raw bytes rather than text so that line endings and any extra byte show up.
    static juce::MemoryBlock bytesOf (const juce::File& f)
    {
        juce::MemoryBlock block;
        f.loadFileAsData (block);
        return block;
    }

    // Taken from the registry's own path function, so SetUp checks the very path the registry
    // reads and writes.
    const juce::File file = VantorTooltips::settingsFile();
    const juce::File folder = file.getParentDirectory();
    // Parent of the tooltip window each registry creates; as a fixture member it outlives every
    // registry built in a test body.
    juce::Component editor;
};

// The exact bytes of a C string without its terminator; for example, "tooltips=es\r\n" gives 13
// bytes.
juce::MemoryBlock block (const char* text)
{
    return { text, std::strlen (text) };
}
} // namespace

TEST_F (KitSettings, FileLiesInTheMakersFolderOfTheUsersConfiguration)
{
    EXPECT_EQ (file.getFullPathName(),
               juce::File (kitTestHome()).getChildFile (".config/vantorix/suite-settings.txt").getFullPathName());
}

// The cases show the rule: Spanish needs the exact lower-case "tooltips=es" somewhere, even
// mid-line or after an English line. Capitals, other values, an empty file or no file all read as
// English (0).
TEST_F (KitSettings, SpanishOnlyWhenTheFileContainsTheSpanishLine)
{
    struct Case
    {
        const char* what;
        const char* text; // nullptr: no file
        int lang;
    };

    const Case cases[] {
        { "no file", nullptr, 0 },
        { "Spanish line with CR LF", "tooltips=es\r\n", 1 },
        { "English line", "tooltips=en", 0 },
        { "empty file", "", 0 },
        { "capital letters", "TOOLTIPS=ES\r\n", 0 },
        { "text around it on its line", "theme=dark;tooltips=es;scale=2\n", 1 },
        { "English line then Spanish line", "tooltips=en\r\ntooltips=es\r\n", 1 },
        { "something else", "tooltips=fr\n", 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each case starts from an empty location, and the registry is built after the write so
        // that it sees this case's file.
        removeFolder();
        if (c.text != nullptr)
            writeSettings (c.text);

        // Declared before the registry, so the registry is destroyed first at the end of each
        // iteration.
        juce::Slider knob;
        VantorTooltips tips (editor);
        tips.add (knob, "Threshold", "Umbral");

        EXPECT_EQ (tips.getLang(), c.lang);
        EXPECT_EQ (tips.langSwitch.getLang(), c.lang);
        EXPECT_EQ (knob.getTooltip(), c.lang == 1 ? "Umbral" : "Threshold");
        EXPECT_EQ (tips.langSwitch.getTooltip(), c.lang == 1 ? switchEs : switchEn);
    }

    // A folder where the file should be reads as English.
    removeFolder();
    // Puts a directory at the settings file's own path.
    ASSERT_TRUE (file.createDirectory());
    const VantorTooltips tips (editor);
    EXPECT_EQ (tips.getLang(), 0);
}

TEST_F (KitSettings, OpeningNeverCreatesTheFileAndTheFirstClickCreatesFolderAndFile)
{
    // SetUp removed the folder, so this shows that constructing the registry does not create it.
    ASSERT_FALSE (folder.exists());
    VantorTooltips tips (editor);
    EXPECT_FALSE (folder.exists());

    click (tips);
    EXPECT_TRUE (file.existsAsFile());
    EXPECT_EQ (bytesOf (file), block ("tooltips=es\r\n"));
}

TEST_F (KitSettings, EachClickReplacesTheWholeFileWithOneLine)
{
    // The other lines are there to show that a click does not keep them.
    writeSettings ("theme=dark\r\ntooltips=en\r\nscale=2\r\n");

    juce::Slider knob;
    juce::ToggleButton light;
    VantorPillButton pill ("ON");
    VantorTooltips tips (editor);
    tips.add (knob, "Threshold", "Umbral");
    tips.add (light, "Bypass", "Anular");
    tips.add (pill, "Section on", juce::String (juce::CharPointer_UTF8 ("Secci\xc3\xb3n activa")));
    ASSERT_EQ (tips.getLang(), 0);

    click (tips);
    // 13 bytes is "tooltips=es" (11) plus CR and LF, so nothing of the earlier three lines
    // remains.
    EXPECT_EQ (bytesOf (file).getSize(), 13u);
    EXPECT_EQ (bytesOf (file), block ("tooltips=es\r\n"));
    EXPECT_EQ (tips.getLang(), 1);
    EXPECT_EQ (tips.langSwitch.getLang(), 1);
    // The toggle state stays off after every click; the language is carried by getLang, not by the
    // toggle.
    EXPECT_FALSE (tips.langSwitch.getToggleState());
    EXPECT_EQ (knob.getTooltip(), "Umbral");
    EXPECT_EQ (light.getTooltip(), "Anular");
    EXPECT_EQ (pill.getTooltip(), juce::String (juce::CharPointer_UTF8 ("Secci\xc3\xb3n activa")));
    EXPECT_EQ (tips.langSwitch.getTooltip(), switchEs);

    click (tips);
    EXPECT_EQ (bytesOf (file), block ("tooltips=en\r\n"));
    EXPECT_EQ (tips.getLang(), 0);
    EXPECT_EQ (tips.langSwitch.getLang(), 0);
    EXPECT_FALSE (tips.langSwitch.getToggleState());
    EXPECT_EQ (knob.getTooltip(), "Threshold");
    EXPECT_EQ (light.getTooltip(), "Bypass");
    EXPECT_EQ (tips.langSwitch.getTooltip(), switchEn);

    // A registry opened afterwards reads the last choice.
    click (tips);
    // Three clicks from English end on Spanish, so a fresh registry reading the file reports 1.
    const VantorTooltips next (editor);
    EXPECT_EQ (next.getLang(), 1);
}

TEST_F (KitSettings, AFailedWriteStillSwitchesTheLanguageEverywhere)
{
    // The tests run as root, whom no permission stops: the write is blocked by putting the wrong
    // kind of thing in the way instead.
    struct Case
    {
        const char* what;
        // obstruct puts something in the way before the registry exists; stillObstructed checks
        // afterwards that the attempted write neither removed nor replaced it.
        std::function<void()> obstruct;
        std::function<bool()> stillObstructed;
    };

    // A plain file with the folder's name blocks creating the folder; a non-empty directory with
    // the file's name blocks replacing the file.
    const Case cases[] {
        { "a file where the folder should be",
          [this] { ASSERT_TRUE (folder.create()); },
          [this] { return folder.existsAsFile(); } },
        { "a folder (not empty) where the file should be",
          [this] { ASSERT_TRUE (file.getChildFile ("keep").create()); },
          [this] { return file.isDirectory() && file.getChildFile ("keep").existsAsFile(); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        removeFolder();
        c.obstruct();

        juce::Slider knob;
        VantorTooltips tips (editor);
        tips.add (knob, "Threshold", "Umbral");
        ASSERT_EQ (tips.getLang(), 0);

        click (tips);
        EXPECT_TRUE (c.stillObstructed());
        EXPECT_EQ (tips.getLang(), 1);
        EXPECT_EQ (tips.langSwitch.getLang(), 1);
        EXPECT_EQ (knob.getTooltip(), "Umbral");
        EXPECT_EQ (tips.langSwitch.getTooltip(), switchEs);

        click (tips);
        EXPECT_EQ (tips.getLang(), 0);
        EXPECT_EQ (knob.getTooltip(), "Threshold");
    }
}

TEST_F (KitSettings, EmptySpanishTextShowsTheEnglishOneInBothLanguages)
{
    VantorPillButton pill ("LISTEN");
    VantorTooltips tips (editor);
    // An empty Spanish text falls back to the English one, so the tooltip never goes blank in
    // Spanish.
    tips.add (pill, "Hear only what is removed", "");
    EXPECT_EQ (pill.getTooltip(), "Hear only what is removed");

    click (tips);
    ASSERT_EQ (tips.getLang(), 1);
    EXPECT_EQ (pill.getTooltip(), "Hear only what is removed");
}

TEST_F (KitSettings, AComponentRegisteredWhileSpanishShowsSpanishAtOnce)
{
    writeSettings ("tooltips=es\r\n");
    juce::ToggleButton light;
    VantorTooltips tips (editor);
    tips.add (light, "Bypass", "Anular");
    EXPECT_EQ (light.getTooltip(), "Anular");

    click (tips);
    EXPECT_EQ (light.getTooltip(), "Bypass");
}

TEST_F (KitSettings, TheTooltipWindowLivesInsideTheEditor)
{
    // Set before the registry is built so that its tooltip window, a child of the editor, inherits
    // this look-and-feel from the start.
    VantorLookAndFeel lnf ({ juce::Colour (0xff9aa8ffu), juce::Colour (0xff4f5fe0u), juce::Colour (0xff7a8bf5u) });
    editor.setLookAndFeel (&lnf);
    editor.setSize (1000, 580);
    {
        VantorTooltips tips (editor);
        // The registry adds exactly one child, its tooltip window, and removes it again when
        // destroyed, as checked after the block.
        ASSERT_EQ (editor.getNumChildComponents(), 1);
        auto* window = dynamic_cast<juce::TooltipWindow*> (editor.getChildComponent (0));
        ASSERT_NE (window, nullptr);
        EXPECT_FALSE (window->isVisible());

        // Shown by hand at the lower right, the tip opens above and to the left, inside the editor.
        window->displayTip (editor.localPointToGlobal (juce::Point<int> (950, 560)), "Output trim");
        const auto bounds = window->getBounds();
        EXPECT_TRUE (editor.getLocalBounds().contains (bounds)) << bounds.toString();
        // The right edge sits 12 pixels left of the point and the bottom 6 pixels above it: right
        // at 938, bottom at 554.
        EXPECT_EQ (bounds.getRight(), 950 - 12);
        EXPECT_EQ (bounds.getBottom(), 560 - 6);
        window->hideTip();
    }
    EXPECT_EQ (editor.getNumChildComponents(), 0);
    // Cleared while lnf still exists, because the editor is a fixture member and outlives this
    // local look-and-feel.
    editor.setLookAndFeel (nullptr);
}
