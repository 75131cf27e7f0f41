#pragma once
// Work split over threads: consecutive runs of items of about equal weight, each run on a thread.

#include <cstddef>
#include <thread>
#include <vector>

namespace kestrin {

// The first item of each of at most Runs consecutive runs of about equal total weight, then the
// number of items: run r holds the items from result[r] up to result[r + 1].
inline std::vector<size_t> EqualRuns(const std::vector<size_t>& Weights, size_t Runs) {
    size_t total = 0;
    for (size_t w : Weights)
        total += w;
    std::vector<size_t> starts{0};
    for (size_t i = 0, done = 0; i < Weights.size() && starts.size() < Runs; ++i) {
        done += Weights[i];
        if (done * Runs >= total * starts.size())
            starts.push_back(i + 1);
    }
    starts.push_back(Weights.size());
    return starts;
}

// Run(0) .. Run(Runs - 1), each on a thread of its own (Run(0) on this one).
template <class F> void OnThreads(size_t Runs, const F& Run) {
    std::vector<std::thread> threads;
    for (size_t run = 1; run < Runs; ++run)
        threads.emplace_back(Run, run);
    if (Runs > 0)
        Run(0);
    for (std::thread& thread : threads)
        thread.join();
}

} // namespace kestrin
