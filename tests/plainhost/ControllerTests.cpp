// What a host that speaks only the VST3 interfaces reads from Orvan's edit controller: the
// parameters' titles and short titles, and the conversions between plain values (the units a
// user types and a host's presets, scripting and control surfaces use) and normalised ones.
#include "PlainHost.h"

#include <pluginterfaces/vst/ivstunits.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <set>
#include <string>

using namespace Steinberg;

namespace
{
using plainhost::narrow;

class Controller : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char* other = std::getenv ("ORVAN_VST3_MODULE");
        module = std::make_unique<plainhost::Module> (other != nullptr ? other : ORVAN_VST3_MODULE, &context);
        ASSERT_NE (module->factory(), nullptr) << module->error();
        instance = std::make_unique<plainhost::Instance> (*module, &context);
        ASSERT_TRUE (instance->ok());

        auto* c = instance->controller;
        for (int32 i = 0; i < c->getParameterCount(); ++i)
        {
            Vst::ParameterInfo info {};
            ASSERT_EQ (c->getParameterInfo (i, info), kResultOk);
            infos[narrow (info.title)] = info;
        }
    }

    void TearDown() override
    {
        instance.reset();
        module.reset();
    }

    Vst::ParamID idOf (const std::string& title) const
    {
        const auto it = infos.find (title);
        return it != infos.end() ? it->second.id : Vst::kNoParamId;
    }

    plainhost::RunLoop loop;
    plainhost::HostContext context { loop };
    std::unique_ptr<plainhost::Module> module;
    std::unique_ptr<plainhost::Instance> instance;
    std::map<std::string, Vst::ParameterInfo> infos;   // by title
};

// Each parameter's full title and the short title a host with 8 characters shows.
const std::pair<const char*, const char*> titles[] {
    { "Sibilance On", "Ess On" },          { "Sibilance Frequency", "Ess Freq" }, { "Sibilance Threshold", "Ess Thr" },
    { "Sibilance Amount", "Ess Amt" },     { "Sibilance Wide", "Ess Wide" },      { "Sibilance Listen", "Ess Lstn" },
    { "Pops On", "Pops On" },              { "Pops Frequency", "Pop Freq" },      { "Pops Threshold", "Pop Thr" },
    { "Pops Amount", "Pop Amt" },          { "Pops Wide", "Pop Wide" },           { "Pops Listen", "Pop Lstn" },
    { "Output", "Output" },                { "Bypass", "Bypass" },
};

TEST_F (Controller, ShortTitlesTellEveryParameterApartAndTheFullTitlesStay)
{
    for (const auto& [title, shortTitle] : titles)
    {
        ASSERT_EQ (infos.count (title), 1u) << title;
        EXPECT_EQ (narrow (infos[title].shortTitle), shortTitle) << title;
    }

    // The framework adds a program parameter of its own; every short title, its too, is distinct.
    std::set<std::string> seen;
    for (const auto& [title, info] : infos)
    {
        const auto shortTitle = narrow (info.shortTitle);
        EXPECT_LE (shortTitle.size(), 8u) << title;
        EXPECT_FALSE (shortTitle.empty()) << title;
        EXPECT_TRUE (seen.insert (shortTitle).second) << "two parameters are both shown as \"" << shortTitle << "\"";
    }
}

TEST_F (Controller, PlainValuesConvertThroughEachParametersRange)
{
    struct Case
    {
        const char* title;
        double plain, normalised;
    };
    // The ranges: thresholds -60 to 0 dB, amounts 0 to 24 dB, output -24 to +12 dB (all linear),
    // the frequencies skewed so that 5000 Hz and 110 Hz sit in the middle, switches 0 or 1.
    const Case cases[] = {
        { "Sibilance Threshold", -40.0, 20.0 / 60.0 }, { "Sibilance Threshold", -60.0, 0.0 }, { "Sibilance Threshold", 0.0, 1.0 },
        { "Pops Threshold", -26.0, 34.0 / 60.0 },
        { "Sibilance Amount", 6.0, 0.25 },             { "Pops Amount", 24.0, 1.0 },
        { "Output", -24.0, 0.0 },                       { "Output", 0.0, 24.0 / 36.0 },           { "Output", 12.0, 1.0 },
        { "Sibilance Frequency", 2000.0, 0.0 },         { "Sibilance Frequency", 5000.0, 0.5 },  { "Sibilance Frequency", 12000.0, 1.0 },
        { "Pops Frequency", 110.0, 0.5 },               { "Pops Frequency", 40.0, 0.0 },
        { "Sibilance On", 0.0, 0.0 },                   { "Pops Listen", 1.0, 1.0 },              { "Bypass", 1.0, 1.0 },
    };
    auto* c = instance->controller;
    for (const auto& k : cases)
    {
        const auto id = idOf (k.title);
        ASSERT_NE (id, Vst::kNoParamId) << k.title;
        EXPECT_NEAR (c->plainParamToNormalized (id, k.plain), k.normalised, 1e-5) << k.title << " at " << k.plain;
        EXPECT_NEAR (c->normalizedParamToPlain (id, k.normalised), k.plain, 1e-3 * std::max (1.0, std::abs (k.plain)))
            << k.title << " at " << k.normalised;
    }

    // Out of range plain values are held at the range's ends; and both directions agree everywhere.
    EXPECT_NEAR (c->plainParamToNormalized (idOf ("Sibilance Threshold"), -90.0), 0.0, 1e-9);
    EXPECT_NEAR (c->plainParamToNormalized (idOf ("Output"), 40.0), 1.0, 1e-9);
    for (const auto& [title, shortTitle] : titles)
    {
        const auto id = idOf (title);
        const bool isSwitch = infos[title].stepCount == 1;
        for (double n = 0.0; n <= 1.0; n += 0.125)
        {
            const auto plain = c->normalizedParamToPlain (id, n);
            if (isSwitch)
            {
                EXPECT_EQ (plain, n < 0.5 ? 0.0 : 1.0) << title << " at " << n;
                continue;
            }
            EXPECT_NEAR (c->plainParamToNormalized (id, plain), n, 0.01) << title << " at " << n;

            // The controller's own text for the value names the same plain value.
            Vst::String128 text {};
            ASSERT_EQ (c->getParamStringByValue (id, n, text), kResultOk);
            const auto shown = narrow (text);
            EXPECT_NEAR (std::strtod (shown.c_str(), nullptr), plain, 0.051 + 1e-4 * std::abs (plain))
                << title << " shows \"" << shown << "\" for " << n;
        }
    }
}
// Hosts list the plug-in's programs as presets: every one of them has a name.
TEST_F (Controller, EveryProgramAHostListsHasAName)
{
    Vst::IUnitInfo* units = nullptr;
    ASSERT_EQ (instance->controller->queryInterface (Vst::IUnitInfo::iid, reinterpret_cast<void**> (&units)), kResultOk);
    ASSERT_NE (units, nullptr);
    int32 programs = 0;
    for (int32 list = 0; list < units->getProgramListCount(); ++list)
    {
        Vst::ProgramListInfo info {};
        ASSERT_EQ (units->getProgramListInfo (list, info), kResultOk);
        for (int32 i = 0; i < info.programCount; ++i, ++programs)
        {
            Vst::String128 name {};
            ASSERT_EQ (units->getProgramName (info.id, i, name), kResultOk);
            EXPECT_FALSE (narrow (name).empty()) << "program " << i << " of list " << list;
        }
    }
    EXPECT_EQ (programs, 1);
    Vst::ProgramListInfo first {};
    if (units->getProgramListInfo (0, first) == kResultOk)
    {
        Vst::String128 name {};
        units->getProgramName (first.id, 0, name);
        EXPECT_EQ (narrow (name), "Default");
    }
    units->release();
}
} // namespace
