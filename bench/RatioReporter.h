// The console report of a benchmark program, keeping each benchmark's time per iteration so that the
// program can print its ratios to the floor (memcpy of the same bytes, or the bare library call).
// With repetitions the time is their median, also when only the aggregates are reported.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace benchsupport {

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            const std::string name = run.run_name.str();
            if (run.run_type == Run::RT_Iteration)
                runs_[name].push_back(run.GetAdjustedRealTime());
            else if (run.aggregate_name == "median")
                medians_[name] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // The median time per iteration of a benchmark, or 0 when it did not run.
    double medianTime(const std::string& name) const {
        const auto median = medians_.find(name);
        if (median != medians_.end()) return median->second;
        const auto found = runs_.find(name);
        if (found == runs_.end() || found->second.empty()) return 0.0;
        std::vector<double> times = found->second;
        const auto middle = times.begin() + static_cast<std::ptrdiff_t>(times.size() / 2);
        std::nth_element(times.begin(), middle, times.end());
        if (times.size() % 2 == 1) return *middle;
        return (*middle + *std::max_element(times.begin(), middle)) / 2.0;
    }

    // The benchmarks that ran, by name.
    std::vector<std::string> names() const {
        std::vector<std::string> all;
        for (const auto& entry : runs_)
            all.push_back(entry.first);
        for (const auto& entry : medians_)
            if (runs_.count(entry.first) == 0) all.push_back(entry.first);
        std::sort(all.begin(), all.end());
        return all;
    }

    // "<name> <ratio> x <floor text>", from the medians; nothing when either did not run.
    void printRatio(const std::string& name, const std::string& floor, const char* floorText) const {
        const double time = medianTime(name);
        const double base = medianTime(floor);
        if (time <= 0.0 || base <= 0.0) return;
        std::printf("%-32s %8.2f x %s (medians)\n", name.c_str(), time / base, floorText);
    }

private:
    std::map<std::string, std::vector<double>> runs_;
    std::map<std::string, double> medians_;
};

}  // namespace benchsupport
