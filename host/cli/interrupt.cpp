/*
 * Keeps one flag that both signals set and nothing clears, so once a stop is asked for,
 * interrupted() stays true.
 */
#include "host/cli/interrupt.h"

#include <csignal>

namespace cli {
namespace {

volatile std::sig_atomic_t interruptFlag = 0;

extern "C" void onInterrupt(int) { interruptFlag = 1; }

// Each signal is reset separately: a SIGTERM after a SIGINT is still caught once.
void catchOnce(int signal) {
  struct sigaction action {};
  action.sa_handler = onInterrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESETHAND;  // the next one takes the default action
  sigaction(signal, &action, nullptr);
}

}  // namespace

void installInterruptHandler() {
  catchOnce(SIGINT);
  catchOnce(SIGTERM);
  std::signal(SIGPIPE, SIG_IGN);
}

bool interrupted() { return interruptFlag != 0; }

}  // namespace cli
