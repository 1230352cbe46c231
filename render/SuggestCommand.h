#pragma once

#include "ParameterTable.h"
#include "Suggestion.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// orvan-render --suggest: the recordings read whole (and never written), the suggestion made from
// them, and what it prints.

// The two sections' settings as the processor holds them now.
CurrentSettings currentSettingsOf (const juce::AudioProcessor&);

// Reads every file and suggests settings for the voice in them, starting from `now`. Nothing when
// a file cannot be read or the plug-in could not take it, with error naming the file and why.
std::optional<Suggestion> suggestFromFiles (const std::vector<std::filesystem::path>&, const CurrentSettings& now,
                                            std::string& error);

// The suggested values as settings for the processor.
std::vector<ParameterSetting> settingsOf (const Suggestion&);

// What was heard, each suggested setting as a --set option with its reason, a note for each of
// the user's own --set options that replaces a suggested one, and every setting together on one
// line ready to paste.
std::string describeSuggestion (const Suggestion&, const std::vector<ParameterSetting>& ownSettings);
