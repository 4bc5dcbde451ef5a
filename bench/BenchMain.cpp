// The benchmark program's entry: one QApplication for the widget benchmarks,
// offscreen unless a platform is chosen, and Google Benchmark's own options.
#include <benchmark/benchmark.h>

#include <QApplication>

#include "UiStart.h"

int main(int argc, char** argv)
{
    if (argc >= 2 && argv[1] == brennix::bench::start_child_word)
        return brennix::bench::run_start_child(argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
