#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

// A temporary home folder for a tool that opens the plug-in window: HOME and XDG_CONFIG_HOME
// point into it while the object lives, so that the language a tool chooses for the hover tips
// never touches the user's real settings file. Removed with everything in it at the end.
class ScratchHome
{
public:
    explicit ScratchHome (const char* prefix)
        : path ((std::filesystem::temp_directory_path() / (std::string (prefix) + "-XXXXXX")).string())
    {
        made = mkdtemp (path.data()) != nullptr;
        if (made)
        {
            setenv ("HOME", path.c_str(), 1);
            setenv ("XDG_CONFIG_HOME", (path + "/.config").c_str(), 1);
        }
    }

    ~ScratchHome()
    {
        std::error_code ignored;
        if (made)
            std::filesystem::remove_all (path, ignored);
    }

    ScratchHome (const ScratchHome&) = delete;
    ScratchHome& operator= (const ScratchHome&) = delete;

    bool ok() const noexcept { return made; }

private:
    std::string path;
    bool made = false;
};
