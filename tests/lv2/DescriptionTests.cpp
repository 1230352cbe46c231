// What an LV2 host learns of the bundle before it runs anything: the two plug-ins by URI, their
// names, class, features and window, and every port as the host's generic panel, automation
// lanes and command lines address it.
#include "Lv2Host.h"

#include <gtest/gtest.h>

#include <lv2/core/lv2.h>
#include <lv2/port-props/port-props.h>
#include <lv2/ui/ui.h>
#include <lv2/units/units.h>

#include <cstring>
#include <string>

namespace
{
using namespace lv2host;

// Turns a node into its string, or "(none)" for null, so expectations can compare a present or
// missing value with plain text.
std::string text (const LilvNode* node)
{
    return node != nullptr ? lilv_node_as_string (node) : "(none)";
}

// One expected plug-in: its URI, the name a host shows, and its channel count, which sets how many
// audio ports it has.
struct PluginCase
{
    const char* uri;
    const char* name;
    int channels;
};
const PluginCase plugins[] { { stereoUri, "Vantorix Orvan", 2 }, { monoUri, "Vantorix Orvan (mono)", 1 } };

class Description : public ::testing::Test
{
protected:
    World world;
};

TEST_F (Description, BothPluginsAreFoundByUriWithTheirNamesClassAndWindow)
{
    // Counts every plug-in the world loaded.
    EXPECT_EQ (lilv_plugins_size (lilv_world_get_all_plugins (world.get())), 2u) << "the bundle holds the two plug-ins only";
    // The two plug-ins and the window must all name this one shared object in the bundle folder.
    const std::string binary = "file://" + bundleFolder() + "/orvan.so";

    for (const auto& c : plugins)
    {
        SCOPED_TRACE (c.uri);
        const LilvPlugin* plugin = world.plugin (c.uri);
        ASSERT_NE (plugin, nullptr) << "not found by its URI";
        // Verifies that the plug-in's description is complete enough to use before the finer
        // checks.
        EXPECT_TRUE (lilv_plugin_verify (plugin));

        LilvNode* name = lilv_plugin_get_name (plugin);
        EXPECT_EQ (text (name), c.name);
        // lilv_plugin_get_name returns a node the caller owns, hence the free; getters such as the
        // class and library URI return nodes lilv keeps, and those are not freed.
        lilv_node_free (name);

        EXPECT_EQ (text (lilv_plugin_class_get_uri (lilv_plugin_get_class (plugin))), LV2_CORE__DynamicsPlugin);
        EXPECT_EQ (text (lilv_plugin_get_library_uri (plugin)), binary);

        // Zero required features is what lets the bare instance below be created.
        LilvNodes* required = lilv_plugin_get_required_features (plugin);
        EXPECT_EQ (lilv_nodes_size (required), 0u) << "a host that offers nothing can still load it";
        lilv_nodes_free (required);
        // Declaring the state interface as extension data tells a host it can save and restore the
        // plug-in's state.
        EXPECT_TRUE (lilv_plugin_has_extension_data (plugin, world.node (LV2_STATE__interface)));
        // No latency port, so a host applies no delay compensation.
        EXPECT_FALSE (lilv_plugin_has_latency (plugin));

        // The one window, X11, in the same binary.
        LilvUIs* uis = lilv_plugin_get_uis (plugin);
        // Asserted rather than expected because the next line takes the first window.
        ASSERT_EQ (lilv_uis_size (uis), 1u);
        const LilvUI* ui = lilv_uis_get (uis, lilv_uis_begin (uis));
        EXPECT_EQ (text (lilv_ui_get_uri (ui)), uiUri);
        EXPECT_TRUE (lilv_ui_is_a (ui, world.node (LV2_UI__X11UI)));
        EXPECT_EQ (text (lilv_ui_get_binary_uri (ui)), binary);
        lilv_uis_free (uis);

        // No feature is needed to make one.
        Instance bare (world, c.uri, 48000, {}, false);
        EXPECT_TRUE (bare.ok()) << "instantiated without any feature";
    }
    // A third URI in the same style must not resolve.
    EXPECT_EQ (world.plugin ("https://www.vantorix.com/plugins/orvan#surround"), nullptr);
}

TEST_F (Description, TheWindowNeedsWhatItsHostMustOffer)
{
    // The window's needs, read from the description as a host reads them before it opens it.
    LilvNode* ui = world.uri (uiUri);
    // The window's description is loaded on request here, as a host does before opening it; a
    // negative return means it could not be loaded.
    ASSERT_GE (lilv_world_load_resource (world.get(), ui), 0);
    // Asks whether the window states this predicate with this object; both URI nodes are made
    // fresh on each call and freed before returning.
    const auto has = [&] (const char* predicate, const char* object)
    {
        LilvNode* p = world.uri (predicate);
        LilvNode* o = world.uri (object);
        const bool found = lilv_world_ask (world.get(), ui, p, o);
        lilv_node_free (p);
        lilv_node_free (o);
        return found;
    };
    // Features the host must provide before the window can open: a parent window, the idle
    // interface and access to the plug-in instance.
    for (const char* feature : { LV2_UI__parent, LV2_UI__idleInterface, "http://lv2plug.in/ns/ext/instance-access" })
        EXPECT_TRUE (has (LV2_CORE__requiredFeature, feature)) << feature;
    // Features the window uses when a host offers them, without requiring them: resizing and touch
    // notification.
    for (const char* feature : { LV2_UI__resize, LV2_UI__touch })
        EXPECT_TRUE (has (LV2_CORE__optionalFeature, feature)) << feature;
    // Beyond being required from the host, the idle interface must also be listed as extension
    // data the window provides.
    EXPECT_TRUE (has (LV2_CORE__extensionData, LV2_UI__idleInterface));
    lilv_node_free (ui);
}

TEST_F (Description, PortsAreTheParametersInOrderThenEnabledThenAudio)
{
    const auto* input = world.node (LV2_CORE__InputPort);
    const auto* output = world.node (LV2_CORE__OutputPort);
    const auto* control = world.node (LV2_CORE__ControlPort);
    const auto* audio = world.node (LV2_CORE__AudioPort);
    const auto* toggled = world.node (LV2_CORE__toggled);
    const auto* unit = world.node (LV2_UNITS__unit);

    for (const auto& c : plugins)
    {
        SCOPED_TRACE (c.uri);
        const LilvPlugin* plugin = world.plugin (c.uri);
        ASSERT_NE (plugin, nullptr);
        // Parameter ports, one enabled port, then an input and an output per channel; for stereo
        // that is numParameterPorts + 1 + 4.
        ASSERT_EQ (lilv_plugin_get_num_ports (plugin), numParameterPorts + 1 + 2u * static_cast<unsigned> (c.channels));

        // Parameter ports take indices 0 to numParameterPorts - 1, in the order of the parameters
        // table.
        for (std::uint32_t i = 0; i < numParameterPorts; ++i)
        {
            const auto& expected = parameters[i];
            SCOPED_TRACE (expected.id);
            const LilvPort* port = lilv_plugin_get_port_by_index (plugin, i);
            ASSERT_NE (port, nullptr);
            EXPECT_EQ (text (lilv_port_get_symbol (plugin, port)), expected.id);
            LilvNode* name = lilv_port_get_name (plugin, port);
            EXPECT_EQ (text (name), expected.name);
            lilv_node_free (name);
            EXPECT_TRUE (lilv_port_is_a (plugin, port, input) && lilv_port_is_a (plugin, port, control));

            LilvNode *def = nullptr, *min = nullptr, *max = nullptr;
            // Returns new nodes for the default, minimum and maximum, or null where one is absent;
            // the assert stops before any null is converted.
            lilv_port_get_range (plugin, port, &def, &min, &max);
            ASSERT_TRUE (def != nullptr && min != nullptr && max != nullptr);
            // Exact float equality: the description's numbers must match the table's values as
            // parsed.
            EXPECT_EQ (lilv_node_as_float (min), expected.minimum);
            EXPECT_EQ (lilv_node_as_float (max), expected.maximum);
            EXPECT_EQ (lilv_node_as_float (def), expected.defaultValue);
            lilv_node_free (def);
            lilv_node_free (min);
            lilv_node_free (max);

            EXPECT_EQ (lilv_port_has_property (plugin, port, toggled), expected.toggle);
            LilvNodes* units = lilv_port_get_value (plugin, port, unit);
            // Only two units occur: "Hz" maps to the LV2 hertz unit, any other non-null unit to
            // decibels, and a null unit to no unit at all.
            const std::string expectedUnit = expected.unit == nullptr ? "(none)"
                                             : std::strcmp (expected.unit, "Hz") == 0 ? LV2_UNITS__hz
                                                                                      : LV2_UNITS__db;
            // lilv_port_get_value gives null when the port states no unit, which is then compared
            // as "(none)".
            EXPECT_EQ (units != nullptr ? text (lilv_nodes_get_first (units)) : "(none)", expectedUnit);
            lilv_nodes_free (units);
        }

        // The host's bypass: found by its designation, on, a switch.
        const LilvPort* enabled = lilv_plugin_get_port_by_designation (plugin, input, world.node (LV2_CORE__enabled));
        ASSERT_NE (enabled, nullptr) << "no port designated lv2:enabled";
        EXPECT_EQ (lilv_port_get_index (plugin, enabled), enabledPort);
        EXPECT_EQ (text (lilv_port_get_symbol (plugin, enabled)), "enabled");
        EXPECT_TRUE (lilv_port_is_a (plugin, enabled, control));
        EXPECT_TRUE (lilv_port_has_property (plugin, enabled, toggled));
        LilvNode *def = nullptr, *min = nullptr, *max = nullptr;
        lilv_port_get_range (plugin, enabled, &def, &min, &max);
        // The -1 fallback makes a missing default, minimum or maximum fail the comparison instead
        // of reading a null node.
        EXPECT_EQ (def != nullptr ? lilv_node_as_float (def) : -1.0f, 1.0f);
        EXPECT_EQ (min != nullptr ? lilv_node_as_float (min) : -1.0f, 0.0f);
        EXPECT_EQ (max != nullptr ? lilv_node_as_float (max) : -1.0f, 1.0f);
        lilv_node_free (def);
        lilv_node_free (min);
        lilv_node_free (max);

        // The audio, inputs first.
        const std::vector<std::pair<const char*, bool>> audioPorts =
            c.channels == 1 ? std::vector<std::pair<const char*, bool>> { { "in", true }, { "out", false } }
                            : std::vector<std::pair<const char*, bool>> { { "in_l", true }, { "in_r", true }, { "out_l", false }, { "out_r", false } };
        for (std::size_t k = 0; k < audioPorts.size(); ++k)
        {
            // Audio ports come straight after the enabled port, inputs first; for stereo that is
            // in_l, in_r, out_l, out_r.
            const LilvPort* port = lilv_plugin_get_port_by_index (plugin, enabledPort + 1 + static_cast<std::uint32_t> (k));
            ASSERT_NE (port, nullptr);
            EXPECT_EQ (text (lilv_port_get_symbol (plugin, port)), audioPorts[k].first);
            EXPECT_TRUE (lilv_port_is_a (plugin, port, audio));
            EXPECT_TRUE (lilv_port_is_a (plugin, port, audioPorts[k].second ? input : output));
        }
    }
}
} // namespace
