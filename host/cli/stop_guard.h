// The stop after Ctrl-C for work that cannot stop itself. Most of lorq's long steps look at the
// interrupt flag between rows or reports and end by themselves; a library call that decodes or
// scales a whole picture at once cannot. The guard, a thread of its own, waits for the flag; when
// the work has not ended kStopGrace after it, the guard says which file was stopped, removes the
// temporary outputs and ends the process with the status of a stop.
//
// The thread starts with the first work that may run long (guardWorkOf): a process with a second
// thread pays for it in every change of its memory map, a tenth of a small logo's conversion.
// Smaller work ends within milliseconds and meets a Ctrl-C at its next look at the flag.
//
// While a step marked with BusyStep runs longer than a moment, the guard also shows on standard
// error what it is doing and for how long, where no progress bar counts its rows.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace cli {

constexpr std::chrono::milliseconds kStopGrace{120};

// Starts the guard's thread; once per process (later calls do nothing).
void startStopGuard();
// LORQ_TEST_INTERRUPT_AFTER_MS=n: SIGINT n milliseconds after this call (at the start of the
// process), the tests' way to press Ctrl-C in the middle of a step that makes no progress
// reports. A timer of the system sends it, so that the test sees the guard start as it would.
void startTestInterruptTimer();
// Starts the guard before work of that many pixels (to decode, scale or write) or bytes (to
// decode), when either is large enough to take more than a few milliseconds.
void guardWorkOf(uint64_t pixels, uint64_t bytes = 0);

// A temporary output the guard removes when it ends the process.
void registerTemporaryFile(const std::string& path);
void forgetTemporaryFile(const std::string& path);

// Reading a mapped input that another program has cut short raises SIGBUS. Once this is called,
// that ends lorq as for a damaged file (a one-line message, the temporary outputs removed, the
// status of a file that is not well formed) rather than by the signal.
void catchInputsCutShort();

// Tells the guard that the stop was reported and the process is ending by itself.
void noteStopReported();

// Marks one long step: name is the file, for the message of a stop; label is what the step does
// ("decoding", "scaling"), or null for a step whose progress is always shown otherwise. Steps on
// several threads (-j) are all known; the latest one started is the one shown.
class BusyStep {
 public:
  BusyStep(const std::string& name, const char* label);
  ~BusyStep();
  BusyStep(const BusyStep&) = delete;
  BusyStep& operator=(const BusyStep&) = delete;
  // Whether a progress bar counts this step's rows, so the guard need not show it.
  void counted();

 private:
  friend class StepRegistry;
  std::string name_;
  const char* label_;
  std::chrono::steady_clock::time_point start_;
  bool counted_ = false;
};

}  // namespace cli
