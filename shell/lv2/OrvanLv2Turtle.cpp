// Writes the LV2 bundle's description (manifest.ttl and orvan.ttl) from the processor itself:
// every control port's symbol, name, range, default, unit and kind come from the parameter it
// stands for, so the description cannot drift from the code.
//
//   orvan_lv2_turtle BUNDLE_FOLDER

#include "OrvanLv2.h"
#include "OrvanPresets.h"
#include "OrvanProcessor.h"

#include <cctype>
#include <charconv>
#include <fstream>
#include <iostream>
#include <sstream>

namespace
{
// A decimal that Turtle reads as a decimal (never as an integer), as short as round-trips.
std::string decimal (float value)
{
    // Thirty-two characters hold any float that std::to_chars writes in its shortest round-trip
    // form, sign and exponent included; the buffer starts zeroed.
    char text[32] {};
    const auto result = std::to_chars (text, text + sizeof text, value);
    std::string s (text, result.ptr);
    // A result with neither a point nor an exponent would read as a Turtle integer: 20.0f comes
    // out as "20" and becomes "20.0", while 0.5f stays "0.5" and 1e+20f keeps its exponent form.
    if (s.find_first_of (".e") == std::string::npos)
        s += ".0";
    return s;
}

// Wraps the text's UTF-8 bytes in double quotes and escapes only double quotes and backslashes:
// a"b becomes "a\"b". Every other byte is copied as it is.
std::string quoted (const juce::String& text)
{
    std::string out = "\"";
    for (const char c : text.toStdString())
    {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

// manifest.ttl, orvan.ttl and presets.ttl each begin with this same block, so every prefix is
// declared in each file whatever that file uses.
const char* prefixes =
    "@prefix atom:  <http://lv2plug.in/ns/ext/atom#> .\n"
    "@prefix doap:  <http://usefulinc.com/ns/doap#> .\n"
    "@prefix foaf:  <http://xmlns.com/foaf/0.1/> .\n"
    "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
    "@prefix pg:    <http://lv2plug.in/ns/ext/port-groups#> .\n"
    "@prefix pprop: <http://lv2plug.in/ns/ext/port-props#> .\n"
    "@prefix pset:  <http://lv2plug.in/ns/ext/presets#> .\n"
    "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
    "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
    "@prefix ui:    <http://lv2plug.in/ns/extensions/ui#> .\n"
    "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n"
    "@prefix urid:  <http://lv2plug.in/ns/ext/urid#> .\n"
    "\n";

// A factory preset's URI: its name in lower case, every run of other characters a hyphen.
std::string presetUri (const OrvanPreset& preset)
{
    // Non-alphanumeric characters at the start are dropped, and a run of them elsewhere gives one
    // hyphen, including a trailing one. For example, "Vocal Bus (Soft)" gives "vocal-bus-soft-".
    // Names that differ only in case or punctuation give the same URI, and bytes outside ASCII
    // count as separators.
    std::string slug;
    for (const char c : preset.name)
    {
        if (std::isalnum (static_cast<unsigned char> (c)))
            slug += static_cast<char> (std::tolower (static_cast<unsigned char> (c)));
        else if (! slug.empty() && slug.back() != '-')
            slug += '-';
    }
    return std::string (OrvanLv2::stereoUri) + "/presets#" + slug;
}

// Both plug-ins, mono and stereo, take every preset: their control ports are the same.
void writeAppliesTo (std::ostream& os)
{
    // The manifest and presets.ttl write each preset's appliesTo through this one function, so the
    // two files always agree on which plug-ins take it.
    os << "    lv2:appliesTo <" << OrvanLv2::stereoUri << "> , <" << OrvanLv2::monoUri << "> ;\n";
}

// The host reads this file first. It lists both plug-ins and the window, all in the one binary,
// with their details in orvan.ttl, and each factory preset with its details in presets.ttl.
std::string manifest()
{
    std::ostringstream os;
    os << prefixes;
    for (const char* uri : { OrvanLv2::stereoUri, OrvanLv2::monoUri })
        os << "<" << uri << ">\n"
           << "    a lv2:Plugin ;\n"
           << "    lv2:binary <" << OrvanLv2::binaryName << "> ;\n"
           << "    rdfs:seeAlso <orvan.ttl> .\n\n";
    os << "<" << OrvanLv2::uiUri << ">\n"
       << "    a ui:X11UI ;\n"
       << "    lv2:binary <" << OrvanLv2::binaryName << "> ;\n"
       << "    rdfs:seeAlso <orvan.ttl> .\n";
    // The manifest declares every preset, so hosts find them without loading presets.ttl;
    // presetUri gives the same URI here as in presets().
    for (const auto& preset : factoryPresets())
    {
        os << "\n<" << presetUri (preset) << ">\n"
           << "    a pset:Preset ;\n";
        writeAppliesTo (os);
        os << "    rdfs:seeAlso <presets.ttl> .\n";
    }
    return os.str();
}

// The factory presets, each a value for every control port but the host's bypass: the values the
// parameters hold once set, snapped to their steps, as the VST3 preset files hold them.
std::string presets (VantorOrvanProcessor& processor)
{
    std::ostringstream os;
    os << prefixes;
    for (const auto& preset : factoryPresets())
    {
        os << "<" << presetUri (preset) << ">\n"
           << "    a pset:Preset ;\n";
        writeAppliesTo (os);
        os << "    rdfs:label " << quoted (juce::String (std::string (preset.name))) << " ;\n"
           << "    rdfs:comment " << quoted (juce::String (std::string (preset.descriptionEn))) << "@en , "
           << quoted (juce::String::fromUTF8 (preset.descriptionEs.data(), static_cast<int> (preset.descriptionEs.size())))
           << "@es ;\n"
           << "    lv2:port";
        // presetValues yields one id and value per parameter. Entry i must be parameter i, which
        // the check below enforces.
        const auto values = presetValues (preset);
        for (std::size_t i = 0; i < values.size(); ++i)
        {
            const juce::String id (std::string (values[i].id));
            auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (processor.getParameters()[static_cast<int> (i)]);
            // An empty result is the only failure signal. A normal result is never empty because
            // it starts with the prefixes, so main can tell the two cases apart.
            if (parameter == nullptr || parameter->getParameterID() != id)
                return {};
            // The first port object follows "lv2:port" directly and each later one is set off by a
            // comma. The " ." written after the loop closes the preset's statement.
            os << (i == 0 ? " [\n" : " , [\n")
               << "        lv2:symbol " << quoted (id) << " ;\n"
               << "        pset:value " << decimal (parameter->convertFrom0to1 (parameter->convertTo0to1 (values[i].value)))
               << "\n    ]";
        }
        os << " .\n\n";
    }
    return os.str();
}

// Each control port ends with "] ," because the bypass port and the audio ports always follow it
// in the same lv2:port list.
void writeControlPort (std::ostream& os, std::uint32_t index, const juce::RangedAudioParameter& parameter)
{
    const auto& range = parameter.getNormalisableRange();
    // A port counts as a switch only when its parameter is an AudioParameterBool. A switch gets
    // lv2:toggled and never a scale or a unit.
    const bool isSwitch = dynamic_cast<const juce::AudioParameterBool*> (&parameter) != nullptr;
    const auto label = parameter.getLabel();
    const auto shortTitle = VantorOrvanProcessor::shortTitleFor (parameter.getParameterID());

    os << "    [\n"
       << "        a lv2:InputPort , lv2:ControlPort ;\n"
       << "        lv2:index " << index << " ;\n"
       << "        lv2:symbol " << quoted (parameter.getParameterID()) << " ;\n"
       << "        lv2:name " << quoted (parameter.getName (1024)) << " ;\n";
    // shortTitleFor gives an empty string for parameters that have no short title, and those ports
    // carry no lv2:shortName.
    if (shortTitle.isNotEmpty())
        os << "        lv2:shortName " << quoted (shortTitle) << " ;\n";
    // The parameter's own conversion snaps to its step: the range's alone gave 120.00001 Hz
    // for a default of 120 Hz through the frequency knob's skew.
    os << "        lv2:default " << decimal (parameter.convertFrom0to1 (parameter.getDefaultValue())) << " ;\n"
       << "        lv2:minimum " << decimal (range.start) << " ;\n"
       << "        lv2:maximum " << decimal (range.end) << " ;\n";
    if (isSwitch)
        os << "        lv2:portProperty lv2:toggled ;\n";
    else
    {
        // The frequency knobs' skew puts their centres within 2 % of a logarithmic scale's.
        if (range.skew != 1.0f)
            os << "        lv2:portProperty pprop:logarithmic ;\n";
        // Only the "Hz" and "dB" labels map to LV2 units; a port with any other label is written
        // with no unit.
        if (label == "Hz")
            os << "        units:unit units:hz ;\n";
        else if (label == "dB")
            os << "        units:unit units:db ;\n";
    }
    os << "    ] ,\n";
}

// The stereo plug-in's audio ports form two stereo groups, the main input and output, with each
// port's channel named; hosts that take one stream per group (GStreamer) need them.
const std::string stereoInputGroup  = std::string (OrvanLv2::stereoUri) + "#in";
// Both group URIs are fragments of the stereo plug-in's URI. The stereo branch of description()
// writes their nodes once.
const std::string stereoOutputGroup = std::string (OrvanLv2::stereoUri) + "#out";

// The symbol and name are written without quoted(), so callers pass only literals free of quotes
// and backslashes. A group needs a channel designation with it. Passing last closes the plug-in's
// statement with " .".
void writeAudioPort (std::ostream& os, std::uint32_t index, bool input, const char* symbol, const char* name, bool last,
                     const std::string& group = {}, const char* channel = nullptr)
{
    os << "    [\n"
       << "        a lv2:AudioPort , " << (input ? "lv2:InputPort" : "lv2:OutputPort") << " ;\n"
       << "        lv2:index " << index << " ;\n"
       << "        lv2:symbol \"" << symbol << "\" ;\n"
       << "        lv2:name \"" << name << "\" ;\n";
    if (! group.empty())
        os << "        pg:group <" << group << "> ;\n"
           << "        lv2:designation " << channel << " ;\n";
    os << "    ]" << (last ? " .\n\n" : " ,\n");
}

std::string description (VantorOrvanProcessor& processor)
{
    std::ostringstream os;
    os << prefixes;

    // The version's second and third dot-separated parts become the minor and micro versions:
    // "1.4.2" gives 4 and 2. A missing part reads as an empty string and so gives 0.
    const juce::String version (JucePlugin_VersionString);
    const auto parts = juce::StringArray::fromTokens (version, ".", {});

    // The stereo plug-in is written first and the mono one second; both get the same control ports
    // at the same indices.
    for (const int channels : { 2, 1 })
    {
        const bool mono = channels == 1;
        os << "<" << (mono ? OrvanLv2::monoUri : OrvanLv2::stereoUri) << ">\n"
           << "    a lv2:Plugin , lv2:DynamicsPlugin , doap:Project ;\n"
           << "    doap:name " << quoted (processor.getName() + (mono ? " (mono)" : "")) << " ;\n"
           << "    doap:maintainer [ foaf:name \"Vantorix\" ; foaf:homepage <https://www.vantorix.com> ] ;\n"
           << "    lv2:minorVersion " << parts[1].getIntValue() << " ;\n"
           << "    lv2:microVersion " << parts[2].getIntValue() << " ;\n"
           << "    lv2:optionalFeature lv2:hardRTCapable , urid:map ;\n"
           << "    lv2:extensionData state:interface ;\n"
           << "    ui:ui <" << OrvanLv2::uiUri << "> ;\n";
        if (! mono)
            os << "    pg:mainInput <" << stereoInputGroup << "> ;\n"
               << "    pg:mainOutput <" << stereoOutputGroup << "> ;\n";
        os << "    lv2:port\n";

        const auto& parameters = processor.getParameters();
        for (std::uint32_t i = 0; i < OrvanLv2::numParameterPorts; ++i)
            writeControlPort (os, i, *dynamic_cast<juce::RangedAudioParameter*> (parameters[static_cast<int> (i)]));

        // The bypass port is not a processor parameter, so it is written by hand at enabledPort
        // with lv2:enabled. The instance reads it as processing when it is above 0.5.
        os << "    [\n"
           << "        a lv2:InputPort , lv2:ControlPort ;\n"
           << "        lv2:index " << OrvanLv2::enabledPort << " ;\n"
           << "        lv2:symbol \"enabled\" ;\n"
           << "        lv2:name \"Enabled\" ;\n"
           << "        lv2:designation lv2:enabled ;\n"
           << "        lv2:default 1.0 ;\n"
           << "        lv2:minimum 0.0 ;\n"
           << "        lv2:maximum 1.0 ;\n"
           << "        lv2:portProperty lv2:toggled , pprop:notOnGUI ;\n"
           << "    ] ,\n";

        // The indices come from the same helpers connectPort uses. In mono, the input is 15 and
        // the output 16; in stereo, the inputs are 15 and 16 and the outputs 17 and 18.
        if (mono)
        {
            writeAudioPort (os, OrvanLv2::audioInputPort (1, 0), true, "in", "Input", false);
            writeAudioPort (os, OrvanLv2::audioOutputPort (1, 0), false, "out", "Output", true);
        }
        else
        {
            writeAudioPort (os, OrvanLv2::audioInputPort (2, 0), true, "in_l", "Input L", false, stereoInputGroup, "pg:left");
            writeAudioPort (os, OrvanLv2::audioInputPort (2, 1), true, "in_r", "Input R", false, stereoInputGroup, "pg:right");
            writeAudioPort (os, OrvanLv2::audioOutputPort (2, 0), false, "out_l", "Output L", false, stereoOutputGroup, "pg:left");
            writeAudioPort (os, OrvanLv2::audioOutputPort (2, 1), false, "out_r", "Output R", true, stereoOutputGroup, "pg:right");
            // The group nodes follow the stereo plug-in's statement, which the last audio port
            // closed with " .".
            os << "<" << stereoInputGroup << ">\n"
               << "    a pg:StereoGroup , pg:InputGroup ;\n"
               << "    lv2:symbol \"in\" ;\n"
               << "    lv2:name \"Input\" .\n\n"
               << "<" << stereoOutputGroup << ">\n"
               << "    a pg:StereoGroup , pg:OutputGroup ;\n"
               << "    lv2:symbol \"out\" ;\n"
               << "    lv2:name \"Output\" .\n\n";
        }
    }

    // The window: X11, embedded in the host's own; it reaches the processor through instance
    // access and runs on the host's idle calls.
    os << "<" << OrvanLv2::uiUri << ">\n"
       << "    a ui:X11UI ;\n"
       << "    lv2:requiredFeature ui:idleInterface , ui:parent , <http://lv2plug.in/ns/ext/instance-access> ;\n"
       << "    lv2:optionalFeature ui:resize , ui:touch , urid:map , <http://lv2plug.in/ns/ext/options#options> ;\n"
       << "    lv2:extensionData ui:idleInterface , ui:resize .\n";
    return os.str();
}

bool writeFile (const juce::File& file, const std::string& text)
{
    // Written beside and renamed, so a bundle never holds half a description.
    const auto temporary = file.getSiblingFile (file.getFileName() + ".part");
    {
        // Binary mode writes the text byte for byte with no newline translation. A stream that
        // failed to open also fails the flush check below.
        std::ofstream out (temporary.getFullPathName().toStdString(), std::ios::binary | std::ios::trunc);
        out << text;
        if (! out.flush())
            return false;
    }
    // moveFileTo replaces any description already in the bundle. It returns false when the rename
    // fails.
    return temporary.moveFileTo (file);
}
} // namespace

int main (int argc, char** argv)
{
    // Exit status 2 means wrong usage; 1 means any failure after the arguments were accepted.
    if (argc != 2)
    {
        std::cerr << "usage: orvan_lv2_turtle BUNDLE_FOLDER\n";
        return 2;
    }
    // The initialiser is declared before the processor, so the framework is up while the processor
    // is built and is torn down only after the processor is destroyed.
    const juce::ScopedJuceInitialiser_GUI juce;
    VantorOrvanProcessor processor;
    // description() and presets() index the parameters by port number, so a count that differs
    // from the port layout stops here before any of them runs.
    if (processor.getParameters().size() != static_cast<int> (OrvanLv2::numParameterPorts))
    {
        std::cerr << "orvan_lv2_turtle: the processor has " << processor.getParameters().size()
                  << " parameters; the port layout has " << OrvanLv2::numParameterPorts << "\n";
        return 1;
    }

    // A relative folder is taken from the working directory, and an absolute one is used as it is.
    const juce::File bundle (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    // createDirectory also succeeds when the folder already exists, so running the program again
    // rewrites the bundle in place.
    if (! bundle.createDirectory())
    {
        std::cerr << "orvan_lv2_turtle: cannot create " << bundle.getFullPathName() << "\n";
        return 1;
    }
    // The presets are built before any file is written, so a parameter-order mismatch leaves the
    // bundle untouched.
    const auto presetsText = presets (processor);
    if (presetsText.empty())
    {
        std::cerr << "orvan_lv2_turtle: the presets' values are not in the processor's parameter order\n";
        return 1;
    }
    // The files are written in this order and writing stops at the first failure; files written
    // before it stay in place.
    if (! writeFile (bundle.getChildFile ("manifest.ttl"), manifest())
        || ! writeFile (bundle.getChildFile ("orvan.ttl"), description (processor))
        || ! writeFile (bundle.getChildFile ("presets.ttl"), presetsText))
    {
        std::cerr << "orvan_lv2_turtle: cannot write into " << bundle.getFullPathName() << "\n";
        return 1;
    }
    return 0;
}
