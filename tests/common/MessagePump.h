#pragma once

#include <juce_events/juce_events.h>

// The framework's own step of its message loop (declared in its sources, not its headers). Test
// programs that are not framework applications turn the loop by hand with it.
namespace juce::detail
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace testpump
{
// Delivers everything the message thread has queued right now.
inline void deliverPending()
{
    while (juce::detail::dispatchNextMessageOnSystemQueue (true)) {}
}

// Keeps delivering messages, timers' included, for `milliseconds`.
inline void pumpFor (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (milliseconds);
    while (juce::Time::getMillisecondCounter() < end)
    {
        deliverPending();
        juce::Thread::sleep (2);
    }
}
// Delivers messages until condition() holds or timeoutMs have passed; returns whether it held.
// For what a loaded machine may take longer to show, such as a window's first paint.
template <typename Condition>
bool pumpUntil (Condition&& condition, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMs);
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() >= end)
            return false;
        deliverPending();
        juce::Thread::sleep (2);
    }
    return true;
}
} // namespace testpump
