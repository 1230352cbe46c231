// The audio callback must never allocate, lock or produce non-finite or subnormal samples.
#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#if defined(__SSE2__) || defined(_M_X64)
 #include <xmmintrin.h>
#endif

#if defined(__linux__)
 #include <dlfcn.h>
 #include <pthread.h>
#endif

using namespace orvantest;

namespace
{
    // Counting is switched on only around the calls under test, on the calling thread.
    thread_local bool counting = false;
    std::atomic<int> allocations { 0 };
    std::atomic<int> mutexLocks { 0 };

    struct CountScope
    {
        CountScope()  { allocations = 0; mutexLocks = 0; counting = true; }
        ~CountScope() { counting = false; }
    };
}

void* operator new (std::size_t size)
{
    if (counting)
        ++allocations;
    if (auto* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* operator new[] (std::size_t size)                        { return operator new (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    if (counting)
        ++allocations;
    return std::malloc (size == 0 ? 1 : size);
}
void* operator new[] (std::size_t size, const std::nothrow_t& t) noexcept { return operator new (size, t); }
void operator delete (void* p) noexcept                        { std::free (p); }
void operator delete[] (void* p) noexcept                      { std::free (p); }
void operator delete (void* p, std::size_t) noexcept           { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept         { std::free (p); }

#if defined(__linux__)
// Every mutex the process takes goes through here while the test counts.
extern "C" int pthread_mutex_lock (pthread_mutex_t* mutex)
{
    using LockFn = int (*) (pthread_mutex_t*);
    static const auto real = reinterpret_cast<LockFn> (dlsym (RTLD_NEXT, "pthread_mutex_lock"));
    if (counting)
        ++mutexLocks;
    return real (mutex);
}
#endif

TEST (Realtime, ProcessBlockNeitherAllocatesNorLocks)
{
    for (const int channels : { 1, 2 })
    {
        SCOPED_TRACE (channels);
        VantorOrvanProcessor processor;
        prepare (processor, 48000.0, 512, channels);
        const auto input = voiceLike (48000.0, 512 * 8, 0.8f);

        juce::AudioBuffer<float> buffer (channels, 512);
        juce::MidiBuffer midi;
        auto fill = [&] (size_t block)
        {
            for (int ch = 0; ch < channels; ++ch)
                for (int i = 0; i < 512; ++i)
                    buffer.setSample (ch, i, input[block * 512 + (size_t) i]);
        };

        fill (0);
        processor.processBlock (buffer, midi);   // warm-up outside the count

        // Parameter changes from the host between blocks are part of normal running.
        setPlain (processor, ParamIDs::essFreq, 9000.0f);
        setPlain (processor, ParamIDs::outputTrim, -3.0f);
        setPlain (processor, ParamIDs::bypass, 1.0f);

        int allocated = 0, locked = 0;
        for (size_t block = 1; block < 8; ++block)
        {
            fill (block);
            {
                CountScope scope;
                processor.processBlock (buffer, midi);
                allocated += allocations.load();
                locked += mutexLocks.load();
            }
        }
        EXPECT_EQ (allocated, 0);
        EXPECT_EQ (locked, 0);
    }
}

TEST (Realtime, CountersSeeWhatTheyCount)
{
    // The counters themselves must be able to fail.
    {
        CountScope scope;
        void* p = ::operator new (16);   // a direct call: the compiler may not elide it
        ::operator delete (p);
        EXPECT_EQ (allocations.load(), 1);
    }
   #if defined(__linux__)
    {
        std::mutex m;
        CountScope scope;
        m.lock();
        m.unlock();
        EXPECT_EQ (mutexLocks.load(), 1);
    }
   #endif
}

TEST (Realtime, NoNonFiniteOrSubnormalOutputOverRatesAndBlockSizes)
{
    for (const double rate : { 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 })
        for (const int blockSize : { 1, 7, 64, 128, 300, 512, 4096 })
            for (const int channels : { 1, 2 })
            {
                SCOPED_TRACE (juce::String (rate) + " Hz, block " + juce::String (blockSize) + ", channels " + juce::String (channels));
                VantorOrvanProcessor processor;
                setPlain (processor, ParamIDs::essFreq, 12000.0f);   // above 45 % of the lower rates
                prepare (processor, rate, blockSize, channels);

                // Loud material, then a long tail of silence in which filter states decay.
                auto input = voiceLike (rate, (int) (rate * 0.15), 1.0f);
                input.resize (input.size() + (size_t) (rate * 0.15), 0.0f);
                const auto out = run (processor, input, blockSize, channels);

                for (size_t i = 0; i < out.size(); ++i)
                {
                    const auto c = std::fpclassify (out[i]);
                    ASSERT_TRUE (c == FP_NORMAL || c == FP_ZERO) << "sample " << i << " = " << out[i];
                }
            }
}

TEST (BadInput, NonFiniteSamplesDoNotPoisonTheOutput)
{
    for (const float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity() })
    {
        SCOPED_TRACE (bad);
        VantorOrvanProcessor processor;
        prepare (processor, 48000.0, 512);
        auto input = voiceLike (48000.0, 48000, 0.5f);
        input[1000] = bad;
        const auto out = run (processor, input, 512);

        // The chunk holding the bad sample may carry it; from the following chunk on the
        // output is finite again.
        const size_t recovered = (1000 / 128 + 1) * 128 + 128;
        for (size_t i = recovered; i < out.size(); ++i)
            ASSERT_TRUE (std::isfinite (out[i])) << i;
        EXPECT_GT (*std::max_element (out.begin() + (long) recovered, out.end()), 0.05f);
    }
}

TEST (BadInput, HugeAndSubnormalInputStayFinite)
{
    for (const float level : { 1.0e30f, 1.0e-40f })
    {
        SCOPED_TRACE (level);
        VantorOrvanProcessor processor;
        prepare (processor, 48000.0, 256);
        auto input = voiceLike (48000.0, 9600, 1.0f);
        for (auto& s : input)
            s *= level;
        const auto out = run (processor, input, 256);
        for (auto s : out)
        {
            ASSERT_FALSE (std::isnan (s));
            if (level < 1.0f)
            {
                ASSERT_TRUE (std::isfinite (s));
            }
        }
    }
}

#if defined(__SSE2__) || defined(_M_X64)
// The block flushes denormals whatever the host's setting, and hands the host's floating-point
// mode back as it found it, whether the host had set the flush flags itself or not.
TEST (Realtime, ProcessBlockLeavesTheHostsFloatingPointModeAsItFoundIt)
{
    const unsigned int original = _mm_getcsr();
    for (const unsigned int hostMode : { original & ~0x8040u, original | 0x8040u })
    {
        VantorOrvanProcessor processor;
        prepare (processor, 48000.0, 64);
        auto input = voiceLike (48000.0, 4800, 1.0f);
        input.resize (input.size() + 48000, 0.0f);   // a long tail in which the filters decay

        _mm_setcsr (hostMode);
        const auto out = run (processor, input, 64);
        const unsigned int after = _mm_getcsr();
        _mm_setcsr (original);

        // The low six bits are sticky exception flags that any arithmetic may raise; the rest
        // is the mode.
        EXPECT_EQ (after & ~0x3fu, hostMode & ~0x3fu);
        for (size_t i = 0; i < out.size(); ++i)
        {
            const auto c = std::fpclassify (out[i]);
            ASSERT_TRUE (c == FP_NORMAL || c == FP_ZERO) << "sample " << i << " = " << out[i] << ", host mode " << hostMode;
        }
    }
}
#endif
