// The watched folder: how fast a folder of 500 single-page Group 4 scans
// becomes documents, and how long a file waits from its close after writing
// until its document is in the batch. Last line: a JSON object.

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>
#include <vector>

#include "bench/BenchTiming.h"
#include "bench/G4Document.h"
#include "scan/watch/FolderWatcher.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

std::size_t Documents(const fs::path& batch) {
    std::size_t n = 0;
    for (const auto& e : fs::directory_iterator(batch)) n += e.path().extension() == ".tif";
    return n;
}

}  // namespace

int main(int argc, char** argv) {
    const int files = argc > 1 ? std::atoi(argv[1]) : 500;
    const int probes = argc > 2 ? std::atoi(argv[2]) : 20;
    benchdoc::ScratchFolder scratch;
    const fs::path page = scratch.path / "page.tif";
    benchdoc::WriteG4Document(page, 1);

    // Throughput: every file is there when watching starts.
    quire::watch::WatchSettings s;
    s.folder = scratch.path / "in";
    s.batch = scratch.path / "batch";
    s.settle = 0ms;
    fs::create_directories(s.folder);
    for (int i = 0; i < files; ++i)
        fs::copy_file(page, s.folder / ("scan" + std::to_string(i) + ".tif"));
    double importMs = 0;
    {
        quire::watch::FolderWatcher watcher(s, {});
        importMs = benchdoc::TimeMs([&] {
            while (Documents(s.batch) < static_cast<std::size_t>(files)) watcher.Pass();
        });
    }

    // Latency: a watcher waiting on the folder, one file at a time.
    quire::watch::WatchSettings w = s;
    w.folder = scratch.path / "in2";
    w.batch = scratch.path / "batch2";
    w.settle = 3000ms;
    fs::create_directories(w.folder);
    std::vector<double> latencies;
    {
        quire::watch::FolderWatcher watcher(w, {});
        std::atomic<bool> stop{false};
        std::thread runner([&] { watcher.Run(stop); });
        for (int i = 0; i < probes; ++i) {
            const std::size_t before = Documents(w.batch);
            fs::copy_file(page, w.folder / ("probe" + std::to_string(i) + ".tif"));
            const auto closed = std::chrono::steady_clock::now();
            while (Documents(w.batch) == before) std::this_thread::sleep_for(1ms);
            latencies.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - closed)
                    .count());
            std::this_thread::sleep_for(50ms);
        }
        stop = true;
        runner.join();
    }
    const double worst = *std::max_element(latencies.begin(), latencies.end());
    std::printf("imported %d single-page G4 TIFFs in %.0f ms\n", files, importMs);
    std::printf(
        "{\"bench\":\"watch_folder\",\"files\":%d,\"files_per_second\":%.1f,"
        "\"latency_ms_median\":%.1f,\"latency_ms_max\":%.1f,\"latency_target_ms\":1000,"
        "\"latency_ok\":%s}\n",
        files, files * 1000.0 / importMs, benchdoc::Median(latencies), worst,
        worst <= 1000 ? "true" : "false");
    return 0;
}
