#include "support/AlternatingRounds.h"
#include "support/ApplicationChild.h"

#include <benchmark/benchmark.h>

int main(int argc, char** argv)
{
    if (argc == 2 && argv[1] == bench::ApplicationChildArgument)
        return bench::measureApplication();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The ratios are reported, not enforced: a loaded machine must not fail a run.
    bench::printRatioSummary();
    return 0;
}
