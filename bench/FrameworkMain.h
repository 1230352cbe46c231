#pragma once

// The main of benchmarks that need the framework: it lives inside main, so that it is shut down
// after the benchmarks and before the process's own static objects go.

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

namespace orvanbench
{
inline int runWithFramework (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI framework;
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
} // namespace orvanbench
