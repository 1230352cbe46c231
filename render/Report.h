#pragma once

#include "FileRenderer.h"

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

// The JSON report: the settings and block size used, and for each file what each section did,
// the peaks and the loudness before and after. Figures that do not exist (the peak of silence,
// the loudness of a file too short or quiet to measure) are null.
juce::var reportOf (const std::vector<RenderResult>&, const std::vector<std::pair<juce::String, float>>& settings, int blockSize);

bool writeReport (const std::filesystem::path&, const std::vector<RenderResult>&,
                  const std::vector<std::pair<juce::String, float>>& settings, int blockSize, std::string& error);
