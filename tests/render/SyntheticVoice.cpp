/*
 * Builds synthetic test voices with known vowel, sibilant and plosive stretches, and measures what
 * processing did to them. makeVoice lays syllables end to end into a mono buffer, drawing from one
 * seeded generator, and records each stretch as a Span. It then writes interleaved channels, the
 * first at full level and the others at 0.85. The measuring functions share forEachSpectrum, which
 * runs a windowed FFT over pieces of each span. bandEnergy sums one band, spectralPeakHz finds the
 * loudest third of an octave, and measureChange compares input with output, while
 * labelByZeroCrossings recovers stretches from the sound alone in 10 ms hops.
 */
#include "SyntheticVoice.h"

#include <Biquad.h>

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <random>

namespace rendertest
{
namespace
{
constexpr double pi = 3.14159265358979323846;

// Converts decibels to linear amplitude: 0 dB gives 1 and -6 dB gives about 0.501.
double fromDb (double db)
{
    return std::pow (10.0, db / 20.0);
}

// A raised-cosine fade over `fade` frames at both ends of `length`.
double envelope (std::int64_t i, std::int64_t length, std::int64_t fade)
{
    // Rising half cosine: 0 at i = 0 and 0.5 at i = fade/2, nearing 1 at fade. If length < 2·fade,
    // this branch wins for the early frames.
    if (i < fade)
        return 0.5 - 0.5 * std::cos (pi * static_cast<double> (i) / static_cast<double> (fade));
    // Falling end: length − i runs from fade down to 1, so the last frame is small but not zero.
    if (i >= length - fade)
        return 0.5 - 0.5 * std::cos (pi * static_cast<double> (length - i) / static_cast<double> (fade));
    return 1.0;
}

// The response of a formant (a two-pole resonance with the given bandwidth) at f.
double formantGain (double f, double centre, double bandwidth)
{
    // x is the detuning relative to the bandwidth, and the gain is 1 at f = centre. Example:
    // centre 730, bandwidth 90 and f = 820 give x ≈ 139500 / 73800 ≈ 1.89, so the gain is about
    // 0.47.
    const double x = (f * f - centre * centre) / (f * bandwidth);
    return 1.0 / std::sqrt (1.0 + x * x);
}

// Three formant centres in hertz, weighted 1, 0.5 and 0.25 in makeVoice.
struct Vowel
{
    double f1, f2, f3;
};

// The recursive radix-2 transform; n a power of two.
void transform (std::vector<std::complex<double>>& a)
{
    const size_t n = a.size();
    if (n == 1)
        return;
    // Splits the input into even- and odd-indexed halves and transforms each, so the size must be
    // a power of two down to 1. Each level allocates two half-size vectors.
    std::vector<std::complex<double>> even (n / 2), odd (n / 2);
    for (size_t i = 0; i < n / 2; ++i)
    {
        even[i] = a[2 * i];
        odd[i] = a[2 * i + 1];
    }
    transform (even);
    transform (odd);
    for (size_t k = 0; k < n / 2; ++k)
    {
        // Butterfly: a[k] and a[k + n/2] take the same twiddled odd term with opposite signs.
        const auto t = std::polar (1.0, -2.0 * pi * static_cast<double> (k) / static_cast<double> (n)) * odd[k];
        a[k] = even[k] + t;
        a[k + n / 2] = even[k] - t;
    }
}

// Averages the interleaved channels of one frame; frame must be below s.frames().
double mixed (const Sound& s, std::int64_t frame)
{
    double sum = 0.0;
    for (int c = 0; c < s.channels; ++c)
        sum += static_cast<double> (s.samples[static_cast<size_t> (frame * s.channels + c)]);
    return sum / s.channels;
}

// Power spectra of Hann-windowed pieces of 2048 frames (at 48 kHz; in proportion at other rates)
// centred a quarter of a piece apart along each stretch, each seeing only its stretch's samples;
// fn (spectrum, binHz) is called for each.
template <typename Fn>
void forEachSpectrum (const Sound& s, const std::vector<Span>& spans, Fn&& fn)
{
    // Piece length is the smallest power of two from 256 up that is at least 40 ms. 48 kHz gives
    // 2048 (≥ 1920, bins of 23.4375 Hz), 44.1 kHz also 2048, and 16 kHz gives 1024.
    size_t n = 256;
    while (static_cast<double> (n) < 0.04 * s.sampleRate)
        n *= 2;
    const double binHz = static_cast<double> (s.sampleRate) / static_cast<double> (n);
    std::vector<std::complex<double>> a (n);
    std::vector<double> power (n / 2 + 1);
    // Pieces are centred every n/4 frames (512 for 2048) from span.start, so half of the first
    // piece lies before the span and is zeroed.
    const auto half = static_cast<std::int64_t> (n / 2);
    for (const auto& span : spans)
        for (auto centre = span.start; centre < span.end; centre += half / 2)
        {
            for (size_t i = 0; i < n; ++i)
            {
                const auto at = centre - half + static_cast<std::int64_t> (i);
                // Hann window offset by half a sample, so no weight is exactly zero.
                const double w = 0.5 - 0.5 * std::cos (2.0 * pi * (static_cast<double> (i) + 0.5) / static_cast<double> (n));
                // Samples outside the span or past the end count as zero, so neighbouring
                // stretches cannot leak into this span's spectra.
                a[i] = at >= span.start && at < span.end && at < s.frames() ? w * mixed (s, at) : 0.0;
            }
            transform (a);
            // Only bins 0 to n/2 are kept, since for real input the rest mirror them. power is
            // reused on every call, so fn must copy anything it keeps.
            for (size_t k = 0; k <= n / 2; ++k)
                power[k] = std::norm (a[k]);
            fn (power, binHz);
        }
}
} // namespace

SyntheticVoice makeVoice (const VoiceRecipe& r)
{
    SyntheticVoice v;
    v.sound.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    v.sound.sampleRate = r.sampleRate;
    v.sound.channels = r.channels;
    const auto rate = static_cast<double> (r.sampleRate);
    // Truncated frame count: 6 s at 48 kHz gives 288000.
    const auto total = static_cast<std::int64_t> (r.seconds * rate);
    std::vector<double> mono (static_cast<size_t> (total), 0.0);

    // Every random value comes from this engine in a fixed order of draws. So the same recipe
    // gives the same samples and spans, and adding or reordering a draw shifts every later
    // syllable.
    std::mt19937 random (r.seed);
    std::uniform_real_distribution<double> uniform (0.0, 1.0);
    std::normal_distribution<double> noise (0.0, 1.0);
    auto frames = [&] (double seconds) { return static_cast<std::int64_t> (seconds * rate); };

    const Vowel vowels[] = { { 730, 1090, 2440 }, { 270, 2290, 3010 }, { 300, 870, 2240 }, { 530, 1840, 2480 }, { 570, 840, 2410 } };

    // The sibilants' noise, band-passed twice around the centre: Q 1.4 in cascade.
    Biquad first, second;
    // With sibilance off, the filters are never configured or run, because the sibilant branch
    // tests the same condition.
    if (r.sibilanceCentreHz > 0.0)
    {
        first.setBandPass (rate, r.sibilanceCentreHz);
        second.setBandPass (rate, r.sibilanceCentreHz);
    }

    // Syllables start 150 ms in and stop being started once less than 0.6 s remains. The longest
    // syllable spans about 0.6 s: 0.14 s of plosive and gap, up to 0.28 s of vowel, and up to 0.18
    // s of gap and hiss.
    std::int64_t at = frames (0.15);
    int syllable = 0;
    while (at < total - frames (0.6))
    {
        // A plosive before every third syllable: a 100 ms thump below 100 Hz, then 40 ms to the vowel.
        if (r.plosives && syllable % 3 == 0)
        {
            const auto length = frames (0.1);
            // Thump at 55–75 Hz and −10 to −14 dB, decaying with a 30 ms time constant, with 2 ms
            // fades at both ends.
            const double f = 55.0 + 20.0 * uniform (random);
            const double peak = fromDb (-10.0 - 4.0 * uniform (random));
            for (std::int64_t i = 0; i < length; ++i)
            {
                const double t = static_cast<double> (i) / rate;
                mono[static_cast<size_t> (at + i)] += peak * std::exp (-t / 0.03) * std::sin (2.0 * pi * f * t)
                                                      * envelope (i, length, frames (0.002));
            }
            // The plosive span covers only the thump, not the 40 ms gap after it.
            v.plosives.push_back ({ at, at + length });
            at += length + frames (0.04);
        }

        // The vowel: harmonics of a gliding pitch, falling 9 dB an octave, through three formants.
        const auto& vowel = vowels[syllable % 5];
        // The vowel lasts 180–280 ms and peaks at −12 to −16 dB. Its pitch starts 5–10 % above
        // pitchHz and falls linearly by 12 % across the vowel.
        const auto length = frames (0.18 + 0.1 * uniform (random));
        const double level = fromDb (-12.0 - 4.0 * uniform (random));
        const double startPitch = r.pitchHz * (1.05 + 0.05 * uniform (random));
        std::vector<double> phases (64, 0.0);
        std::vector<double> part (static_cast<size_t> (length), 0.0);
        double peak = 0.0;
        for (std::int64_t i = 0; i < length; ++i)
        {
            const double pitch = startPitch * (1.0 - 0.12 * static_cast<double> (i) / static_cast<double> (length));
            double x = 0.0;
            // Harmonics 1 to 63, stopping below 5 kHz; a 132 Hz pitch allows up to 37 of them.
            // phases[0] is unused.
            for (size_t k = 1; k < phases.size() && static_cast<double> (k) * pitch < 5000.0; ++k)
            {
                const double f = static_cast<double> (k) * pitch;
                // Each harmonic keeps its own running phase, so the glide stays continuous.
                phases[k] += 2.0 * pi * f / rate;
                const double gain = formantGain (f, vowel.f1, 90.0) + 0.5 * formantGain (f, vowel.f2, 120.0)
                                    + 0.25 * formantGain (f, vowel.f3, 180.0);
                // An amplitude of 1/k^1.5 falls 1.5 × 6.02 ≈ 9 dB per octave.
                x += gain / std::pow (static_cast<double> (k), 1.5) * std::sin (phases[k]);
            }
            // The peak is taken after the 20 ms fade, so the scaling below puts the vowel's
            // loudest sample exactly at level.
            part[static_cast<size_t> (i)] = x * envelope (i, length, frames (0.02));
            peak = std::max (peak, std::abs (part[static_cast<size_t> (i)]));
        }
        for (std::int64_t i = 0; i < length; ++i)
            mono[static_cast<size_t> (at + i)] += level / peak * part[static_cast<size_t> (i)];
        v.vowels.push_back ({ at, at + length });
        at += length;

        // A sibilant after every other vowel, some of them harsh.
        if (r.sibilanceCentreHz > 0.0 && syllable % 2 == 0)
        {
            // A 10 ms gap, then 100–170 ms of noise at −20 to −12 dB before the 1.4 factor. The
            // two filters are never reset, so their state carries from one hiss to the next.
            at += frames (0.01);
            const auto hiss = frames (0.1 + 0.07 * uniform (random));
            const double loud = fromDb (-20.0 + 8.0 * uniform (random));
            for (std::int64_t i = 0; i < hiss; ++i)
            {
                const float band = second.process (first.process (static_cast<float> (noise (random)), 0), 0);
                mono[static_cast<size_t> (at + i)] += 1.4 * loud * static_cast<double> (band) * envelope (i, hiss, frames (0.03));
            }
            v.sibilants.push_back ({ at, at + hiss });
            at += hiss;
        }
        // A pause of 60–140 ms before the next syllable.
        at += frames (0.06 + 0.08 * uniform (random));
        ++syllable;
    }

    // Interleaved output: channel 0 is the mono signal and every other channel is 0.85 of it.
    v.sound.samples.resize (static_cast<size_t> (total * r.channels));
    for (std::int64_t i = 0; i < total; ++i)
        for (int c = 0; c < r.channels; ++c)
            v.sound.samples[static_cast<size_t> (i * r.channels + c)] = static_cast<float> (c == 0 ? mono[static_cast<size_t> (i)]
                                                                                                   : 0.85 * mono[static_cast<size_t> (i)]);
    return v;
}

// Sums sines at k·pitchHz up to 3 kHz with amplitude 1/k, normalises by the largest absolute
// sample, then scales to peakDbfs. channels is not set here.
Sound makeSteadySawtooth (double pitchHz, double peakDbfs, double seconds, int sampleRate)
{
    Sound s;
    s.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    s.sampleRate = sampleRate;
    const auto frames = static_cast<size_t> (seconds * sampleRate);
    std::vector<double> x (frames, 0.0);
    double peak = 0.0;
    for (size_t i = 0; i < frames; ++i)
    {
        for (int k = 1; k * pitchHz <= 3000.0; ++k)
            x[i] += std::sin (2.0 * pi * k * pitchHz * static_cast<double> (i) / sampleRate) / k;
        peak = std::max (peak, std::abs (x[i]));
    }
    s.samples.resize (frames);
    for (size_t i = 0; i < frames; ++i)
        s.samples[i] = static_cast<float> (x[i] / peak * fromDb (peakDbfs));
    return s;
}

// Sums power from bin ceil(lowHz/binHz) up to highHz inclusive over every piece of every span. At
// 48 kHz, 4–10 kHz covers bins 171 to 426.
double bandEnergy (const Sound& s, const std::vector<Span>& spans, double lowHz, double highHz)
{
    double sum = 0.0;
    forEachSpectrum (s, spans, [&] (const std::vector<double>& power, double binHz)
    {
        for (size_t k = static_cast<size_t> (std::ceil (lowHz / binHz)); k < power.size() && static_cast<double> (k) * binHz <= highHz; ++k)
            sum += power[k];
    });
    return sum;
}

VoiceChange measureChange (const Sound& input, const Sound& output, const std::vector<Span>& sibilants,
                           const std::vector<Span>& vowels, double lowHz, double highHz)
{
    VoiceChange change;
    // Input over output band energy in dB, positive when the output lost energy; halving the
    // energy gives about 3.01 dB.
    change.sibilantLossDb = 10.0 * std::log10 (bandEnergy (input, sibilants, lowHz, highHz) / bandEnergy (output, sibilants, lowHz, highHz));
    double before = 0.0, after = 0.0;
    // The vowel change uses raw interleaved samples of every channel over each span, with no
    // window. Both sounds must share the layout and cover the spans, and a positive result means
    // the output got louder.
    for (const auto& span : vowels)
        for (auto i = static_cast<size_t> (span.start * input.channels); i < static_cast<size_t> (span.end * input.channels); ++i)
        {
            const auto x = static_cast<double> (input.samples[i]), y = static_cast<double> (output.samples[i]);
            before += x * x;
            after += y * y;
        }
    change.vowelChangeDb = 10.0 * std::log10 (after / before);
    return change;
}

Labels labelByZeroCrossings (const Sound& s)
{
    // Hops of sampleRate/100 frames (480 at 48 kHz); trailing frames short of a full hop are not
    // labelled.
    const auto hop = static_cast<std::int64_t> (s.sampleRate / 100);
    const auto count = s.frames() / hop;
    std::vector<double> levels (static_cast<size_t> (count)), crossings (static_cast<size_t> (count));
    double loudest = -200.0;
    for (std::int64_t h = 0; h < count; ++h)
    {
        double energy = 0.0;
        int crossed = 0;
        for (auto i = h * hop; i < (h + 1) * hop; ++i)
        {
            const double x = mixed (s, i);
            energy += x * x;
            // Counts sign changes only within the hop, skipping the pair across its start. At 480
            // frames a rate above 0.15 means more than 72 crossings.
            if (i > h * hop && (x >= 0.0) != (mixed (s, i - 1) >= 0.0))
                ++crossed;
        }
        // Mean power in dB; the 1e-12 floor makes silence read −120 dB instead of minus infinity.
        levels[static_cast<size_t> (h)] = 10.0 * std::log10 (energy / static_cast<double> (hop) + 1.0e-12);
        crossings[static_cast<size_t> (h)] = static_cast<double> (crossed) / static_cast<double> (hop);
        loudest = std::max (loudest, levels[static_cast<size_t> (h)]);
    }

    std::vector<char> kind (static_cast<size_t> (count), '.');
    // Thresholds are relative to the loudest hop, so the labels don't depend on overall gain. The
    // sibilant test comes first, and crossing rates from 0.12 to 0.15 give neither label.
    for (size_t h = 0; h < kind.size(); ++h)
        if (levels[h] >= loudest - 30.0 && crossings[h] > 0.15)
            kind[h] = 's';
        else if (levels[h] >= loudest - 25.0 && crossings[h] < 0.12)
            kind[h] = 'v';

    Labels labels;
    for (size_t h = 0; h < kind.size(); ++h)
    {
        bool nearSibilant = false;
        // Checks hops h−3 to h+3, so a voiced hop within 30 ms of a sibilant hop is dropped.
        for (size_t o = h > 3 ? h - 3 : 0; o < std::min (kind.size(), h + 4); ++o)
            nearSibilant = nearSibilant || kind[o] == 's';
        const Span span { static_cast<std::int64_t> (h) * hop, static_cast<std::int64_t> (h + 1) * hop };
        auto& list = kind[h] == 's' ? labels.sibilants : labels.vowels;
        if (kind[h] == 's' || (kind[h] == 'v' && ! nearSibilant))
        {
            // A hop that touches the last span of its kind extends it, while any skipped hop
            // starts a new span.
            if (! list.empty() && list.back().end == span.start)
                list.back().end = span.end;
            else
                list.push_back (span);
        }
    }
    return labels;
}

double spectralPeakHz (const Sound& s, const std::vector<Span>& sibilants)
{
    // Power is summed across all pieces. If there are none, sum stays empty and 0 is returned.
    std::vector<double> sum;
    double binHz = 0.0;
    forEachSpectrum (s, sibilants, [&] (const std::vector<double>& power, double hz)
    {
        sum.resize (power.size(), 0.0);
        binHz = hz;
        for (size_t k = 0; k < power.size(); ++k)
            sum[k] += power[k];
    });
    double best = 0.0, bestHz = 0.0;
    // Centres step by 1/48 octave from 2 to 12 kHz. Each band spans ±1/6 octave and is averaged
    // per bin, so wider high bands are not favoured. On a tie the lower centre is kept.
    for (double centre = 2000.0; centre <= 12000.0; centre *= std::exp2 (1.0 / 48.0))
    {
        double band = 0.0;
        int bins = 0;
        for (auto k = static_cast<size_t> (std::ceil (centre * std::exp2 (-1.0 / 6.0) / binHz));
             k < sum.size() && static_cast<double> (k) * binHz <= centre * std::exp2 (1.0 / 6.0); ++k, ++bins)
            band += sum[k];
        if (bins > 0 && band / bins > best)
        {
            best = band / bins;
            bestHz = centre;
        }
    }
    return bestHz;
}
} // namespace rendertest
