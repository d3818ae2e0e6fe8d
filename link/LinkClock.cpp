/*
 * Runs the steady clock on std::chrono::steady_clock and keeps the clock the link uses: Clock()
 * gives the installed one while a pointer is set, else one static steady clock, so
 * SetLinkClock(nullptr) returns to it.
 */
#include "LinkClock.h"

#include <chrono>
#include <thread>

std::int64_t SteadyLinkClock::NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void SteadyLinkClock::SleepUntilNs(std::int64_t t) {
  std::int64_t left = t - NowNs();
  // A deadline already reached returns at once, without a sleep.
  if (left > 0) std::this_thread::sleep_for(std::chrono::nanoseconds(left));
}

void SteadyLinkClock::Idle() {
  std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

namespace {
SteadyLinkClock steadyClock;
LinkClock* installedClock = nullptr;
}  // namespace

LinkClock& Clock() {
  return installedClock ? *installedClock : steadyClock;
}
void SetLinkClock(LinkClock* clock) {
  installedClock = clock;
}
