// The 64-bit Windows module as Windows and its hosts meet it, checked from Linux: the DLL's exports,
// imports and version resource read with the MinGW binutils and wrestool, and the module loaded
// under Wine by orvan-wine-host, which checks it the way a host would, renders real voices that
// must match the Linux module's, and opens the window for a screenshot.
//
// The Windows build (scripts/build-windows.sh) must have run; otherwise these tests are skipped,
// or fail when ORVAN_REQUIRE_WINDOWS=1 says it was meant to have run (scripts/test.sh sets it).

#include "FloatWav.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
const fs::path windowsBuild { ORVAN_WINDOWS_BUILD_DIR };

struct Command
{
    int status = -1;
    std::string output;
};

Command run (const std::string& command)
{
    Command r;
    FILE* pipe = popen ((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr)
        return r;
    std::array<char, 4096> buffer {};
    size_t n;
    while ((n = std::fread (buffer.data(), 1, buffer.size(), pipe)) > 0)
        r.output.append (buffer.data(), n);
    const int status = pclose (pipe);
    r.status = WIFEXITED (status) ? WEXITSTATUS (status) : -1;
    return r;
}

std::string quoted (const fs::path& p) { return "'" + p.string() + "'"; }

// Wine sees the Linux file system as drive Z:.
std::string windowsPath (const fs::path& p)
{
    std::string s = "Z:" + fs::absolute (p).string();
    std::replace (s.begin(), s.end(), '/', '\\');
    return "'" + s + "'";
}

fs::path findBundle()
{
    const auto artefacts = windowsBuild / "shell" / "Orvan_artefacts";
    if (fs::is_directory (artefacts))
        for (const auto& config : fs::directory_iterator (artefacts))
            if (const auto bundle = config.path() / "VST3" / "Vantorix Orvan.vst3"; fs::is_directory (bundle))
                return bundle;
    return {};
}

// A picture's pixels, read through ImageMagick as 8-bit RGB.
struct Picture
{
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;

    const unsigned char* at (int x, int y) const { return rgb.data() + 3 * (static_cast<size_t> (y) * static_cast<size_t> (width) + static_cast<size_t> (x)); }
};

Picture readPicture (const fs::path& file)
{
    Picture p;
    const auto size = run ("convert " + quoted (file) + " -format '%w %h' info:");
    std::istringstream (size.output) >> p.width >> p.height;
    if (size.status != 0 || p.width <= 0 || p.height <= 0)
        return {};
    FILE* pipe = popen (("convert " + quoted (file) + " -depth 8 rgb:-").c_str(), "r");
    p.rgb.assign (static_cast<size_t> (p.width) * static_cast<size_t> (p.height) * 3, 0);
    const size_t got = pipe != nullptr ? std::fread (p.rgb.data(), 1, p.rgb.size(), pipe) : 0;
    if (pipe != nullptr)
        pclose (pipe);
    if (got != p.rgb.size())
        return {};
    return p;
}

// How many pixels of a rectangle (in the editor's units at 100 %, times the scale) stand out from
// its most common colour by more than a faint antialiasing step: the pixels of what is drawn on a
// flat panel.
int pixelsDrawnOn (const Picture& p, double scale, int x0, int y0, int x1, int y1)
{
    const int left = static_cast<int> (std::ceil (x0 * scale)), top = static_cast<int> (std::ceil (y0 * scale));
    const int right = std::min (p.width, static_cast<int> (x1 * scale)), bottom = std::min (p.height, static_cast<int> (y1 * scale));
    std::map<unsigned, int> colours;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            ++colours[(unsigned (p.at (x, y)[0]) << 16) | (unsigned (p.at (x, y)[1]) << 8) | p.at (x, y)[2]];
    if (colours.empty())
        return 0;
    const auto panel = std::max_element (colours.begin(), colours.end(), [] (const auto& a, const auto& b) { return a.second < b.second; })->first;
    int drawn = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            for (int c = 0; c < 3; ++c)
                if (std::abs (int (p.at (x, y)[c]) - int ((panel >> (16 - 8 * c)) & 0xff)) > 48)
                {
                    ++drawn;
                    break;
                }
    return drawn;
}

// The history's texts, drawn in the framework's default sans-serif face: the scale's labels in the
// column left of each plot, and each plot's section title above it. The rectangles are those of
// the window at 1000 x 580 (the history view at 30, 88, its plots at 38, 96 and 38, 322, each
// 276 x 216), clear of the grid lines and the threshold's marker: without the texts they are
// flat. Every one must hold text (at 100 %, 80 to 300 pixels in Wine's Liberation Sans, 51 to 213
// in the smaller embedded face).
void expectHistoryTexts (const Picture& p, double scale, const std::string& where)
{
    struct Area { const char* what; int x0, y0, x1, y1; };
    const Area areas[] {
        { "the upper plot's scale labels", 40, 100, 69, 310 },
        { "the upper plot's title", 78, 97, 200, 109 },
        { "the lower plot's scale labels", 40, 326, 69, 536 },
        { "the lower plot's title", 78, 323, 200, 335 },
    };
    std::string counts;
    for (const auto& a : areas)
    {
        const int drawn = pixelsDrawnOn (p, scale, a.x0, a.y0, a.x1, a.y1);
        counts += (counts.empty() ? "" : ", ") + std::to_string (drawn);
        EXPECT_GE (drawn, static_cast<int> (25 * scale * scale)) << a.what << " shows no text in " << where;
    }
    std::printf ("%s: pixels drawn in the history's labels and titles: %s\n", where.c_str(), counts.c_str());
}

// The sum of squared steps between neighbouring pixels' brightness. A drawing made at s times the
// size has s times the edges, each as sharp: about s times the energy. The same drawing made at
// the plain size and stretched has soft edges, whose steps are smaller: about the same energy as
// the plain drawing, whatever the stretch.
double edgeEnergy (const Picture& p)
{
    const auto grey = [&p] (int x, int y) { const auto* c = p.at (x, y); return (299.0 * c[0] + 587.0 * c[1] + 114.0 * c[2]) / (1000.0 * 255.0); };
    double e = 0;
    for (int y = 0; y + 1 < p.height; ++y)
        for (int x = 0; x + 1 < p.width; ++x)
        {
            const double here = grey (x, y), right = grey (x + 1, y), below = grey (x, y + 1);
            e += (here - right) * (here - right) + (here - below) * (here - below);
        }
    return e;
}

class WindowsModule : public ::testing::Test
{
protected:
    fs::path bundle, dll, host;

    void SetUp() override
    {
        bundle = findBundle();
        dll = bundle / "Contents" / "x86_64-win" / "Vantorix Orvan.vst3";
        host = windowsBuild / "tests" / "windows" / "orvan-wine-host.exe";
        if (bundle.empty() || ! fs::is_regular_file (dll) || ! fs::is_regular_file (host))
        {
            const char* required = std::getenv ("ORVAN_REQUIRE_WINDOWS");
            if (required != nullptr && std::string (required) == "1")
                FAIL() << "the Windows build is missing from " << windowsBuild;
            GTEST_SKIP() << "no Windows build in " << windowsBuild << " (scripts/build-windows.sh makes it)";
        }
        setenv ("WINEPREFIX", (windowsBuild / "wine").c_str(), 1);
        setenv ("WINEDEBUG", "-all", 1);
        setenv ("WINEDLLOVERRIDES", "mscoree,mshtml=", 1);
    }

    // The bundle installed where the README tells Windows users to put it; the host loads the
    // module from there, as a DAW's scan finds it.
    std::string installedModule()
    {
        const auto vst3 = windowsBuild / "wine" / "drive_c" / "Program Files" / "Common Files" / "VST3";
        fs::remove_all (vst3 / bundle.filename());
        fs::create_directories (vst3);
        fs::copy (bundle, vst3 / bundle.filename(), fs::copy_options::recursive);
        return "'C:\\Program Files\\Common Files\\VST3\\Vantorix Orvan.vst3\\Contents\\x86_64-win\\Vantorix Orvan.vst3'";
    }

    Command wineHost (const std::string& arguments) { return run ("wine " + quoted (host) + " " + arguments); }
};

// --- the DLL as Windows loads it -----------------------------------------------------------------

TEST_F (WindowsModule, ExportsTheThreeEntryPointsAndNeedsNoMinGWRuntime)
{
    const auto dump = run ("x86_64-w64-mingw32-objdump -p " + quoted (dll));
    ASSERT_EQ (dump.status, 0) << dump.output;
    EXPECT_NE (dump.output.find ("file format pei-x86-64"), std::string::npos);
    EXPECT_NE (dump.output.find ("Magic\t\t\t020b"), std::string::npos) << "not a PE32+ image";

    std::set<std::string> exports, imports;
    std::istringstream lines (dump.output);
    bool inNameTable = false;
    for (std::string line; std::getline (lines, line);)
    {
        // binutils 2.40 writes "[   0] ExitDll"; 2.44 adds a header line and the ordinal and hint,
        // "[   0] +base[   1]  0000 ExitDll": the name is the last word of each entry.
        if (line.find ("[Ordinal/Name Pointer] Table") != std::string::npos)
            inNameTable = true;
        else if (inNameTable && line.find ("Ordinal") != std::string::npos && line.find ("Name") != std::string::npos)
            continue;
        else if (inNameTable && line.find ('[') != std::string::npos && line.find (']') != std::string::npos)
        {
            std::istringstream words (line.substr (line.rfind (']') + 1));
            std::string word, last;
            while (words >> word)
                last = word;
            exports.insert (last);
        }
        else if (inNameTable)
            inNameTable = false;
        if (const auto at = line.find ("DLL Name: "); at != std::string::npos)
            imports.insert (line.substr (at + 10));
    }
    EXPECT_EQ (exports, (std::set<std::string> { "ExitDll", "GetPluginFactory", "InitDll" }));

    // Only libraries every Windows has: none of MinGW's runtime DLLs, nor the image libraries'.
    ASSERT_FALSE (imports.empty());
    for (const auto& name : imports)
    {
        std::string lower = name;
        std::transform (lower.begin(), lower.end(), lower.begin(), [] (unsigned char c) { return static_cast<char> (std::tolower (c)); });
        EXPECT_TRUE (lower.rfind ("lib", 0) != 0 && lower != "zlib1.dll" && lower.find ("mingw") == std::string::npos)
            << "imports " << name;
    }
}

// One node of a version resource: key, value bytes and children.
struct VersionNode
{
    std::string key;
    std::vector<unsigned char> value;
    bool text = false;
    std::vector<VersionNode> children;

    const VersionNode* child (const std::string& k) const
    {
        for (const auto& c : children)
            if (c.key == k)
                return &c;
        return nullptr;
    }
    std::string textValue() const
    {
        std::string s;
        for (size_t i = 0; i + 1 < value.size(); i += 2)
            if (value[i] != 0 || value[i + 1] != 0)
                s += static_cast<char> (value[i]);
            else
                break;
        return s;
    }
};

size_t align4 (size_t p) { return (p + 3) & ~size_t (3); }

VersionNode parseVersionNode (const std::vector<unsigned char>& b, size_t start, size_t& end)
{
    VersionNode node;
    const auto word = [&b] (size_t p) { return p + 1 < b.size() ? static_cast<size_t> (b[p] | (b[p + 1] << 8)) : size_t (0); };
    const size_t length = word (start), valueLength = word (start + 2);
    node.text = word (start + 4) == 1;
    end = std::min (b.size(), start + length);
    size_t p = start + 6;
    for (; p + 1 < end && (b[p] != 0 || b[p + 1] != 0); p += 2)
        node.key += static_cast<char> (b[p]);
    p = align4 (p + 2);
    const size_t valueBytes = node.text ? 2 * valueLength : valueLength;
    if (p + valueBytes <= end)
        node.value.assign (b.begin() + static_cast<long> (p), b.begin() + static_cast<long> (p + valueBytes));
    p = align4 (p + valueBytes);
    while (p + 6 <= end && length > 0)
    {
        size_t childEnd = p;
        node.children.push_back (parseVersionNode (b, p, childEnd));
        if (childEnd <= p)
            break;
        p = align4 (childEnd);
    }
    return node;
}

TEST_F (WindowsModule, VersionResourceCarriesTheProductsIdentity)
{
    const auto raw = run ("wrestool -x --raw -t 16 " + quoted (dll));
    ASSERT_EQ (raw.status, 0) << raw.output;
    const std::vector<unsigned char> bytes (raw.output.begin(), raw.output.end());
    size_t end = 0;
    const auto root = parseVersionNode (bytes, 0, end);
    ASSERT_EQ (root.key, "VS_VERSION_INFO");

    // The fixed part: its signature, then the file version 0.0.1.0.
    ASSERT_GE (root.value.size(), 52u);
    const auto dword = [&root] (size_t i) { return orvanwav::le32 (root.value.data() + 4 * i); };
    EXPECT_EQ (dword (0), 0xFEEF04BDu);
    EXPECT_EQ (dword (2), 0x00000000u) << "file version, major.minor";
    EXPECT_EQ (dword (3), 0x00010000u) << "file version, patch.build";

    // One string table, US English in code page 1252, and the translation that names it.
    const auto* strings = root.child ("StringFileInfo");
    ASSERT_NE (strings, nullptr);
    ASSERT_EQ (strings->children.size(), 1u);
    std::string tableKey = strings->children[0].key;
    std::transform (tableKey.begin(), tableKey.end(), tableKey.begin(), [] (unsigned char c) { return static_cast<char> (std::toupper (c)); });
    EXPECT_EQ (tableKey, "040904E4");
    std::map<std::string, std::string> table;
    for (const auto& s : strings->children[0].children)
        table[s.key] = s.textValue();
    const std::map<std::string, std::string> expected {
        { "CompanyName", "vantorix" },   { "FileDescription", "Vantorix Orvan" }, { "FileVersion", "0.0.1" },
        { "ProductName", "Vantorix Orvan" }, { "ProductVersion", "0.0.1" },
    };
    for (const auto& [key, value] : expected)
        EXPECT_EQ (table[key], value) << key;

    const auto* vars = root.child ("VarFileInfo");
    ASSERT_NE (vars, nullptr);
    const auto* translation = vars->child ("Translation");
    ASSERT_NE (translation, nullptr);
    ASSERT_EQ (translation->value.size(), 4u);
    EXPECT_EQ (orvanwav::le16 (translation->value.data()), 0x0409);
    EXPECT_EQ (orvanwav::le16 (translation->value.data() + 2), 1252);
}

TEST_F (WindowsModule, BundleCarriesModuleInfoAndTheTypefacesLicences)
{
    const auto resources = bundle / "Contents" / "Resources";
    EXPECT_TRUE (fs::is_regular_file (resources / "licences" / "ChakraPetch-OFL.txt"));
    EXPECT_TRUE (fs::is_regular_file (resources / "licences" / "VT323-OFL.txt"));

    // Written at build time by the framework's helper, which loaded the module under Wine.
    std::ifstream in (resources / "moduleinfo.json");
    const std::string json ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE (json.empty());
    EXPECT_NE (json.find ("\"Name\": \"Vantorix Orvan\""), std::string::npos);
    EXPECT_NE (json.find ("\"Vendor\": \"Vantorix\""), std::string::npos);
    EXPECT_NE (json.find ("\"Version\": \"0.0.1\""), std::string::npos);
    for (const char* cid : { "ABCDEF019182FAEB567472784F727631", "ABCDEF011234ABCD567472784F727631", "ABCDEF01C0DEF00D567472784F727631" })
        EXPECT_NE (json.find (std::string ("\"CID\": \"") + cid + "\""), std::string::npos) << cid;
}

// --- under Wine ----------------------------------------------------------------------------------

TEST_F (WindowsModule, WineHostFindsWhatAHostNeeds)
{
    const auto checked = wineHost ("check " + installedModule());
    std::printf ("%s", checked.output.c_str());
    EXPECT_EQ (checked.status, 0);
    EXPECT_NE (checked.output.find (" 0 failed"), std::string::npos);
    EXPECT_EQ (checked.output.find ("FAIL:"), std::string::npos);
}

TEST_F (WindowsModule, AudioUnderWineMatchesTheLinuxModule)
{
#ifndef ORVAN_RENDER
    GTEST_SKIP() << "orvan-render is not built";
#else
    // Real voices at the defaults and at settings that make both sections work hard, as
    // orvan-render renders them from the same processor on Linux.
    struct Case { const char* voice; std::vector<std::string> settings; };
    const Case cases[] {
        { "Side_Left.wav", {} },
        { "sibilants.wav", { "essThresh=-45", "essAmount=18", "essWide=1", "popThresh=-40", "popAmount=20", "outputTrim=-2.5" } },
        { "Side_Left.wav", { "essFreq=4200", "essThresh=-50", "popFreq=200", "popListen=1" } },
    };
    const auto work = windowsBuild / "parity";
    fs::create_directories (work);
    const auto module = installedModule();
    int index = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.voice) + " case " + std::to_string (index));
        const auto input = fs::path (ORVAN_TEST_AUDIO_DIR) / c.voice;
        const auto fromWine = work / ("wine-" + std::to_string (index) + ".wav");
        const auto fromLinux = work / ("linux-" + std::to_string (index) + ".wav");
        ++index;
        std::string wineArgs, linuxArgs;
        for (const auto& s : c.settings)
        {
            wineArgs += " " + s;
            linuxArgs += " --set " + s;
        }
        const auto w = wineHost ("render " + module + " " + windowsPath (input) + " " + windowsPath (fromWine) + " 512" + wineArgs);
        ASSERT_EQ (w.status, 0) << w.output;
        const auto l = run (std::string (ORVAN_RENDER) + " --quiet --float --block 512" + linuxArgs + " " + quoted (input) + " -o " + quoted (fromLinux));
        ASSERT_EQ (l.status, 0) << l.output;

        const auto a = orvanwav::read (fromWine.string()), b = orvanwav::read (fromLinux.string());
        ASSERT_TRUE (a.error.empty()) << a.error;
        ASSERT_TRUE (b.error.empty()) << b.error;
        ASSERT_EQ (a.channels, b.channels);
        ASSERT_EQ (a.sampleRate, b.sampleRate);
        ASSERT_EQ (a.frames.size(), b.frames.size());
        double peak = 0, worst = 0;
        size_t differing = 0;
        for (size_t i = 0; i < a.frames.size(); ++i)
        {
            peak = std::max (peak, std::fabs (static_cast<double> (b.frames[i])));
            const double d = std::fabs (static_cast<double> (a.frames[i]) - static_cast<double> (b.frames[i]));
            worst = std::max (worst, d);
            differing += d > 0 ? 1 : 0;
        }
        ASSERT_GT (peak, 1.0e-3) << "the Linux rendering is silent";
        if (differing == 0)
        {
            std::printf ("%s%s: all %zu samples identical\n", c.voice, wineArgs.c_str(), a.frames.size());
            continue;
        }
        const double relativeDb = 20.0 * std::log10 (worst / peak);
        std::printf ("%s%s: %zu of %zu samples differ, the largest by %.1f dB relative to the peak\n", c.voice,
                     wineArgs.c_str(), differing, a.frames.size(), relativeDb);
        EXPECT_LE (relativeDb, -120.0);
    }
#endif
}

TEST_F (WindowsModule, WindowOpensUnderWineAtItsSize)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "no display (the test command runs the tests under Xvfb)";
    const auto pictures = windowsBuild / "pictures";
    fs::create_directories (pictures);
    const auto picture = pictures / "wine_window.png";
    fs::remove (picture);

    // The host prints the window's size once the editor is in it, then keeps it up while the
    // screen is captured and the display is asked what it shows.
    FILE* pipe = popen (("wine " + quoted (host) + " window " + installedModule() + " 6 2>&1").c_str(), "r");
    ASSERT_NE (pipe, nullptr);
    std::string shown, all, tree;
    std::array<char, 512> line {};
    while (std::fgets (line.data(), static_cast<int> (line.size()), pipe) != nullptr)
    {
        all += line.data();
        if (std::string (line.data()).rfind ("window ", 0) == 0)
        {
            shown = line.data();
            shown.erase (shown.find_last_not_of ("\r\n") + 1); // Wine's console ends lines with CR LF
            tree = run ("xwininfo -root -tree").output;
            run ("import -window root -crop 1000x580+0+0 +repage " + quoted (picture));
        }
    }
    // The host returns only once the editor is closed and the module unloaded.
    EXPECT_EQ (pclose (pipe), 0) << all;
    EXPECT_EQ (shown, "window 1000 580") << all;

    // The display has the window at the editor's size.
    bool onDisplay = false;
    std::istringstream windows (tree);
    for (std::string entry; std::getline (windows, entry);)
        onDisplay = onDisplay || (entry.find ("\"Vantorix Orvan\"") != std::string::npos && entry.find ("1000x580+") != std::string::npos);
    EXPECT_TRUE (onDisplay) << tree;

    // A picture of the whole window with the editor drawn in it, not an empty frame.
    const auto info = run ("convert " + quoted (picture) + " -format '%w %h %[fx:standard_deviation]' info:");
    ASSERT_EQ (info.status, 0) << info.output;
    int width = 0, height = 0;
    double spread = 0;
    std::istringstream (info.output) >> width >> height >> spread;
    EXPECT_EQ (width, 1000);
    EXPECT_EQ (height, 580);
    EXPECT_GT (spread, 0.05) << "the window looks empty";

    // Every text drawn, those in the framework's default face too.
    const auto pixels = readPicture (picture);
    ASSERT_EQ (pixels.width, 1000);
    expectHistoryTexts (pixels, 1.0, picture.string());
}

// --- in the VST3 SDK's own editor host -----------------------------------------------------------
// tools/editorhost-windows/run.sh opens the module in the SDK's editorhost.exe (set-up builds it
// with tools/editorhost-windows/build.sh) under Wine, on a screen of its own, in prefixes of its
// own beside the build's (the display scale is a setting of the prefix), and reports one line per
// look: "open 150: client 1500x870 ...", "resize 150: asked 600x300: client 1290x780 ...",
// "close 150: the host exited with status 0 ...", "reopen 150: 5 of 5 openings ...".

#if defined(ORVAN_EDITORHOST_TOOL) && defined(ORVAN_EDITORHOST_WORK)
class EditorHostUnderWine : public WindowsModule
{
protected:
    const fs::path pictures = windowsBuild / "pictures" / "editorhost";

    void SetUp() override
    {
        WindowsModule::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        if (! fs::is_regular_file (fs::path (ORVAN_EDITORHOST_WORK) / "bin" / "editorhost.exe"))
        {
            const char* required = std::getenv ("ORVAN_REQUIRE_WINDOWS");
            if (required != nullptr && std::string (required) == "1")
                FAIL() << "the SDK's editor host is missing from " << ORVAN_EDITORHOST_WORK << " (set-up builds it)";
            GTEST_SKIP() << "no editor host in " << ORVAN_EDITORHOST_WORK << " (tools/editorhost-windows/build.sh makes it)";
        }
    }

    Command editorHost (const std::string& options, const std::string& prefix)
    {
        const auto r = run (quoted (ORVAN_EDITORHOST_TOOL) + " --work " + quoted (ORVAN_EDITORHOST_WORK) + " --prefix "
                            + quoted (windowsBuild / prefix) + " --pictures " + quoted (pictures) + " " + options + " " + quoted (bundle));
        std::printf ("%s", r.output.c_str());
        return r;
    }

    // The numbers of each line that matches, in order.
    static std::vector<std::vector<std::string>> matches (const std::string& output, const std::string& pattern)
    {
        std::vector<std::vector<std::string>> found;
        const std::regex re (pattern);
        std::istringstream lines (output);
        for (std::string line; std::getline (lines, line);)
            if (std::smatch m; std::regex_search (line, m, re))
                found.emplace_back (m.begin() + 1, m.end());
        return found;
    }

    // The editor's size at a scale (per cent) for a size asked for in its own units.
    static std::pair<int, int> heldToLimits (int width, int height, int scale)
    {
        return { (std::clamp (width, 860, 1700) * scale + 50) / 100, (std::clamp (height, 520, 1000) * scale + 50) / 100 };
    }
};

TEST_F (EditorHostUnderWine, OpensAtEachDisplayScaleCrispWithEveryTextDrawn)
{
    const auto r = editorHost ("--scales '100 125 150 200' --reopen 0 --no-resize", "wine-editorhost");
    EXPECT_EQ (r.status, 0);

    std::map<int, Picture> shown;
    for (const auto& m : matches (r.output, R"(^open (\d+): client (\d+)x(\d+) .*picture (\S+))"))
    {
        const int scale = std::stoi (m[0]);
        SCOPED_TRACE ("at " + m[0] + " %");
        const auto [width, height] = heldToLimits (1000, 580, scale);
        EXPECT_NEAR (std::stoi (m[1]), width, 1);
        EXPECT_NEAR (std::stoi (m[2]), height, 1);
        shown[scale] = readPicture (m[3]);
        ASSERT_EQ (shown[scale].width, std::stoi (m[1])) << m[3];
        expectHistoryTexts (shown[scale], scale / 100.0, m[3]);
    }
    ASSERT_EQ (shown.size(), 4u) << "a window did not open at every scale";

    // Drawn at the scale, not drawn at 100 % and stretched (which would halve the energy or worse).
    const double plain = edgeEnergy (shown[100]);
    ASSERT_GT (plain, 0.0);
    for (const int scale : { 125, 150, 200 })
    {
        const double ratio = edgeEnergy (shown[scale]) / (scale / 100.0 * plain);
        std::printf ("%d %%: edge energy %.2f times the plain picture's, per unit of scale\n", scale, ratio);
        EXPECT_GT (ratio, 0.8) << "the window at " << scale << " % looks stretched, not drawn at its scale";
    }

    const auto closed = matches (r.output, R"(^close (\d+): the host exited with status (\S+))");
    EXPECT_EQ (closed.size(), 4u);
    for (const auto& m : closed)
        EXPECT_EQ (m[1], "0") << "closing at " << m[0] << " %";
}

TEST_F (EditorHostUnderWine, ResizesThroughItsFrameWithinTheLimitsAndReopensCleanly)
{
    const auto r = editorHost ("--scales '100 150' --reopen 3", "wine-editorhost");
    EXPECT_EQ (r.status, 0);

    std::map<int, int> drags;
    std::set<std::string> kinds;
    for (const auto& m : matches (r.output, R"(^resize (\d+): asked (\d+)x(\d+): client (\d+)x(\d+))"))
    {
        const int scale = std::stoi (m[0]), askedWidth = std::stoi (m[1]), askedHeight = std::stoi (m[2]);
        SCOPED_TRACE ("at " + m[0] + " %, asked " + m[1] + "x" + m[2]);
        const auto [width, height] = heldToLimits (askedWidth, askedHeight, scale);
        EXPECT_NEAR (std::stoi (m[3]), width, 1);
        EXPECT_NEAR (std::stoi (m[4]), height, 1);
        ++drags[scale];
        kinds.insert (askedWidth < 860 ? "narrower" : askedWidth > 1700 ? "wider" : "width inside");
        kinds.insert (askedHeight < 520 ? "lower" : askedHeight > 1000 ? "taller" : "height inside");
    }
    EXPECT_EQ (drags, (std::map<int, int> { { 100, 6 }, { 150, 6 } }));
    EXPECT_EQ (kinds.size(), 6u) << "the drags ask for sizes inside and beyond each limit";

    const auto reopened = matches (r.output, R"(^reopen (\d+): (\d+) of (\d+) openings)");
    ASSERT_EQ (reopened.size(), 2u);
    for (const auto& m : reopened)
    {
        EXPECT_EQ (m[1], "3") << "reopening at " << m[0] << " %";
        EXPECT_EQ (m[2], "3");
    }
}

// The texts in the default face are drawn in the system's sans-serif face where Wine has one, and
// where it sees no typeface of the system at all, in the embedded face: drawn still, and
// differently (the same pixels in both would mean the framework found no face in either).
TEST_F (EditorHostUnderWine, EveryTextDrawnInTheSystemsFaceOrWhereItHasNoneInTheEmbeddedOne)
{
    std::vector<Picture> shown;
    for (const auto& [options, prefix] : { std::pair<std::string, std::string> { "", "wine-editorhost" },
                                           { " --no-system-fonts", "wine-editorhost-no-system-fonts" } })
    {
        SCOPED_TRACE (prefix);
        const auto r = editorHost ("--scales 100 --reopen 0 --no-resize" + options, prefix);
        EXPECT_EQ (r.status, 0);
        const auto opened = matches (r.output, R"(^open 100: client (\d+)x(\d+) .*picture (\S+))");
        ASSERT_EQ (opened.size(), 1u);
        shown.push_back (readPicture (opened[0][2]));
        ASSERT_EQ (shown.back().width, 1000) << opened[0][2];
        expectHistoryTexts (shown.back(), 1.0, opened[0][2]);
    }

    // The upper plot's title, "SIBILANCE (esses)", in the two faces.
    int differing = 0;
    for (int y = 97; y < 109; ++y)
        for (int x = 78; x < 200; ++x)
            for (int c = 0; c < 3; ++c)
                if (std::abs (int (shown[0].at (x, y)[c]) - int (shown[1].at (x, y)[c])) > 48)
                {
                    ++differing;
                    break;
                }
    std::printf ("the title's pixels that differ between the two faces: %d\n", differing);
    EXPECT_GT (differing, 25) << "the system's sans-serif face was not used where Wine has one";
}
#endif
} // namespace
