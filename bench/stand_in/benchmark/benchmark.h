// A stand-in for the part of Google Benchmark that the benchmarks here use, for the cross build
// of the Windows module, for which no build of the library is packaged. Each benchmark runs for
// about half a second of timed work (at least once), the runs are repeated as
// --benchmark_repetitions says, and the lines it prints have the shape of the library's console
// output (name, times, iterations, counters), the mean, median and spread of the repetitions
// included, so that one script reads both. Rates are per second of timed wall-clock time.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace benchmark {

enum TimeUnit { kNanosecond, kMicrosecond, kMillisecond, kSecond };

struct Counter {
  enum Flags { kDefaults = 0, kIsRate = 1 };
  double value = 0;
  Flags flags = kDefaults;
  Counter() = default;
  Counter(double v, Flags f = kDefaults) : value(v), flags(f) {}  // NOLINT: converts as the library's does
};

class State {
 public:
  explicit State(int64_t iterations) : wanted_(iterations) {}

  struct Iterator {
    State* state;
    int64_t left;
    bool operator!=(const Iterator&) const {
      if (left > 0 && !state->failed_) return true;
      state->finish();
      return false;
    }
    void operator++() { --left; }
    struct __attribute__((unused)) Value {};  // the loop variable, never read
    Value operator*() const { return {}; }
  };
  Iterator begin() {
    start();
    return {this, wanted_};
  }
  Iterator end() { return {this, 0}; }

  void PauseTiming() { timed_ += Clock::now() - since_; }
  void ResumeTiming() { since_ = Clock::now(); }
  void SkipWithError(const char* message) {
    failed_ = true;
    error_ = message;
  }
  int64_t iterations() const { return wanted_; }

  std::map<std::string, Counter> counters;

  // For the runner.
  double seconds() const { return std::chrono::duration<double>(timed_).count(); }
  bool failed() const { return failed_; }
  const std::string& error() const { return error_; }

 private:
  using Clock = std::chrono::steady_clock;
  void start() { since_ = Clock::now(); }
  void finish() {
    if (!finished_) timed_ += Clock::now() - since_;
    finished_ = true;
  }
  int64_t wanted_;
  Clock::time_point since_{};
  Clock::duration timed_{};
  bool failed_ = false;
  bool finished_ = false;
  std::string error_;
};

template <typename T>
inline void DoNotOptimize(T const& value) {
  asm volatile("" : : "r,m"(value) : "memory");
}

namespace internal {

class Benchmark {
 public:
  Benchmark(std::string name, std::function<void(State&)> run) : name_(std::move(name)), run_(std::move(run)) {}
  Benchmark* Unit(TimeUnit unit) {
    unit_ = unit;
    return this;
  }
  // Rates are always per wall-clock second here; the name takes the library's suffix.
  Benchmark* UseRealTime() {
    name_ += "/real_time";
    return this;
  }
  const std::string& name() const { return name_; }
  TimeUnit unit() const { return unit_; }
  void run(State& state) const { run_(state); }

 private:
  std::string name_;
  std::function<void(State&)> run_;
  TimeUnit unit_ = kNanosecond;
};

Benchmark* Register(Benchmark* benchmark);

}  // namespace internal
}  // namespace benchmark

#define LORQ_BENCHMARK_JOIN2(a, b) a##b
#define LORQ_BENCHMARK_JOIN(a, b) LORQ_BENCHMARK_JOIN2(a, b)
#define BENCHMARK(fn)                                                                \
  static ::benchmark::internal::Benchmark* LORQ_BENCHMARK_JOIN(lorq_bm_, __LINE__) = \
      ::benchmark::internal::Register(new ::benchmark::internal::Benchmark(#fn, fn))
#define BENCHMARK_CAPTURE(fn, label, ...)                                            \
  static ::benchmark::internal::Benchmark* LORQ_BENCHMARK_JOIN(lorq_bm_, __LINE__) = \
      ::benchmark::internal::Register(new ::benchmark::internal::Benchmark(          \
          #fn "/" #label, [](::benchmark::State& lorq_state) { fn(lorq_state, __VA_ARGS__); }))
