// libFuzzer target: reading the hover-tip language from the settings file that every product of
// the maker shares, whatever that file holds. The file lives in a temporary user folder made for
// the run; the real one is never touched. After every input the language read is English or
// Spanish, and writing it back and reading again gives the same language.
#include <VantorTooltips.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace
{
[[noreturn]] void fail (const char* what, const juce::String& detail)
{
    std::fprintf (stderr, "settings fuzzer: %s: %s\n", what, detail.toRawUTF8());
    std::abort();
}

juce::File settingsForTheRun()
{
    static const auto file = []
    {
        // A fresh user folder for this process, set before the framework looks up any folder.
        char folder[] = "/tmp/orvan-settings-fuzz-XXXXXX";
        if (mkdtemp (folder) == nullptr)
            fail ("no temporary folder", folder);
        setenv ("HOME", folder, 1);
        setenv ("XDG_CONFIG_HOME", folder, 1);

        const auto f = VantorTooltips::settingsFile();
        if (! f.isAChildOf (juce::File (folder)))
            fail ("the settings file is not inside the temporary folder", f.getFullPathName());
        if (! f.getParentDirectory().createDirectory())
            fail ("cannot make the settings folder", f.getParentDirectory().getFullPathName());
        return f;
    }();
    return file;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size > 1 << 16)
        return 0;
    const auto file = settingsForTheRun();
    if (! file.replaceWithData (data, size))
        fail ("cannot write the settings file", file.getFullPathName());

    const int lang = VantorTooltips::readLanguageSetting();
    if (lang != 0 && lang != 1)
        fail ("a language that is neither English nor Spanish", juce::String (lang));

    VantorTooltips::writeLanguageSetting (lang);
    if (VantorTooltips::readLanguageSetting() != lang)
        fail ("the language written back reads differently", juce::String (lang));
    return 0;
}
