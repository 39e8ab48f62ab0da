// The closing report of a benchmark program: every figure beside the
// yardstick measured in the same run, and PASS or FALLS SHORT against its
// target, so that a reader of a noisy machine's run compares like with like.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace qv::bench {

// Prints as the console reporter does and keeps every repetition's figures,
// so that the report takes the median of each benchmark.
class RecordingReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      // The repetitions themselves, or only their median where the
      // aggregates alone are reported.
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if ((run.run_type != Run::RT_Iteration && !median) || run.iterations == 0 || run.error_occurred) continue;
      // Named as registered, without what Repetitions and UseRealTime add.
      std::string name = run.run_name.str();
      for (const char* added : {"/real_time", "/repeats:"}) {
        if (const size_t at = name.find(added); at != std::string::npos) name.resize(at);
      }
      Figures& figures = by_name_[name];
      figures.seconds.push_back(run.real_accumulated_time / static_cast<double>(run.iterations));
      figures.cpu_seconds.push_back(run.cpu_accumulated_time / static_cast<double>(run.iterations));
      for (const auto& [counter, value] : run.counters) figures.counters[counter].push_back(value.value);
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // The median real time of one iteration, in seconds.
  std::optional<double> Seconds(const std::string& name) const {
    const auto found = by_name_.find(name);
    if (found == by_name_.end()) return std::nullopt;
    return Median(found->second.seconds);
  }
  // The median and the fastest processor time of one iteration, in
  // seconds: on a shared machine the wall clock also counts the time a
  // benchmark waited for its core, and the fastest repetition is the one
  // least disturbed by others.
  std::optional<double> CpuSeconds(const std::string& name) const {
    const auto found = by_name_.find(name);
    if (found == by_name_.end()) return std::nullopt;
    return Median(found->second.cpu_seconds);
  }
  std::optional<double> FastestCpuSeconds(const std::string& name) const {
    const auto found = by_name_.find(name);
    if (found == by_name_.end() || found->second.cpu_seconds.empty()) return std::nullopt;
    return *std::min_element(found->second.cpu_seconds.begin(), found->second.cpu_seconds.end());
  }
  std::optional<double> Milliseconds(const std::string& name) const {
    const std::optional<double> s = Seconds(name);
    return s ? std::optional<double>(*s * 1e3) : std::nullopt;
  }
  // The median of a counter (rates as the console shows them).
  std::optional<double> Counter(const std::string& name, const std::string& counter) const {
    const auto found = by_name_.find(name);
    if (found == by_name_.end()) return std::nullopt;
    const auto values = found->second.counters.find(counter);
    if (values == found->second.counters.end()) return std::nullopt;
    return Median(values->second);
  }

 private:
  struct Figures {
    std::vector<double> seconds;
    std::vector<double> cpu_seconds;
    std::map<std::string, std::vector<double>> counters;
  };
  static double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
  }
  std::map<std::string, Figures> by_name_;
};

inline const char* Verdict(bool pass) { return pass ? "PASS" : "FALLS SHORT"; }

// One line of the report: what was measured, its figure, and the target it
// is held to (a figure at least `target` when `higher_is_better`, else at
// most). A figure that did not run (a filter left it out) says so.
inline void PrintCheck(const std::string& what, std::optional<double> figure, const char* unit, double target,
                       bool higher_is_better, const std::string& yardstick = {}) {
  if (!figure) {
    std::printf("  %-58s not run\n", what.c_str());
    return;
  }
  const bool pass = higher_is_better ? *figure >= target : *figure <= target;
  std::printf("  %-58s %9.3f %-6s (target %s %.3f)%s%s  %s\n", what.c_str(), *figure, unit, higher_is_better ? ">=" : "<=",
              target, yardstick.empty() ? "" : "  ", yardstick.c_str(), Verdict(pass));
}

// a / b when both ran.
inline std::optional<double> Ratio(std::optional<double> a, std::optional<double> b) {
  if (!a || !b || *b == 0) return std::nullopt;
  return *a / *b;
}

inline void PrintHeading(const char* title) { std::printf("\n==== %s ====\n", title); }

// The body of a benchmark program's main: runs the benchmarks the command
// line selects (interleaved at random unless it says otherwise, when
// `interleave`), then prints the closing report from their figures.
template <class Report>
int RunAndReport(int argc, char** argv, Report report, bool interleave = false) {
  std::vector<char*> args(argv, argv + argc);
  static char interleaving[] = "--benchmark_enable_random_interleaving=true";
  if (interleave) args.insert(args.begin() + 1, interleaving);
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  RecordingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  report(reporter);
  benchmark::Shutdown();
  return 0;
}

}  // namespace qv::bench
