// Test entry point for the kit: the user's home and configuration folders are moved into a fresh
// temporary directory before the framework starts, so the settings file the tests read and write
// is never the real user's one.
#include "KitTestSupport.h"
#include "../common/XErrorGuard.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace
{
std::string testHome;
}

const std::string& kitTestHome()
{
    return testHome;
}

int main (int argc, char** argv)
{
    std::string pattern = (std::filesystem::temp_directory_path() / "orvan-kit-home-XXXXXX").string();

    if (mkdtemp (pattern.data()) == nullptr)
    {
        std::perror ("mkdtemp");
        return 2;
    }

    testHome = pattern;
    setenv ("HOME", testHome.c_str(), 1);
    setenv ("XDG_CONFIG_HOME", (testHome + "/.config").c_str(), 1);

    ::testing::InitGoogleTest (&argc, argv);
    ignoreXErrors();
    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI framework;
        result = RUN_ALL_TESTS();
    }

    std::error_code ignored;
    std::filesystem::remove_all (testHome, ignored);
    return result;
}
