/*
 * Connects the command line to the processor's parameters. describeParameters takes a snapshot of
 * each ranged parameter as a ParameterInfo. parameterHelp prints that table, and parseSetting
 * checks text against it. applySettings and plainValueOf then find each parameter again by ID on a
 * given processor to write or read it. Values travel in plain units and are converted to and from
 * the normalised 0 to 1 form only at the parameter itself; parameters that are not ranged are
 * skipped throughout.
 */
#include "ParameterTable.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <iomanip>
#include <sstream>

namespace
{
// A linear search by exact ID. It returns nullptr when no ranged parameter matches, which
// applySettings skips silently and plainValueOf turns into 0.
juce::RangedAudioParameter* findParameter (const juce::AudioProcessor& processor, const juce::String& id)
{
    for (auto* p : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            if (ranged->getParameterID() == id)
                return ranged;
    return nullptr;
}

std::string validIds (const std::vector<ParameterInfo>& table)
{
    std::string list;
    for (const auto& p : table)
        list += (list.empty() ? "" : ", ") + p.id.toStdString();
    return list;
}

std::string rangeText (const ParameterInfo& p)
{
    if (p.isSwitch)
        return "0 (off) or 1 (on)";
    // For example "-60 to 0 dB"; switches have no unit, so they get words instead.
    return formatPlain (p.start) + " to " + formatPlain (p.end) + " " + p.unit.toStdString();
}

std::string lowerCase (std::string s)
{
    for (auto& c : s)
        c = static_cast<char> (std::tolower (static_cast<unsigned char> (c)));
    return s;
}
} // namespace

std::string formatPlain (float value)
{
    std::ostringstream out;
    // Prints two fixed decimals, then trims. For example, 2.50 becomes "2.5" and 3.00 becomes "3",
    // while -0.001 prints as "-0.00", trims to "-0" and is returned as "0".
    out << std::fixed << std::setprecision (2) << value;
    auto text = out.str();
    while (! text.empty() && text.back() == '0')
        text.pop_back();
    if (! text.empty() && text.back() == '.')
        text.pop_back();
    return text == "-0" ? "0" : text;
}

std::vector<ParameterInfo> describeParameters (const juce::AudioProcessor& processor)
{
    std::vector<ParameterInfo> table;
    for (auto* p : processor.getParameters())
    {
        auto* ranged = dynamic_cast<const juce::RangedAudioParameter*> (p);
        if (ranged == nullptr)
            continue;

        const auto& range = ranged->getNormalisableRange();
        ParameterInfo info;
        info.id = ranged->getParameterID();
        info.name = ranged->getName (64);
        // Every AudioParameterBool is a switch, and its label is dropped so the help shows no unit
        // for it.
        info.isSwitch = dynamic_cast<const juce::AudioParameterBool*> (ranged) != nullptr;
        info.unit = info.isSwitch ? juce::String() : ranged->getLabel();
        info.start = range.start;
        info.end = range.end;
        // getDefaultValue is normalised, so it is converted to the plain value the help prints.
        info.defaultValue = ranged->convertFrom0to1 (ranged->getDefaultValue());
        table.push_back (info);
    }
    return table;
}

std::string parameterHelp (const std::vector<ParameterInfo>& table)
{
    std::ostringstream out;
    out << "Parameters (--set ID=VALUE, plain values in the parameter's own units):\n";
    // The columns have fixed widths; a longer ID, range or default pushes the rest of its row to
    // the right.
    out << "  " << std::left << std::setw (12) << "ID" << std::setw (22) << "range" << std::setw (10) << "default"
        << "name\n";
    for (const auto& p : table)
    {
        auto defaultText = formatPlain (p.defaultValue);
        if (p.unit.isNotEmpty())
            defaultText.append (" ").append (p.unit.toStdString());
        out << "  " << std::left << std::setw (12) << p.id.toStdString() << std::setw (22) << rangeText (p)
            << std::setw (10) << defaultText << p.name.toStdString() << "\n";
    }
    return out.str();
}

std::optional<ParameterSetting> parseSetting (const std::string& text, const std::vector<ParameterInfo>& table,
                                              std::string& error)
{
    const auto equals = text.find ('=');
    // Rejects text without '=', an empty ID such as "=3" and an empty value such as "essThresh=".
    // Everything after the first '=' is the value.
    if (equals == std::string::npos || equals == 0 || equals + 1 == text.size())
    {
        error = "--set wants ID=VALUE, got '" + text + "'";
        return std::nullopt;
    }

    const auto id = text.substr (0, equals);
    const auto valueText = text.substr (equals + 1);

    const ParameterInfo* info = nullptr;
    for (const auto& p : table)
        if (p.id.toStdString() == id)
            info = &p;

    if (info == nullptr)
    {
        error = "unknown parameter '" + id + "'; the parameters are: " + validIds (table);
        return std::nullopt;
    }

    if (info->isSwitch)
    {
        // Switch words are matched case-insensitively, so "On" and "TRUE" are accepted.
        const auto word = lowerCase (valueText);
        if (word == "1" || word == "on" || word == "true")
            return ParameterSetting { info->id, 1.0f };
        if (word == "0" || word == "off" || word == "false")
            return ParameterSetting { info->id, 0.0f };
        error = id + " is a switch: give 0 (off) or 1 (on), not '" + valueText + "'";
        return std::nullopt;
    }

    errno = 0;
    char* end = nullptr;
    const double value = std::strtod (valueText.c_str(), &end);
    // The whole value must be a number, so "3dB" is rejected. Overflow sets ERANGE, and "inf" or
    // "nan" parse but are refused as not finite.
    if (end == valueText.c_str() || *end != '\0' || errno == ERANGE || ! std::isfinite (value))
    {
        error = id + "=" + valueText + " is not a number";
        return std::nullopt;
    }

    // Both bounds are inclusive and come from the table, not from the processor.
    if (value < static_cast<double> (info->start) || value > static_cast<double> (info->end))
    {
        error = id + "=" + valueText + " is outside its range, " + rangeText (*info);
        return std::nullopt;
    }

    return ParameterSetting { info->id, static_cast<float> (value) };
}

void applySettings (juce::AudioProcessor& processor, const std::vector<ParameterSetting>& settings)
{
    for (const auto& s : settings)
        if (auto* p = findParameter (processor, s.id))
            p->setValueNotifyingHost (p->convertTo0to1 (s.value));
}

float plainValueOf (const juce::AudioProcessor& processor, const juce::String& id)
{
    if (auto* p = findParameter (processor, id))
        return p->convertFrom0to1 (p->getValue());
    return 0.0f;
}
