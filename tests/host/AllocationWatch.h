#pragma once

#include <cstddef>

// Counts the heap allocations and releases made on the calling thread while a watch is alive:
// the host tests put one around every audio callback, since the audio thread must never touch
// the heap. The count is taken by the process's own malloc family, which the whole process (the
// plug-in's module included) calls; in a sanitizer build the sanitizer owns those, and nothing is
// counted (`countsAllocations` is false).
namespace allocations
{
constexpr bool countsAllocations =
#if ORVAN_COUNT_ALLOCATIONS
    true;
#else
    false;
#endif

class Watch
{
public:
    Watch() noexcept;
    ~Watch();
    Watch (const Watch&) = delete;
    Watch& operator= (const Watch&) = delete;

    // Allocations and releases seen on this thread since this watch began.
    std::size_t seen() const noexcept;

private:
    std::size_t start;
};
} // namespace allocations
