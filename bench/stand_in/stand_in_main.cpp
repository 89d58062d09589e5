// The runner of the stand-in (benchmark/benchmark.h): --benchmark_filter=REGEX,
// --benchmark_repetitions=N and --benchmark_report_aggregates_only=true|false, as the library
// reads them; every other argument is refused.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "benchmark/benchmark.h"

namespace benchmark {
namespace internal {

// A function-local static is constructed on first use, so the BENCHMARK macros, which register
// during static initialization of other source files, find a ready list whatever the
// initialization order.
std::vector<std::unique_ptr<Benchmark>>& registered() {
  static std::vector<std::unique_ptr<Benchmark>> all;
  return all;
}

// Takes ownership. The returned pointer lets Unit and UseRealTime be chained after registration,
// and it stays valid when the vector grows, because only the unique_ptrs move.
Benchmark* Register(Benchmark* benchmark) {
  registered().emplace_back(benchmark);
  return benchmark;
}

}  // namespace internal
}  // namespace benchmark

namespace {

using benchmark::Counter;
using benchmark::State;
using benchmark::TimeUnit;
using benchmark::internal::Benchmark;

constexpr double kTargetSeconds = 0.5;

// The outcome of one repetition, or of an aggregate, where iterations holds the number of
// repetitions instead.
struct Run {
  double secondsPerIteration;
  int64_t iterations;
  std::map<std::string, double> counters;
};

const char* unitName(TimeUnit unit) {
  switch (unit) {
    case benchmark::kSecond: return "s";
    case benchmark::kMillisecond: return "ms";
    case benchmark::kMicrosecond: return "us";
    default: return "ns";
  }
}

double inUnit(double seconds, TimeUnit unit) {
  switch (unit) {
    case benchmark::kSecond: return seconds;
    case benchmark::kMillisecond: return seconds * 1e3;
    case benchmark::kMicrosecond: return seconds * 1e6;
    default: return seconds * 1e9;
  }
}

// One repetition: a single iteration to learn the cost, then as many as fill the target time.
bool runOnce(const Benchmark& benchmark, Run& run, std::string& error) {
  int64_t iterations = 1;
  for (;;) {
    // Each attempt starts with a fresh State, so only the last, long enough one is reported.
    State state(iterations);
    benchmark.run(state);
    if (state.failed()) {
      error = state.error();
      return false;
    }
    const double seconds = state.seconds();
    // The iteration limit ends the search for a benchmark whose timed part is too short to ever
    // reach the target.
    if (seconds >= kTargetSeconds || iterations >= 1000000000) {
      run.secondsPerIteration = seconds / double(iterations);
      run.iterations = iterations;
      for (const auto& [name, counter] : state.counters) {
        // Rates are divided by the time of the whole attempt, since the benchmarks give totals
        // over all iterations.
        run.counters[name] = counter.flags == Counter::kIsRate ? counter.value / seconds : counter.value;
      }
      return true;
    }
    // With no measurable time, 1 ns is assumed, which avoids a division by zero and asks for 550
    // million iterations.
    const double perIteration = seconds > 0 ? seconds / double(iterations) : 1e-9;
    // Aims 10% past the target so that the next attempt probably suffices: at 20 ms per iteration,
    // 0.55 / 0.02 rounds up to 28, or 0.56 s.
    const double wanted = std::ceil(kTargetSeconds * 1.1 / perIteration);
    // At least doubling guarantees progress when the estimate is too low; the estimate is capped
    // while still a double, before it becomes an integer.
    iterations = std::max<int64_t>(iterations * 2, std::min<double>(wanted, 1e9));
  }
}

void print(const std::string& name, TimeUnit unit, const Run& run) {
  std::string counters;
  for (const auto& [counter, value] : run.counters) {
    char text[64];
    std::snprintf(text, sizeof text, " %s=%.6g/s", counter.c_str(), value);
    counters += text;
  }
  const double time = inUnit(run.secondsPerIteration, unit);
  // The same wall-clock time fills both the Time and CPU columns, as no CPU time is measured.
  std::printf("%-48s %10.3g %-2s %10.3g %-2s %10lld%s\n", name.c_str(), time, unitName(unit), time, unitName(unit),
              static_cast<long long>(run.iterations), counters.c_str());
}

// Needs at least one run. Any kind other than "median" and "mean" yields the standard deviation.
Run aggregate(const std::vector<Run>& runs, const char* kind) {
  Run result{0, int64_t(runs.size()), {}};
  const auto pick = [&](const auto& valueOf) {
    std::vector<double> values;
    for (const Run& r : runs) values.push_back(valueOf(r));
    std::sort(values.begin(), values.end());
    double mean = 0;
    for (double v : values) mean += v / double(values.size());
    if (std::strcmp(kind, "median") == 0) {
      const size_t n = values.size();
      return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    }
    if (std::strcmp(kind, "mean") == 0) return mean;
    double spread = 0;
    for (double v : values) spread += (v - mean) * (v - mean);
    // The sample deviation, dividing by n - 1: 10, 12 and 14 give sqrt(8 / 2) = 2. A single run
    // gives 0.
    return values.size() > 1 ? std::sqrt(spread / double(values.size() - 1)) : 0.0;
  };
  result.secondsPerIteration = pick([](const Run& r) { return r.secondsPerIteration; });
  for (const auto& [name, value] : runs.front().counters) {
    (void)value;
    // Names come from the first run, and at() throws if a later one lacks them, so every
    // repetition must set the same counters.
    result.counters[name] = pick([&name](const Run& r) { return r.counters.at(name); });
  }
  return result;
}

bool startsWith(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

}  // namespace

int main(int argc, char** argv) {
  std::regex filter(".*");
  int repetitions = 1;
  bool aggregatesOnly = false;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (startsWith(arg, "--benchmark_filter=")) {
      filter = std::regex(arg + std::strlen("--benchmark_filter="));
    } else if (startsWith(arg, "--benchmark_repetitions=")) {
      // Text that is not a number reads as 0 and is raised to one repetition.
      repetitions = std::max(1, std::atoi(arg + std::strlen("--benchmark_repetitions=")));
    } else if (startsWith(arg, "--benchmark_report_aggregates_only=")) {
      aggregatesOnly = std::strcmp(arg + std::strlen("--benchmark_report_aggregates_only="), "true") == 0;
    } else {
      std::fprintf(stderr, "%s: unknown argument %s\n", argv[0], arg);
      return 2;
    }
  }
  std::printf("%-48s %13s %13s %10s\n", "Benchmark", "Time", "CPU", "Iterations");
  std::printf("%s\n", std::string(90, '-').c_str());
  for (const auto& benchmark : benchmark::internal::registered()) {
    // The expression may match any part of the name, including the "/real_time" suffix.
    if (!std::regex_search(benchmark->name(), filter)) continue;
    std::vector<Run> runs;
    std::string error;
    for (int r = 0; r < repetitions; ++r) {
      Run run;
      if (!runOnce(*benchmark, run, error)) break;
      runs.push_back(run);
      // A single repetition is printed even when only aggregates are wanted, because none are
      // computed for it.
      if (!aggregatesOnly || repetitions == 1) print(benchmark->name(), benchmark->unit(), run);
    }
    // Skips the aggregates after a failure, when runs may be incomplete or empty.
    if (!error.empty()) {
      std::printf("%-48s ERROR OCCURRED: '%s'\n", benchmark->name().c_str(), error.c_str());
      continue;
    }
    if (repetitions > 1) {
      for (const char* kind : {"mean", "median", "stddev"}) {
        print(benchmark->name() + "_" + kind, benchmark->unit(), aggregate(runs, kind));
      }
    }
  }
  return 0;
}
