// The page commands on a 500-page Group 4 document, each next to `cp` of the
// same file in the same run. A page edit rewrites the whole file (through a
// temporary file renamed over it and flushed to disk), so `cp` is the
// floor; the counter "x_cp" gives each command's time as a multiple of the
// copy.
//
//   build/bench/bench_page_edit --benchmark_repetitions=1 --benchmark_min_time=0.5

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "G4Document.h"

namespace fs = std::filesystem;

namespace {

constexpr int kPages = 500;

struct Files {
    benchdoc::ScratchFolder scratch;
    fs::path pristine = scratch.path / "pristine.tif";
    fs::path work = scratch.path / "D0101120000001.tif";
    fs::path onePage = scratch.path / "one.tif";
    fs::path copy = scratch.path / "copy.tif";
    Files() {
        benchdoc::WriteG4Document(pristine, kPages);
        benchdoc::WriteG4Document(onePage, 1);
    }
    static std::string Quote(const fs::path& p) { return "'" + p.string() + "'"; }
    static double Run(const std::string& command) {
        const auto start = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
};

Files& Shared() {
    static Files files;
    return files;
}

// The quire command of the same build: <build>/bin beside <build>/bench.
std::string Quire() {
    const fs::path bin = fs::canonical("/proc/self/exe").parent_path().parent_path() / "bin";
    return Files::Quote(bin / "quire") + " --home " + Files::Quote(Shared().scratch.path);
}

// Each iteration first restores the work file with `cp` from the pristine
// copy, timed, so the ratio compares runs made moments apart.
void RunCommand(benchmark::State& state, const std::string& command) {
    Files& f = Shared();
    double commandTotal = 0;
    double cpTotal = 0;
    for (auto _ : state) {
        state.PauseTiming();
        cpTotal += Files::Run("cp " + Files::Quote(f.pristine) + " " + Files::Quote(f.work));
        state.ResumeTiming();
        const double seconds = Files::Run(command);
        state.SetIterationTime(seconds);
        commandTotal += seconds;
    }
    state.counters["x_cp"] = commandTotal / cpTotal;
    state.counters["MB"] = static_cast<double>(fs::file_size(f.pristine)) / 1e6;
}

void BM_Cp(benchmark::State& state) {
    Files& f = Shared();
    for (auto _ : state) {
        state.SetIterationTime(
            Files::Run("cp " + Files::Quote(f.pristine) + " " + Files::Quote(f.copy)));
    }
    state.counters["MB"] = static_cast<double>(fs::file_size(f.pristine)) / 1e6;
}

void BM_PageDelete(benchmark::State& state) {
    RunCommand(state, Quire() + " page delete " + Files::Quote(Shared().work) + " 250");
}

void BM_PageInsert(benchmark::State& state) {
    RunCommand(state, Quire() + " page insert " + Files::Quote(Shared().onePage) + " " +
                          Files::Quote(Shared().work) + " 250");
}

void BM_PageMove(benchmark::State& state) {
    RunCommand(state, Quire() + " page move " + Files::Quote(Shared().work) + " 100 400");
}

}  // namespace

BENCHMARK(BM_Cp)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageDelete)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageInsert)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageMove)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
