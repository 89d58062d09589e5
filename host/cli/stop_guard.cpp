#include "host/cli/stop_guard.h"

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "host/cli/exit_status.h"
#include "host/cli/interrupt.h"
#include "host/cli/progress_bar.h"

namespace cli {

// The line showing a busy step, drawn and cleared by the guard and cleared by a step that ends.
class BusyLine {
 public:
  void show(const char* label, long seconds) {
    if (seconds == shown_) return;
    std::fprintf(stderr, "\r%-14s %ld s", label, seconds);
    std::fflush(stderr);
    shown_ = seconds;
  }
  void clear() {
    if (shown_ < 0) return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    shown_ = -1;
  }

 private:
  long shown_ = -1;
};

// The steps running now and the temporary files, under one lock.
class StepRegistry {
 public:
  static StepRegistry& instance() {
    static StepRegistry* registry = new StepRegistry();  // never destroyed: the guard may outlive main
    return *registry;
  }
  std::mutex lock;
  std::vector<BusyStep*> steps;
  std::vector<std::string> temporaries;
  bool stopReported = false;
  BusyLine line;

  // The latest step, or null; under lock.
  const BusyStep* latest() const { return steps.empty() ? nullptr : steps.back(); }
  static const std::string& nameOf(const BusyStep& step) { return step.name_; }
  static const char* labelOf(const BusyStep& step) { return step.label_; }
  static bool countedOf(const BusyStep& step) { return step.counted_; }
  static std::chrono::steady_clock::time_point startOf(const BusyStep& step) { return step.start_; }
};

namespace {

constexpr std::chrono::milliseconds kLook{20};
constexpr std::chrono::milliseconds kShowAfter{400};

// A stop the work did not make by itself in time.
[[noreturn]] void endTheProcess(StepRegistry& registry) {
  registry.line.clear();
  const BusyStep* step = registry.latest();
  std::fprintf(stderr, "lorq: %s: stopped\n", step ? StepRegistry::nameOf(*step).c_str() : "lorq");
  for (const std::string& path : registry.temporaries) unlink(path.c_str());
  _exit(int(ExitStatus::stopped));
}

extern "C" void onInputCutShort(int) {
  static const char kMessage[] = "lorq: an input file was cut short by another program while it was read\n";
  const ssize_t written = write(STDERR_FILENO, kMessage, sizeof kMessage - 1);
  (void)written;
  StepRegistry& registry = StepRegistry::instance();
  // Another thread holding the lock may be changing the list: its files are left then.
  if (registry.lock.try_lock()) {
    for (const std::string& path : registry.temporaries) unlink(path.c_str());
  }
  _exit(int(ExitStatus::notWellFormed));
}

void guard() {
  StepRegistry& registry = StepRegistry::instance();
  for (;;) {
    std::this_thread::sleep_for(kLook);
    const auto now = std::chrono::steady_clock::now();
    if (interrupted()) {
      const auto deadline = now + kStopGrace;
      while (std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(kLook / 4);
      std::lock_guard<std::mutex> hold(registry.lock);
      if (registry.stopReported) return;
      endTheProcess(registry);
    }
    std::lock_guard<std::mutex> hold(registry.lock);
    const BusyStep* step = registry.latest();
    if (step == nullptr || StepRegistry::countedOf(*step) || !progressBarsWanted()) {
      registry.line.clear();
      continue;
    }
    const auto running = now - StepRegistry::startOf(*step);
    if (running >= kShowAfter) {
      registry.line.show(StepRegistry::labelOf(*step),
                         long(std::chrono::duration_cast<std::chrono::seconds>(running).count()));
    }
  }
}

}  // namespace

void startStopGuard() {
  static std::once_flag once;
  std::call_once(once, [] { std::thread(guard).detach(); });
}

void startTestInterruptTimer() {
  const char* value = std::getenv("LORQ_TEST_INTERRUPT_AFTER_MS");
  if (value == nullptr) return;
  const long after = std::strtol(value, nullptr, 10);
  sigevent event{};
  event.sigev_notify = SIGEV_SIGNAL;
  event.sigev_signo = SIGINT;
  timer_t timer;
  if (timer_create(CLOCK_MONOTONIC, &event, &timer) != 0) return;
  itimerspec when{};
  when.it_value.tv_sec = after / 1000;
  when.it_value.tv_nsec = after % 1000 * 1000000 + 1;  // a zero time would disarm it
  timer_settime(timer, 0, &when, nullptr);
}

void guardWorkOf(uint64_t pixels, uint64_t bytes) {
  // About a megapixel or a megabyte takes the slowest decoder some 50 ms.
  constexpr uint64_t kLargePixels = uint64_t(1) << 20, kLargeBytes = uint64_t(1) << 20;
  if (pixels >= kLargePixels || bytes >= kLargeBytes) startStopGuard();
}

void registerTemporaryFile(const std::string& path) {
  StepRegistry& registry = StepRegistry::instance();
  std::lock_guard<std::mutex> hold(registry.lock);
  registry.temporaries.push_back(path);
}

void forgetTemporaryFile(const std::string& path) {
  StepRegistry& registry = StepRegistry::instance();
  std::lock_guard<std::mutex> hold(registry.lock);
  auto& files = registry.temporaries;
  files.erase(std::remove(files.begin(), files.end(), path), files.end());
}

void catchInputsCutShort() {
  static std::once_flag once;
  std::call_once(once, [] {
    StepRegistry::instance();  // made here, never in the handler
    struct sigaction action {};
    action.sa_handler = onInputCutShort;
    sigemptyset(&action.sa_mask);
    sigaction(SIGBUS, &action, nullptr);
  });
}

void noteStopReported() {
  StepRegistry& registry = StepRegistry::instance();
  std::lock_guard<std::mutex> hold(registry.lock);
  registry.stopReported = true;
}

BusyStep::BusyStep(const std::string& name, const char* label)
    : name_(name), label_(label), start_(std::chrono::steady_clock::now()), counted_(label == nullptr) {
  StepRegistry& registry = StepRegistry::instance();
  {
    std::lock_guard<std::mutex> hold(registry.lock);
    registry.steps.push_back(this);
  }
  // LORQ_TEST_STALL_STEP=LABEL: that step sleeps without looking at the interrupt flag, as a
  // library call does that decodes a whole picture at once, and says so if nothing ended it.
  const char* stalled = std::getenv("LORQ_TEST_STALL_STEP");
  if (stalled != nullptr && label != nullptr && std::string(stalled) == label) {
    std::this_thread::sleep_for(std::chrono::seconds(10));
    std::fprintf(stderr, "lorq: the stalled step went on\n");
  }
}

BusyStep::~BusyStep() {
  StepRegistry& registry = StepRegistry::instance();
  std::lock_guard<std::mutex> hold(registry.lock);
  auto& steps = registry.steps;
  steps.erase(std::remove(steps.begin(), steps.end(), this), steps.end());
  registry.line.clear();
}

void BusyStep::counted() {
  StepRegistry& registry = StepRegistry::instance();
  std::lock_guard<std::mutex> hold(registry.lock);
  counted_ = true;
  registry.line.clear();
}

}  // namespace cli
