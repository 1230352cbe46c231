#include "DynamicsSection.h"

#include <cmath>

namespace
{
constexpr double sibilanceEnvelopeReleaseMs = 8.0;
constexpr double sibilanceAttackMs = 0.25;
constexpr double sibilanceReleaseMs = 28.0;

constexpr double popsEnvelopeReleaseMs = 40.0;
constexpr double popsAttackMs = 0.6;
constexpr double popsReleaseMs = 90.0;

// The two stages of the pops detector's fourth-order Butterworth low-pass (Q values
// rounded to four decimals).
constexpr double popsDetectorQA = 0.5412;
constexpr double popsDetectorQB = 1.3066;
} // namespace

float DynamicsSection::timeConstantFactor (double milliseconds, double rate) noexcept
{
    return static_cast<float> (std::exp (-1.0 / (milliseconds * 0.001 * rate)));
}

void DynamicsSection::prepare (double newSampleRate, bool kindIsPops) noexcept
{
    isPops = kindIsPops;
    sampleRate = newSampleRate;
    currentFrequencyHz = frequencyHz; // preparation never glides

    envelopeRelease = timeConstantFactor (isPops ? popsEnvelopeReleaseMs : sibilanceEnvelopeReleaseMs, sampleRate);
    reductionAttack = timeConstantFactor (isPops ? popsAttackMs : sibilanceAttackMs, sampleRate);
    reductionRelease = timeConstantFactor (isPops ? popsReleaseMs : sibilanceReleaseMs, sampleRate);

    detectorA.reset();
    detectorB.reset();
    shelf.reset();
    shelf.setLowShelf (sampleRate, static_cast<double> (currentFrequencyHz), 0.0);
    shelfFrequencyHz = currentFrequencyHz;
    shelfGainDb = 0.0f;
    shelfCounter = 0;

    levelDb = -120.0f;
    envelope = 0.0f;
    reductionDb = 0.0f;
    gain = 1.0f;

    updateFilters();
}

void DynamicsSection::updateFilters() noexcept
{
    const auto frequency = static_cast<double> (currentFrequencyHz);
    if (isPops)
    {
        detectorA.setLowPass (sampleRate, frequency, popsDetectorQA);
        detectorB.setLowPass (sampleRate, frequency, popsDetectorQB);
    }
    else
    {
        detectorA.setBandPass (sampleRate, frequency);
    }
}

bool DynamicsSection::recoverIfNonFinite() noexcept
{
    if (detectorA.isFinite() && detectorB.isFinite() && shelf.isFinite()
        && std::isfinite (envelope) && std::isfinite (levelDb)
        && std::isfinite (reductionDb) && std::isfinite (gain))
        return false;

    // The detector coefficients depend only on the rate and the frequency and stay valid;
    // the shelf may have been designed from a broken reduction, so it goes back to 0 dB.
    detectorA.reset();
    detectorB.reset();
    shelf.reset();
    shelf.setLowShelf (sampleRate, static_cast<double> (currentFrequencyHz), 0.0);
    shelfFrequencyHz = currentFrequencyHz;
    shelfGainDb = 0.0f;

    levelDb = -120.0f;
    envelope = 0.0f;
    reductionDb = 0.0f;
    gain = 1.0f;
    return true;
}
