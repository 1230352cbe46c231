#include "DynamicsSection.h"
#include "ChunkMath.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <limits>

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

    clearState();
    shelfCounter = 0;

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

void DynamicsSection::advanceGlide() noexcept
{
    if (++glideCounter < glideInterval)
        return;

    glideCounter = 0;
    if (currentFrequencyHz == frequencyHz)
        return;

    currentFrequencyHz += 0.2f * (frequencyHz - currentFrequencyHz);
    if (5e-4f * frequencyHz > std::abs (frequencyHz - currentFrequencyHz))
        currentFrequencyHz = frequencyHz;

    updateFilters();
}

DynamicsSection::Frame DynamicsSection::processSample (float x0, float x1, bool hasSecondChannel) noexcept
{
    // Band.
    float band0 = 0.0f;
    float band1 = 0.0f;
    if (isPops)
    {
        band0 = detectorB.process (detectorA.process (x0, 0), 0);
        if (hasSecondChannel)
            band1 = detectorB.process (detectorA.process (x1, 1), 1);
    }
    else
    {
        band0 = detectorA.process (x0, 0);
        if (hasSecondChannel)
            band1 = detectorA.process (x1, 1);
    }

    // One peak envelope for both channels, so they are always turned down together.
    envelope = std::max (envelope * envelopeRelease, std::max (std::abs (band0), std::abs (band1)));
    levelDb = 20.0f * std::log10 (std::max (1e-6f, envelope));

    // Hold the band at the threshold until the amount is used up: no knee, no ratio.
    float target = 0.0f;
    if (on)
    {
        const float over = levelDb - thresholdDb;
        target = over > amountDb ? amountDb : (over < 0.0f ? 0.0f : over);
    }

    const float k = target > reductionDb ? reductionAttack : reductionRelease;
    reductionDb = (1.0f - k) * target + k * reductionDb;
    if (reductionDb < 0.001f && target == 0.0f)
        reductionDb = 0.0f; // so the gain returns to exactly 1

    // pow (10, -0) is exactly 1: skipping it while nothing is reduced changes nothing.
    gain = reductionDb == 0.0f ? 1.0f : std::pow (10.0f, -reductionDb / 20.0f);

    Frame out;
    if (isPops)
    {
        // The shelf runs in both modes so its state stays current for a switch to BAND.
        // Its redesign is timed by a running frame count, not by the frame's place in
        // the current call, so the output does not depend on how the host cuts blocks.
        if (shelfCounter == 0)
            designShelf (currentFrequencyHz, wide ? 0.0f : -reductionDb);
        if (++shelfCounter == shelfInterval)
            shelfCounter = 0;

        const float shelved0 = shelf.process (x0, 0);
        out.y0 = wide ? gain * x0 : shelved0;
        if (hasSecondChannel)
        {
            const float shelved1 = shelf.process (x1, 1);
            out.y1 = wide ? gain * x1 : shelved1;
        }
    }
    else
    {
        out.y0 = wide ? gain * x0 : x0 - (1.0f - gain) * band0;
        if (hasSecondChannel)
            out.y1 = wide ? gain * x1 : x1 - (1.0f - gain) * band1;
    }
    return out;
}

bool DynamicsSection::isFinite() const noexcept
{
    // The sibilance section filters with its first detector only; its second and its shelf keep the
    // finite design and zero state they were cleared to.
    return detectorA.isFinite() && (! isPops || (detectorB.isFinite() && shelf.isFinite())) && std::isfinite (envelope)
        && std::isfinite (levelDb) && std::isfinite (reductionDb) && std::isfinite (gain);
}

bool DynamicsSection::recoverIfNonFinite() noexcept
{
    if (isFinite())
        return false;

    // The detector coefficients depend only on the rate and the frequency and stay valid;
    // the shelf may have been designed from a broken reduction, so it goes back to 0 dB.
    clearState();
    return true;
}

void DynamicsSection::designShelf (float frequency, float gainDb) noexcept
{
    if (frequency == shelfFrequencyHz && gainDb == shelfGainDb)
        return;
    if (frequency != shelfFrequencyHz)
        shelfAngle = Biquad::angleFor (sampleRate, static_cast<double> (frequency));
    shelf.setLowShelfAmplitude (shelfAngle, std::pow (10.0, static_cast<double> (gainDb) / 40.0));
    shelfFrequencyHz = frequency;
    shelfGainDb = gainDb;
}

void DynamicsSection::processChunk (const float* in0, const float* in1, float* out0, float* out1,
                                    int numFrames) noexcept
{
    assert (numFrames <= maxChunk);
    if (numFrames <= 0)
        return;

    Work work;
    detect (work, in0, in1, numFrames);
    findTargets (work, numFrames);
    smooth (work, numFrames);
    finish (work, in0, in1, out0, out1, numFrames);
}

namespace
{
// The envelope a detector's run hands each frame's peak to. It lives in a local while the run
// goes: as a member it would be stored and loaded again at every frame (the outputs written in
// between might have been it), and that round trip through memory would set the loop's pace.
struct EnvelopeRun
{
    float envelope;
    float release;
    float* out;

    void operator() (float peak) noexcept
    {
        envelope = std::max (envelope * release, peak);
        *out++ = envelope;
    }
};
} // namespace

DynamicsSection::GlideRun DynamicsSection::startGlideRun (Work& work, int start, int numFrames, bool throughSteps) noexcept
{
    advanceGlide();
    // The filters take the frames in pairs counted from the glide step, which falls every 32
    // frames, so a new design never arrives inside a pair.
    const int phase = glideCounter & 1;
    // Up to the frame before the next step, advanceGlide() would only count; so would it at the
    // steps themselves once the frequency has arrived, and the run may then go on through them
    // (32 is even, so the pairs go on as they were).
    assert (! throughSteps || currentFrequencyHz == frequencyHz);
    const int end = throughSteps ? numFrames : std::min (numFrames, start + glideInterval - glideCounter);
    glideCounter = (glideCounter + end - start - 1) % glideInterval;
    if (isPops)
        std::fill (work.frequency + start, work.frequency + end, currentFrequencyHz);
    return { end, phase };
}

void DynamicsSection::detect (Work& work, const float* in0, const float* in1, int numFrames) noexcept
{
    // Glide, then the band of each frame and the peak envelope that follows both channels. The
    // detector keeps its design between two glide steps, so it filters each such run of frames
    // in one go (the pops detector's two stages in the same loop), the envelope following in
    // that loop too so that the recursions run side by side.
    const bool stereo = in1 != nullptr;
    // A section whose frequency has arrived stays there for the chunk.
    const bool steady = currentFrequencyHz == frequencyHz;
    for (int start = 0; start < numFrames;)
    {
        const auto [end, phase] = startGlideRun (work, start, numFrames, steady);
        const int n = end - start;
        float* const b0 = work.band0 + start;
        float* const b1 = stereo ? work.band1 + start : nullptr;
        EnvelopeRun follow { envelope, envelopeRelease, work.level + start };
        if (isPops)
            detectorA.processPairedCascadeFollowing (detectorB, in0 + start, stereo ? in1 + start : nullptr, b0, b1, n, phase, follow);
        else
            detectorA.processPairsFollowing (in0 + start, stereo ? in1 + start : nullptr, b0, b1, n, phase, follow);
        envelope = follow.envelope;
        start = end;
    }
}

void DynamicsSection::detectSideBySide (DynamicsSection& sibilance, Work& sibilanceWork, const float* sibilanceIn,
                                        DynamicsSection& pops, Work& popsWork, const float* popsIn, int numFrames) noexcept
{
    assert (! sibilance.isPops && pops.isPops);
    if (sibilance.glideCounter != pops.glideCounter)
    {
        // Their glide steps fall on different frames, so their runs differ: one after the other.
        sibilance.detect (sibilanceWork, sibilanceIn, nullptr, numFrames);
        pops.detect (popsWork, popsIn, nullptr, numFrames);
        return;
    }

    // The glide steps fall on the same frames, so both sections' runs are the same frames: each
    // run filters and follows both in one loop, the two sections' recursions side by side. Each
    // section does exactly what detect() does, so the results are the same bit for bit; the runs
    // go on through the glide steps only where both sections' frequencies have arrived.
    const bool steady = sibilance.currentFrequencyHz == sibilance.frequencyHz && pops.currentFrequencyHz == pops.frequencyHz;
    for (int start = 0; start < numFrames;)
    {
        const auto [end, phase] = sibilance.startGlideRun (sibilanceWork, start, numFrames, steady);
        pops.startGlideRun (popsWork, start, numFrames, steady);
        EnvelopeRun followSibilance { sibilance.envelope, sibilance.envelopeRelease, sibilanceWork.level + start };
        EnvelopeRun followPops { pops.envelope, pops.envelopeRelease, popsWork.level + start };
        Biquad::processMonoSideBySide (sibilance.detectorA, sibilanceIn + start, sibilanceWork.band0 + start, followSibilance,
                                       pops.detectorA, pops.detectorB, popsIn + start, popsWork.band0 + start, followPops,
                                       end - start, phase);
        sibilance.envelope = followSibilance.envelope;
        pops.envelope = followPops.envelope;
        start = end;
    }
}

void DynamicsSection::findTargets (Work& work, int numFrames) noexcept
{
    // A level clearly below the threshold (or in a section that is off) gives no reduction
    // whatever its exact value, and one clearly above the threshold by more than the amount
    // gives the whole amount, so groups of such frames skip their logarithms; the last frame's
    // level is always computed, since the history reads it. The 0.01 dB margins are far larger
    // than the rounding of the logarithm, so the targets come out exactly as if they had been.
    if (thresholdDb != marksThresholdDb || amountDb != marksAmountDb || on != marksOn)
    {
        constexpr float never = std::numeric_limits<float>::infinity();
        quietBelow = on ? std::pow (10.0f, (thresholdDb - 0.01f) / 20.0f) : never;
        loudAbove = on ? std::pow (10.0f, (thresholdDb + amountDb + 0.01f) / 20.0f) : never;
        marksThresholdDb = thresholdDb;
        marksAmountDb = amountDb;
        marksOn = on;
    }
    float* const level = work.level;
    float* const targets = work.target;
    // Where the processor has 256-bit lanes, the levels and their targets in one pass, as far as it
    // goes; the rest (or all) as follows.
    bool anyTarget = false;
    const int done = on ? chunkmath::decibelsAndTargets (level, targets, numFrames, quietBelow, loudAbove, thresholdDb, amountDb, anyTarget) : 0;
    chunkmath::decibelsBetweenInPlace (level + done, numFrames - done, quietBelow, loudAbove);

    // Each frame's own target, in vector code.
    for (int i = done; i < numFrames; ++i)
    {
        const float over = level[i] - thresholdDb;
        targets[i] = over > amountDb ? amountDb : (over < 0.0f ? 0.0f : over);
    }
    if (! on)
        std::fill_n (targets, numFrames, 0.0f);
    // A section at rest (nothing reduced, nothing to reduce) stays at rest: 0 stays 0 exactly.
    work.atRest = reductionDb == 0.0f && ! anyTarget
                  && std::all_of (targets + done, targets + numFrames, [] (float t) { return t == 0.0f; });
}

namespace
{
DynamicsSection::Smoothing smoothingOf (const DynamicsSection& s) noexcept
{
    return DynamicsSection::Smoothing (s.reductionAttack, s.reductionRelease);
}
} // namespace

void DynamicsSection::smooth (Work& work, int numFrames) noexcept
{
    if (work.atRest)
    {
        std::fill_n (work.reduction, numFrames, 0.0f);
        return;
    }
    // The reduction lives in a local for the same reason as the envelope.
    float r = reductionDb;
    const Smoothing smoothing = smoothingOf (*this);
    for (int i = 0; i < numFrames; ++i)
        work.reduction[i] = r = smoothing.next (r, work.target[i]);
    reductionDb = r;
}

#if ORVAN_BIQUAD_LANES
namespace
{
// All of a job's shelf runs, a pair of frames at a time, with the smoothings of none, one (a) or
// two sections (a and b) in the same loop, for runs that are the smoothings' groups of 8 frames.
template <int smoothings>
void shelfBesideSmoothings (const DynamicsSection::ShelfJob& job, DynamicsSection* a, DynamicsSection::Work* aWork,
                            DynamicsSection* b, DynamicsSection::Work* bWork) noexcept
{
    // The smoothings and the shelf a pair of frames at a time: the shelf's state stays in a
    // register for the whole chunk, and its design is read where it lies, so a new design costs
    // nothing but its loads. Each run does what runNextShelf() does with it, bit for bit.
    using namespace biquadpairs;
    constexpr int interval = DynamicsSection::shelfInterval;
    DynamicsSection& section = *job.section;
    DynamicsSection::Work& w = *job.work;
    float ra = smoothings > 0 ? a->reductionDb : 0.0f, rb = smoothings > 1 ? b->reductionDb : 0.0f;
    const auto smoothingA = smoothingOf (smoothings > 0 ? *a : section), smoothingB = smoothingOf (smoothings > 1 ? *b : section);
    const Biquad::Design carried = section.shelf.design();
    const Biquad::Design* design = &carried;
    __m128d state = _mm_set_pd (section.shelf.s2[0], section.shelf.s1[0]);
    const float* const in = job.in;
    float* const to = section.wide ? w.band0 : job.out;
    for (int r = 0; r < w.shelfRunCount; ++r)
    {
        const auto& run = w.shelfRuns[r];
        if (run.design >= 0)
            design = &w.shelfDesigns[run.design];
        const int start = run.start;
        // From a zero state the identity copies its input and keeps its state, as in the pair runs.
        const bool resting = design->isIdentity() && _mm_movemask_pd (_mm_cmpeq_pd (state, _mm_setzero_pd())) == 3;
        for (int i = start; i < start + interval; i += 2)
        {
            for (int k = i; k < i + 2; ++k)
            {
                if constexpr (smoothings > 0)
                    aWork->reduction[k] = ra = smoothingA.next (ra, aWork->target[k]);
                if constexpr (smoothings > 1)
                    bWork->reduction[k] = rb = smoothingB.next (rb, bWork->target[k]);
            }
            if (resting)
            {
                to[i] = in[i];
                to[i + 1] = in[i + 1];
            }
            else
            {
                const __m128d x = _mm_cvtps_pd (_mm_castpd_ps (_mm_load_sd (reinterpret_cast<const double*> (in + i))));
                _mm_storel_pi (reinterpret_cast<__m64*> (to + i), _mm_cvtpd_ps (pairThrough (*design, state, x)));
            }
        }
    }
    if constexpr (smoothings > 0)
        a->reductionDb = ra;
    if constexpr (smoothings > 1)
        b->reductionDb = rb;
    _mm_storel_pd (section.shelf.s1, state);
    _mm_storeh_pd (section.shelf.s2, state);
    section.shelf.setDesign (*design);
    w.shelfRunsDone = w.shelfRunCount;
}
} // namespace
#endif

bool DynamicsSection::shelfRunsArePairs (const Work& work, int numFrames) const noexcept
{
    // Every run whole, of whole pairs, on a mono chunk of numFrames: the chunk starts at a redesign
    // and is all runs of shelfInterval frames.
    return isPops && work.shelfRunsDone == 0 && work.shelfFirstPhase == 0 && work.shelfRunCount * shelfInterval == numFrames;
}

bool DynamicsSection::smoothBesideWholeShelf (DynamicsSection& a, Work& aWork, DynamicsSection* b, Work* bWork, int numFrames,
                                              const ShelfJob& job) noexcept
{
#if ORVAN_BIQUAD_LANES
    // Only for a job whose runs are the smoothings' groups of 8 frames and sections that are not
    // at rest.
    if (aWork.atRest || (b != nullptr && bWork->atRest) || ! job.section->shelfRunsArePairs (*job.work, numFrames))
        return false;
    if (b != nullptr)
        shelfBesideSmoothings<2> (job, &a, &aWork, b, bWork);
    else
        shelfBesideSmoothings<1> (job, &a, &aWork, nullptr, nullptr);
    return true;
#else
    (void) a, (void) aWork, (void) b, (void) bWork, (void) numFrames, (void) job;
    return false;
#endif
}

void DynamicsSection::smoothSideBySide (DynamicsSection& a, Work& aWork, DynamicsSection& b, Work& bWork, int numFrames,
                                        const ShelfJob* job) noexcept
{
    if (job != nullptr && smoothBesideWholeShelf (a, aWork, &b, &bWork, numFrames, *job))
        return;
    const auto runShelf = [job]
    {
        return job != nullptr && job->section->runNextShelf (*job->work, job->in, nullptr, job->out, nullptr);
    };
    if (aWork.atRest || bWork.atRest)
    {
        a.smooth (aWork, numFrames);
        b.smooth (bWork, numFrames);
    }
    else
    {
        // The two sections' recursions side by side in one loop, each as smooth() does it, and
        // after every 8 frames one run of the shelf: the shelf's recursion in vector registers
        // fills the processor's time while the smoothings wait on their own.
        float ra = a.reductionDb, rb = b.reductionDb;
        const Smoothing smoothingA = smoothingOf (a), smoothingB = smoothingOf (b);
        for (int start = 0; start < numFrames; start += shelfInterval)
        {
            const int end = std::min (numFrames, start + shelfInterval);
            for (int i = start; i < end; ++i)
            {
                aWork.reduction[i] = ra = smoothingA.next (ra, aWork.target[i]);
                bWork.reduction[i] = rb = smoothingB.next (rb, bWork.target[i]);
            }
            runShelf();
        }
        a.reductionDb = ra;
        b.reductionDb = rb;
    }
    while (runShelf())
    {
    }
}

void DynamicsSection::detectBesideSmoothing (Work& work, const float* in, int numFrames, Work& smoothWork) noexcept
{
#if ORVAN_BIQUAD_LANES
    if (! isPops && ! smoothWork.atRest && ! detectorA.isRestingIdentity())
    {
        // The smoothing a frame at a time, driven beside the detector's pairs (the driver takes its
        // runs by value, so this one refers to its state).
        struct Smoothed
        {
            const Smoothing smoothing;
            float reduction;
            const float* target;
            float* out;
        };
        struct SmoothingRun
        {
            Smoothed& s;

            void step() noexcept { *s.out++ = s.reduction = s.smoothing.next (s.reduction, *s.target++); }
            void finishPair() noexcept { step(); }
            void wholePair (int) noexcept
            {
                step();
                step();
            }
            void beginPair (int) noexcept { step(); }
        };
        using namespace biquadpairs;
        Smoothed smoothed { smoothingOf (*this), reductionDb, smoothWork.target, smoothWork.reduction };
        const bool steady = currentFrequencyHz == frequencyHz;
        for (int start = 0; start < numFrames;)
        {
            const auto [end, phase] = startGlideRun (work, start, numFrames, steady);
            EnvelopeRun follow { envelope, envelopeRelease, work.level + start };
            MonoLanes f (detectorA);
            auto pair = singlePair (f);
            runMonoSideBySide (end - start, phase,
                               MonoRun<decltype (pair), EnvelopeRun> { in + start, work.band0 + start, detectorA.pending[0], pair, follow },
                               SmoothingRun { smoothed });
            f.store (detectorA);
            envelope = follow.envelope;
            start = end;
        }
        reductionDb = smoothed.reduction;
        return;
    }
#endif
    detect (work, in, nullptr, numFrames);
    smooth (smoothWork, numFrames);
}

void DynamicsSection::finish (Work& work, const float* in0, const float* in1, float* out0, float* out1, int numFrames) noexcept
{
    planOutput (work, numFrames);
    writeOutput (work, in0, in1, out0, out1, numFrames);
}

void DynamicsSection::planOutput (Work& work, int numFrames) noexcept
{
    const float* const reduction = work.reduction;
    float* const frameGain = work.gain;
    const float* const frequency = work.frequency;

    // pow (10, -0) is exactly 1, and the gain stays exactly 1 while nothing is reduced. The pops
    // section in BAND turns down through its shelf, whose designs take their own powers, so there
    // only the last frame's gain is wanted (the history shows it); the lanes give each frame what
    // the scalar function gives, so it is the same value either way.
    if (isPops && ! wide)
    {
        const float last = reduction[numFrames - 1];
        gain = last == 0.0f ? 1.0f : chunkmath::gainOfReduction (last);
    }
    else
    {
        chunkmath::reductionGains (reduction, frameGain, numFrames);
        gain = frameGain[numFrames - 1];
    }
    levelDb = work.level[numFrames - 1];

    if (! isPops)
        return;

    // The shelf keeps its design for shelfInterval frames, so it filters each such run in one go;
    // the redesign is timed by the running frame count, as in processSample(). A design depends
    // only on the frequency and the reduction at the start of its run, so the chunk's designs are
    // all worked out here, side by side, and the runs then only pick them up.
    //
    // Which runs need a design of their own: every run that starts at a redesign (all but a first
    // one that carries on the last chunk's design), except that, as in designShelf(), a redesign at
    // the frequency and gain of the last one keeps that one.
    static_assert ((shelfInterval & (shelfInterval - 1)) == 0);
    Biquad::Angle angles[Work::maxShelfRuns];
    double amplitudes[Work::maxShelfRuns];
    int designCount = 0;
    int runCount = 0;
    for (int start = 0, counter = shelfCounter; start < numFrames; ++runCount)
    {
        auto& run = work.shelfRuns[runCount];
        run.start = start;
        run.length = std::min (numFrames - start, shelfInterval - counter);
        if (counter == 0)
        {
            const float runFrequency = frequency[start];
            const float runGainDb = wide ? 0.0f : -reduction[start];
            if (runFrequency != shelfFrequencyHz || runGainDb != shelfGainDb)
            {
                if (runFrequency != shelfFrequencyHz)
                    shelfAngle = Biquad::angleFor (sampleRate, static_cast<double> (runFrequency));
                angles[designCount] = shelfAngle;
                amplitudes[designCount] = static_cast<double> (runGainDb) / 40.0;
                shelfFrequencyHz = runFrequency;
                shelfGainDb = runGainDb;
                ++designCount;
            }
        }
        run.design = designCount - 1;
        counter = (counter + run.length) & (shelfInterval - 1);
        start += run.length;
    }

    // The designs themselves, side by side: the amplitudes 10^(gainDb / 40), then the shelves.
    chunkmath::pow10DoubleInPlace (amplitudes, designCount);
    Biquad::lowShelfDesigns (angles, amplitudes, work.shelfDesigns, designCount);

    work.shelfRunCount = runCount;
    work.shelfRunsDone = 0;
    work.shelfApplied = -1;
    work.shelfFirstPhase = shelfCounter;
    shelfCounter = (shelfCounter + numFrames) % shelfInterval;
}

bool DynamicsSection::runNextShelf (Work& work, const float* in0, const float* in1, float* out0, float* out1) noexcept
{
    if (work.shelfRunsDone >= work.shelfRunCount)
        return false;
    const int r = work.shelfRunsDone++;
    const auto& run = work.shelfRuns[r];
    if (run.design >= 0 && run.design != work.shelfApplied)
    {
        shelf.setDesign (work.shelfDesigns[run.design]);
        work.shelfApplied = run.design;
    }
    // In WIDE the shelf's output is not heard; it runs into the band, which is no longer needed.
    float* const to0 = wide ? work.band0 : out0;
    float* const to1 = wide ? work.band1 : out1;
    // The shelf takes the frames in pairs counted from its redesign, which falls every 8 frames.
    const int phase = (r == 0 ? work.shelfFirstPhase : 0) & 1;
    shelf.processPairsFollowing (in0 + run.start, in1 != nullptr ? in1 + run.start : nullptr, to0 + run.start,
                                 in1 != nullptr ? to1 + run.start : nullptr, run.length, phase, [] (float) {});
    return true;
}

void DynamicsSection::writeOutput (Work& work, const float* in0, const float* in1, float* out0, float* out1,
                                   int numFrames) noexcept
{
    if (isPops)
    {
#if ORVAN_BIQUAD_LANES
        // Mono runs of whole pairs go in one loop, the shelf's state in a register throughout.
        if (in1 == nullptr && shelfRunsArePairs (work, numFrames))
        {
            const ShelfJob job { this, &work, in0, out0 };
            shelfBesideSmoothings<0> (job, nullptr, nullptr, nullptr, nullptr);
        }
#endif
        while (runNextShelf (work, in0, in1, out0, out1))
        {
        }
        // In BAND the shelf has written the output itself.
        if (! wide)
            return;
    }

    // One loop per mode and channel, so each runs in vector code; BAND here is the sibilance
    // section's.
    const float* const frameGain = work.gain;
    const auto apply = [&] (const float* in, const float* band, float* out)
    {
        if (wide)
            for (int i = 0; i < numFrames; ++i)
                out[i] = frameGain[i] * in[i];
        else
            for (int i = 0; i < numFrames; ++i)
                out[i] = in[i] - (1.0f - frameGain[i]) * band[i];
    };
    apply (in0, work.band0, out0);
    if (in1 != nullptr)
        apply (in1, work.band1, out1);
}

void DynamicsSection::clearState() noexcept
{
    detectorA.reset();
    detectorB.reset();
    shelf.reset();
    shelfAngle = Biquad::angleFor (sampleRate, static_cast<double> (currentFrequencyHz));
    shelf.setLowShelf (shelfAngle, 0.0);
    shelfFrequencyHz = currentFrequencyHz;
    shelfGainDb = 0.0f;

    levelDb = -120.0f;
    envelope = 0.0f;
    reductionDb = 0.0f;
    gain = 1.0f;
}
