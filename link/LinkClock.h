// The clock of the instrument link: the millisecond tick counter its waits run on, and the one
// the simulated instrument keeps its timing by. The program uses the steady system clock; tests
// install a fake clock that only moves when a wait or a read moves it, so a 15 s reset wait
// costs no real time.
#pragma once

#include <cstdint>

class LinkClock {
 public:
  virtual ~LinkClock() = default;
  // Monotonic time in nanoseconds.
  virtual std::int64_t NowNs() = 0;
  // Returns once the clock has reached t (at once when it already has).
  virtual void SleepUntilNs(std::int64_t t) = 0;
  // One pass of a busy wait: lets about a millisecond go by.
  virtual void Idle() = 0;

  // The millisecond tick counter.
  std::int64_t TickCount() { return NowNs() / 1'000'000; }
};

class SteadyLinkClock : public LinkClock {
 public:
  std::int64_t NowNs() override;
  void SleepUntilNs(std::int64_t t) override;
  void Idle() override;
};

// Time stands still until someone sleeps or idles.
class FakeLinkClock : public LinkClock {
 public:
  std::int64_t NowNs() override { return now_; }
  void SleepUntilNs(std::int64_t t) override {
    if (t > now_) now_ = t;
  }
  void Idle() override { now_ += 1'000'000; }
  void AdvanceMs(std::int64_t ms) { now_ += ms * 1'000'000; }

 private:
  std::int64_t now_ = 1'000'000'000;  // not 0, so that no one mistakes it for "never"
};

// The clock in use; the steady clock until another one is installed. Not owned.
LinkClock& Clock();
void SetLinkClock(LinkClock* clock);
