#pragma once

#include "Biquad.h"

// One of the two vocal-repair sections: sibilance (isPops false) or pops (isPops true).
//
// The section watches one band of its input (sibilance: a band-pass around the frequency;
// pops: a fourth-order low-pass below it), follows the band's peak level in dB, and while
// that level lies above the threshold turns down the band (BAND) or the whole signal (WIDE)
// by the excess, never by more than amountDb. The reduction attacks fast and releases
// slower; the detector frequency glides towards frequencyHz.
//
// The block driver writes on, wide, frequencyHz, thresholdDb and amountDb at block start
// and reads levelDb and reductionDb after each chunk; everything else is internal.
// Nothing is usable until prepare() has run.
struct DynamicsSection
{
    // The output of one sample frame; y1 is 0 when the frame has no second channel.
    struct Frame
    {
        float y0 = 0.0f;
        float y1 = 0.0f;
    };

    bool isPops = false;            // kind, set by prepare()
    double sampleRate = 48000.0;    // the rate the coefficients were computed for
    bool on = true;                 // the section's On switch
    bool wide = false;              // true = turn down the whole signal, false = the band
    float frequencyHz = 6500.0f;    // target detector frequency, in Hz
    float thresholdDb = -30.0f;     // threshold, in dB
    float amountDb = 10.0f;         // the most the section ever turns down, in dB
    float currentFrequencyHz = 6500.0f; // gliding frequency the filters are designed at, in Hz
    float levelDb = -120.0f;        // detector level of the last frame, in dBFS, never below -120
    float reductionDb = 0.0f;       // smoothed gain reduction, in dB, never negative
    float gain = 1.0f;              // linear gain of the last frame, 10^(-reductionDb / 20)
    Biquad shelf;                   // pops BAND reducer: low shelf at -reductionDb
    Biquad detectorA;               // sibilance band-pass, or the first pops low-pass
    Biquad detectorB;               // the second pops low-pass
    float envelope = 0.0f;          // peak envelope of the band, linear
    float envelopeRelease = 0.0f;   // per-frame decay factor of the envelope
    float reductionAttack = 0.0f;   // smoothing factor while the reduction grows
    float reductionRelease = 0.0f;  // smoothing factor while the reduction shrinks
    int glideCounter = 0;           // frames since the last glide step
    int shelfCounter = 0;           // pops: frames since the last shelf redesign, 0 to 7
    float shelfFrequencyHz = 6500.0f; // pops: frequency and gain the shelf was last designed at,
    float shelfGainDb = 0.0f;         // so an unchanged redesign (no reduction, WIDE) is skipped
    Biquad::Angle shelfAngle;         // pops: the shelf's design angle at shelfFrequencyHz, kept
                                      // so that redesigns at one frequency skip the sine and cosine

    float quietBelow = 0.0f;        // processChunk: the peak below which a level cannot reach the
                                    // threshold, and the one above which it exceeds the threshold
    float loudAbove = 0.0f;         // by more than the amount
    float marksThresholdDb = 1.0f;  // the threshold, amount and on the two were worked out for; 1 dB
    float marksAmountDb = -1.0f;    // is no threshold, so the first chunk works them out
    bool marksOn = false;

    // The reduction's smoothing, a frame at a time: with the factors k (attack while the reduction
    // grows, release while it shrinks), (1 - k) * target + k * reduction, snapped to 0 below
    // 0.001 dB while the target is 0, so that the gain returns to exactly 1.
    struct Smoothing
    {
        float attack, release, attackRest, releaseRest;

        Smoothing (float attackFactor, float releaseFactor) noexcept
            : attack (attackFactor), release (releaseFactor), attackRest (1.0f - attackFactor), releaseRest (1.0f - releaseFactor) {}

        // Attack and release hold for long runs of frames, so a branch, which the processor
        // predicts, keeps the choice of k out of the chain of dependent operations from one frame
        // to the next; selecting k first and then computing would put the comparison into that
        // chain. 1 - k is worked out once, which gives the same bits as working it out each time.
        float next (float reduction, float target) const noexcept
        {
            // Targets are never below 0, so this asks whether it is 0 with one comparison that,
            // unlike ==, needs no second branch for a NaN (which goes on as with ==, to the formula
            // below).
            if (target <= 0.0f)
            {
                // Releasing towards nothing: (1 - k) * 0 + k * r is exactly k * r with k the
                // release, so the recursion is a single multiplication.
                reduction = release * reduction;
                return reduction < 0.001f ? 0.0f : reduction;
            }
            if (target > reduction) [[likely]]
                return attackRest * target + attack * reduction;
            return releaseRest * target + release * reduction;
        }
    };

    // Frames between two redesigns of the pops shelf.
    static constexpr int shelfInterval = 8;
    // The most frames one processChunk() call takes.
    static constexpr int maxChunk = 128;
    // Frames between two glide steps.
    static constexpr int glideInterval = 32;

    // Per-frame smoothing factor for a time constant in milliseconds.
    static float timeConstantFactor (double milliseconds, double rate) noexcept;

    // Sets the kind and the rate, jumps the detector to frequencyHz (the caller stores the
    // Freq control there first) and clears level, envelope, reduction and all filter state.
    // glideCounter keeps its value; the shelf timing restarts so the first frame redesigns it.
    void prepare (double newSampleRate, bool kindIsPops) noexcept;

    // Redesigns the detector filters at currentFrequencyHz. The shelf is not touched.
    void updateFilters() noexcept;

    // Once per frame, before processSample: every 32 frames the frequency moves a fifth of
    // the way to frequencyHz and lands on it once within 0.05 %.
    void advanceGlide() noexcept;

    // Processes one sample frame. Without a second channel only channel 0 is filtered and
    // detected. The gain computed for a frame is applied to that frame: no latency. This is the
    // reference, written as the formulas read; the chain uses processChunk().
    Frame processSample (float x0, float x1, bool hasSecondChannel) noexcept;

    // Processes numFrames (at most maxChunk) frames: for each frame advanceGlide() and then
    // processSample(), but stage by stage over the chunk: the filters two frames at a time
    // (Biquad's pair runs, the pairs counted from the glide step and the shelf's redesign, so
    // the output does not depend on how the host cuts blocks), the two channels side by side in
    // vector lanes, and the levels' logarithms and the gains' powers in vector code. The filters
    // and the logarithm differ from processSample()'s only by rounding, so the output stays within
    // a millionth of the signal of processSample()'s; while nothing is reduced it is the input
    // bit for bit. in1 and out1 are null for mono; out may be the same memory as in. A section
    // is fed mono or stereo throughout between two preparations.
    void processChunk (const float* in0, const float* in1, float* out0, float* out1, int numFrames) noexcept;

    // processChunk() in its four stages, for a caller that runs two sections' stages side by side:
    // detect(), findTargets(), smooth() and finish() on one Work, in that order, do exactly what
    // processChunk() does.
    struct Work
    {
        float band0[maxChunk], band1[maxChunk];   // the detector's output per channel; the pops
                                                  // section's shelf output in WIDE, never heard
        float frequency[maxChunk];                // pops: the detector frequency of each frame
        float level[maxChunk];                    // the envelope, then the level in dB
        float target[maxChunk], reduction[maxChunk], gain[maxChunk];
        bool atRest = false;                      // nothing reduced and nothing to reduce

        // The pops section's shelf over the chunk: its runs (one per design, counted as the
        // redesigns fall) and their designs, planned by planOutput() and run by runNextShelf().
        struct ShelfRun
        {
            int start, length;
            int design;   // into shelfDesigns; -1 for the design the shelf came into the chunk with
        };
        static constexpr int maxShelfRuns = maxChunk / shelfInterval + 2;
        ShelfRun shelfRuns[maxShelfRuns];
        Biquad::Design shelfDesigns[maxShelfRuns];
        int shelfRunCount = 0, shelfRunsDone = 0;
        int shelfApplied = -1;                    // the design the shelf holds
        int shelfFirstPhase = 0;                  // the shelf's frame count at the chunk's start
    };

    // Glides and filters, following the band's peak envelope.
    void detect (Work& work, const float* in0, const float* in1, int numFrames) noexcept;
    // The levels in dB and each frame's target reduction.
    void findTargets (Work& work, int numFrames) noexcept;
    // The smoothed reductions.
    void smooth (Work& work, int numFrames) noexcept;
    // The gains and the output: planOutput() and then writeOutput().
    void finish (Work& work, const float* in0, const float* in1, float* out0, float* out1, int numFrames) noexcept;
    // The gains, the last frame's level and gain, and in the pops section the shelf's designs.
    void planOutput (Work& work, int numFrames) noexcept;
    // The pops section's next shelf run over the chunk (in BAND into out, which may be in);
    // false when every run is done. The runs must all be done before writeOutput() returns.
    bool runNextShelf (Work& work, const float* in0, const float* in1, float* out0, float* out1) noexcept;
    // The output: the shelf runs not done yet and, in WIDE, the gains applied. The mode must be
    // the one the output was planned in.
    void writeOutput (Work& work, const float* in0, const float* in1, float* out0, float* out1, int numFrames) noexcept;

    // detect() of a mono sibilance section and a mono pops section over numFrames each, their
    // filters and envelopes side by side in one loop where their glide steps fall on the same
    // frames (one after the other otherwise). Each gets what its own detect() would give.
    static void detectSideBySide (DynamicsSection& sibilance, Work& sibilanceWork, const float* sibilanceIn,
                                  DynamicsSection& pops, Work& popsWork, const float* popsIn, int numFrames) noexcept;
    // detect() of a mono sibilance section over in, and in the same loop smooth() of the frames
    // before them (smoothWork, found by findTargets(), as many frames), the two recursions side by
    // side; each gives what its own call gives.
    void detectBesideSmoothing (Work& work, const float* in, int numFrames, Work& smoothWork) noexcept;

    // A mono pops section's chunk whose shelf runs are still to do.
    struct ShelfJob
    {
        DynamicsSection* section;
        Work* work;
        const float* in;
        float* out;
    };

    // smooth() of two sections over numFrames each, side by side in one loop; each gets what its
    // own smooth() would give. With a job, the job's remaining shelf runs are done in the same
    // loop, one after every 8 frames, and all are done on return.
    static void smoothSideBySide (DynamicsSection& a, Work& aWork, DynamicsSection& b, Work& bWork, int numFrames,
                                  const ShelfJob* job = nullptr) noexcept;

    // smooth() of a and, unless b is null, of b, with all of a job's shelf runs in the same loop,
    // where the job's runs fall on the smoothings' groups of 8 frames and neither section is at
    // rest: the smoothings and the shelf a pair of frames at a time. False, having done nothing,
    // otherwise.
    static bool smoothBesideWholeShelf (DynamicsSection& a, Work& aWork, DynamicsSection* b, Work* bWork, int numFrames,
                                        const ShelfJob& job) noexcept;

    // True when the shelf runs planned for a mono chunk of numFrames are all still to do, each
    // starting at a redesign and shelfInterval frames long, so that they take whole pairs.
    bool shelfRunsArePairs (const Work& work, int numFrames) const noexcept;

    // If any filter state, the envelope, the level, the reduction or the gain is no longer
    // finite (a NaN or infinite input got in), clears them as prepare() does so the section
    // recovers once finite input resumes. Finite state is left untouched.
    // Returns true when it had to clear.
    bool recoverIfNonFinite() noexcept;
    // True when recoverIfNonFinite() would leave everything as it is.
    bool isFinite() const noexcept;

private:
    // Clears filter state, envelope, level and reduction, and puts the shelf back to 0 dB at
    // the current frequency.
    void clearState() noexcept;

    // Steps the glide for the run of frames that starts at `start` and, in the pops section (whose
    // shelf designs read it), fills in the run's frequency. The run ends at the frame before the
    // next glide step or, throughSteps (only once the frequency has arrived), at numFrames; phase is
    // the place of its first frame in its pair.
    struct GlideRun
    {
        int end, phase;
    };
    GlideRun startGlideRun (Work& work, int start, int numFrames, bool throughSteps) noexcept;

    // Designs the pops shelf unless it already has exactly this design, for processSample().
    // processChunk() works its designs out with its own power function, which changes the
    // coefficients at most in their last bits.
    void designShelf (float frequency, float gainDb) noexcept;
};
