/*
 * Redraws one line on standard error as work advances. Each report becomes a whole percentage, and
 * the line is rewritten only when that or the message changes; clearing also resets what was
 * remembered.
 */
#include "host/cli/progress_bar.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>

namespace cli {
namespace {
constexpr int kBarWidth = 30;
std::atomic<bool> barsAllowed{true};
}  // namespace

bool standardErrorIsTerminal() { return isatty(STDERR_FILENO) == 1; }

bool progressBarsWanted() { return barsAllowed && standardErrorIsTerminal(); }

void allowProgressBars(bool allowed) { barsAllowed = allowed; }

ProgressBar::ProgressBar(bool enabled) : enabled_(enabled) {}

ProgressBar::~ProgressBar() { clear(); }

void ProgressBar::show(const std::string& message, uint32_t total, int32_t position) {
  if (!enabled_) return;
  if (position == -2) {
    clear();
    return;
  }
  // Held in 64 bits so that the multiplication by 100 cannot overflow.
  const int64_t reached = position < 0 ? 0 : position;
  const int percent = total == 0 ? 0 : int(std::min<int64_t>(100, reached * 100 / total));
  if (percent == lastPercent_ && message == lastMessage_) return;
  draw(message, percent);
}

void ProgressBar::draw(const std::string& message, int percent) {
  // Rounds down: 50 of 200 is 25 percent, which fills 7 of the 30 cells.
  const int filled = percent * kBarWidth / 100;
  std::string bar(size_t(filled), '#');
  bar.append(size_t(kBarWidth - filled), '.');
  std::fprintf(stderr, "\r%-14s [%s] %3d%%", message.c_str(), bar.c_str(), percent);
  std::fflush(stderr);
  drawn_ = true;
  lastPercent_ = percent;
  lastMessage_ = message;
}

void ProgressBar::clear() {
  if (!drawn_) return;
  std::fputs("\r\033[K", stderr);
  std::fflush(stderr);
  drawn_ = false;
  // No percentage equals -1, so the next report is drawn even at 0 percent.
  lastPercent_ = -1;
  lastMessage_.clear();
}

}  // namespace cli
