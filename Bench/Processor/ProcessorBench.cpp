// Real-time headroom of the whole plug-in, measured through processBlock with stereo
// 512-sample blocks so that the parameter push and its band designs are part of every figure.
//
// Each case reports, besides the mean block time in the Time column:
//   rtf          seconds of audio processed per second of one core's CPU time
//   rtf_target   the headroom the case must reach
//   rtf_wall     the same against elapsed time (lower than rtf when the machine is busy)
//   med_us, p99_us, p99_med   median and 99th-percentile block time and their ratio
//   p99_med_max  the largest ratio allowed (a burst every few blocks is a dropout risk)
//   allocs       operator new calls inside processBlock over the whole run (must stay 0)
//   budget_us, med_budget, p99_budget   (forced-push block) the duration of one block at the
//                rate and the block time as a share of it; budget_max is the share allowed
//   meets        1 when every target of the case holds (0 while the processor lacks a
//                parameter the case sets; missing_ids then says how many)
//
// Options of this binary, besides Google Benchmark's own:
//   --audio_seconds=S   seconds of audio timed per case (default 8)
//   --portable_variants the signal processor runs its portable variant, as on a processor
//                       without AVX2
//   --forced_repeats=N  repeats of the forced-push block (default 30)

#include "ProcessorRig.h"
#include "Variants.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace SLV::Bench
{
namespace
{
double audioSecondsPerCase = 8.0;
int forcedRepeats = 30;
constexpr double maxBurstRatio = 3.0;

/** Sorted-sample percentile, p in 0..1 (the smallest value with at least p of the samples
    at or below it). */
double percentile (std::vector<double> sorted, double p)
{
    if (sorted.empty())
        return 0.0;
    std::sort (sorted.begin(), sorted.end());
    auto rank = (size_t) std::ceil (p * (double) sorted.size());
    rank = std::clamp<size_t> (rank, 1, sorted.size());
    return sorted[rank - 1];
}

struct HeadroomCase
{
    double sampleRate;
    bool iirMode;
    bool knobMoving;
    double targetRtf;
};

void runHeadroomCase (benchmark::State& state, HeadroomCase settings)
{
    ProcessorRig rig;
    rig.applyBusySettings();
    if (settings.iirMode)
        rig.setParameter ("EQ Mode", 0.0f);

    KnobSweep knob;
    knob.value = 0.55f;
    auto moveKnob = [&] {
        if (settings.knobMoving)
            rig.setParameter ("MMidBand", knob.next());
    };

    rig.prepare (settings.sampleRate);
    // Settle first: the kernel builds after prepare, the 50 ms glides, and in IIR mode the
    // FIR share's fade (the convolution stops about 0.69 s after the switch).
    const auto warmUpBlocks = (int) std::ceil (1.5 * settings.sampleRate / benchBlockSize);
    for (int i = 0; i < warmUpBlocks; ++i)
    {
        moveKnob();
        rig.playBlock();
    }

    std::vector<double> cpuTimes;
    cpuTimes.reserve ((size_t) state.max_iterations);
    double totalCpu = 0.0, totalWall = 0.0;
    int64_t allocations = 0;

    for (auto _ : state)
    {
        moveKnob(); // the message thread's part: not timed
        const auto cost = rig.processTimedBlock();
        state.SetIterationTime (cost.cpuSeconds);
        cpuTimes.push_back (cost.cpuSeconds);
        totalCpu += cost.cpuSeconds;
        totalWall += cost.wallSeconds;
        allocations += cost.allocations;
    }

    const double audioSeconds = (double) cpuTimes.size() * benchBlockSize / settings.sampleRate;
    const double rtf = audioSeconds / std::max (totalCpu, 1e-12);
    const double median = percentile (cpuTimes, 0.5);
    const double p99 = percentile (cpuTimes, 0.99);
    const double burst = p99 / std::max (median, 1e-12);

    state.counters["rtf"] = rtf;
    state.counters["rtf_target"] = settings.targetRtf;
    state.counters["rtf_wall"] = audioSeconds / std::max (totalWall, 1e-12);
    state.counters["med_us"] = median * 1e6;
    state.counters["p99_us"] = p99 * 1e6;
    state.counters["p99_med"] = burst;
    state.counters["p99_med_max"] = maxBurstRatio;
    state.counters["allocs"] = (double) allocations;
    const bool complete = rig.getMissingParameterCount() == 0;
    state.counters["meets"] = (complete && rtf >= settings.targetRtf && burst <= maxBurstRatio && allocations == 0) ? 1 : 0;
    if (! complete)
        state.counters["missing_ids"] = rig.getMissingParameterCount();
}

/** The block after a prepare that changed the rate carries the forced push of all 56
    parameters (30 band designs); it must still finish within the block's own duration. */
void runForcedPushBlock (benchmark::State& state)
{
    constexpr double rate = 192000.0;
    const double budget = benchBlockSize / rate;

    ProcessorRig rig;
    rig.applyBusySettings();

    std::vector<double> cpuTimes;
    cpuTimes.reserve ((size_t) state.max_iterations);
    int64_t allocations = 0;

    for (auto _ : state)
    {
        rig.prepare (96000.0);
        rig.playBlock();
        rig.prepare (rate);
        const auto cost = rig.processTimedBlock();
        state.SetIterationTime (cost.cpuSeconds);
        cpuTimes.push_back (cost.cpuSeconds);
        allocations += cost.allocations;
    }

    const double median = percentile (cpuTimes, 0.5);
    const double p99 = percentile (cpuTimes, 0.99);
    state.counters["med_us"] = median * 1e6;
    state.counters["p99_us"] = p99 * 1e6;
    state.counters["budget_us"] = budget * 1e6;
    state.counters["med_budget"] = median / budget;
    state.counters["p99_budget"] = p99 / budget;
    state.counters["budget_max"] = 1.0;
    state.counters["rtf"] = budget / std::max (median, 1e-12);
    state.counters["rtf_target"] = 1.0;
    state.counters["p99_med"] = p99 / std::max (median, 1e-12);
    state.counters["allocs"] = (double) allocations;
    const bool complete = rig.getMissingParameterCount() == 0;
    state.counters["meets"] = (complete && p99 < budget && allocations == 0) ? 1 : 0;
    if (! complete)
        state.counters["missing_ids"] = rig.getMissingParameterCount();
}

void registerHeadroomCase (const char* name, HeadroomCase settings)
{
    const auto blocks = (benchmark::IterationCount) std::max (
        16.0, std::ceil (audioSecondsPerCase * settings.sampleRate / benchBlockSize));
    benchmark::RegisterBenchmark (name, runHeadroomCase, settings)
        ->UseManualTime()
        ->Iterations (blocks)
        ->Unit (benchmark::kMicrosecond);
}

void registerProcessorBenchmarks()
{
    registerHeadroomCase ("Processor/Fir48k/Steady", { 48000.0, false, false, 200.0 });
    registerHeadroomCase ("Processor/Fir48k/KnobMoving", { 48000.0, false, true, 100.0 });
    registerHeadroomCase ("Processor/Fir192k/Steady", { 192000.0, false, false, 50.0 });
    registerHeadroomCase ("Processor/Fir192k/KnobMoving", { 192000.0, false, true, 25.0 });
    // At 384 kHz the limiter's tail delay is a single sample; a block should cost what it
    // costs at 192 kHz, so the target is half the 192 kHz one.
    registerHeadroomCase ("Processor/Fir384k/Steady", { 384000.0, false, false, 25.0 });
    registerHeadroomCase ("Processor/Iir48k/Steady", { 48000.0, true, false, 300.0 });
    benchmark::RegisterBenchmark ("Processor/Fir192k/ForcedPushBlock", runForcedPushBlock)
        ->UseManualTime()
        ->Iterations (std::max (1, forcedRepeats))
        ->Unit (benchmark::kMicrosecond);
}

/** Takes this binary's own options out of argv so that Google Benchmark sees only its own. */
void parseOwnOptions (int& argc, char** argv)
{
    int kept = 1;
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg (argv[i]);
        if (arg.rfind ("--audio_seconds=", 0) == 0)
            audioSecondsPerCase = std::max (0.01, std::atof (arg.c_str() + std::strlen ("--audio_seconds=")));
        else if (arg == "--portable_variants")
            VariantChoice::forcePortable (true); // what the wide variant is worth, measured
        else if (arg.rfind ("--forced_repeats=", 0) == 0)
            forcedRepeats = std::atoi (arg.c_str() + std::strlen ("--forced_repeats="));
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
}
} // namespace
} // namespace SLV::Bench

int main (int argc, char** argv)
{
    // Parameters and value trees need the message manager and the framework's singletons.
    juce::ScopedJuceInitialiser_GUI framework;

    SLV::Bench::parseOwnOptions (argc, argv);
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    SLV::Bench::registerProcessorBenchmarks();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
