#include "PrintJobs.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointer>
#include <algorithm>

#include "USBUnit.h"
#include "UserInterface.h"

namespace {

constexpr int kPollMs = 1000;     // following in the background
constexpr int kWaitPollMs = 100;  // a print waiting for its job
// Polls in a row without an answer after which a job is given up: its server has gone.
constexpr int kGiveUpPolls = 30;

// The busy cursor while a print waits for its job.
class WaitCursor {
 public:
  WaitCursor() : on_(qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr) {
    if (on_) QApplication::setOverrideCursor(Qt::WaitCursor);
  }
  ~WaitCursor() {
    if (on_) QApplication::restoreOverrideCursor();
  }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;

 private:
  bool on_;
};

}  // namespace

std::string PrintFailureText(const std::string& report, const std::string& printer,
                             const std::string& reason) {
  return "Could not print " + report + " on the printer " + printer + "\r\n" + reason;
}

PrintJobFollower& PrintJobFollower::Instance() {
  static QPointer<PrintJobFollower> instance;
  if (!instance) instance = new PrintJobFollower(QCoreApplication::instance());
  return *instance;
}

PrintJobFollower::PrintJobFollower(QObject* parent) : QObject(parent) {
  timer_.setInterval(kPollMs);
  connect(&timer_, &QTimer::timeout, this, [this] { Poll(); });
}

PrintJobStatus PrintJobFollower::WaitForJob(const PrintJobRef& job, int timeoutMs) {
  const WaitCursor busy;
  QElapsedTimer elapsed;
  elapsed.start();
  for (;;) {
    const PrintJobStatus s = QueryPrintJob(job.queue, job.job, job.server);
    const bool gone = s.answered && s.state == PrintJobState::Unknown;
    const qint64 left = timeoutMs - elapsed.elapsed();
    if (PrintJobEnded(s) || PrintJobHeld(s) || gone || left <= 0) return s;
    // The window goes on meanwhile: it repaints, its timers run, and a close is taken.
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(std::min<qint64>(kWaitPollMs, left)), &loop, &QEventLoop::quit);
    loop.exec();
  }
}

void PrintJobFollower::Follow(const PrintJobRef& job) {
  jobs_.push_back({job, 0});
  if (!timer_.isActive()) timer_.start();
}

void PrintJobFollower::Ask(const std::string& queue) {
  // A server that did not answer is asked once a round, not once for each of its jobs.
  std::vector<std::string> silent;
  for (std::size_t i = 0; i < jobs_.size();) {
    FollowedJob& f = jobs_[i];
    if (!queue.empty() && f.ref.queue != queue) {
      ++i;
      continue;
    }
    const bool knownSilent = std::find(silent.begin(), silent.end(), f.ref.server) != silent.end();
    const PrintJobStatus s =
        knownSilent ? PrintJobStatus{} : QueryPrintJob(f.ref.queue, f.ref.job, f.ref.server);
    if (!s.answered && !knownSilent) silent.push_back(f.ref.server);
    bool drop = false;
    if (!s.answered) {
      drop = ++f.unanswered >= kGiveUpPolls;
    } else if (PrintJobEnded(s) || s.state == PrintJobState::Unknown) {
      // Ended, or no longer known to its server (its history was cleared).
      if (PrintJobFailed(s))
        failures_.push_back(
            {f.ref.queue, PrintFailureText(f.ref.report, f.ref.printer, PrintJobFailure(f.ref.job, s))});
      drop = true;
    } else {
      f.unanswered = 0;
    }
    if (drop)
      jobs_.erase(jobs_.begin() + static_cast<std::ptrdiff_t>(i));
    else
      ++i;
  }
  if (jobs_.empty()) timer_.stop();
}

std::vector<std::string> PrintJobFollower::TakeFailures(const std::string& queue) {
  Ask(queue);
  std::vector<std::string> texts;
  for (std::size_t i = 0; i < failures_.size();) {
    if (queue.empty() || failures_[i].queue == queue) {
      texts.push_back(failures_[i].text);
      failures_.erase(failures_.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
  return texts;
}

void PrintJobFollower::Poll() {
  Ask({});
  if (holds_ == 0) TellFailures();
}

void PrintJobFollower::TellFailures() {
  // A box of its own is open: the failures found meanwhile come after it.
  if (telling_) return;
  // A box of its own would hold the instrument link's wait (a shot's transfer) until it is
  // answered: it comes once the link is done.
  if (InsideLinkWait()) {
    if (holds_ == 0 && !failures_.empty() && !retrying_) {
      retrying_ = true;
      QTimer::singleShot(kWaitPollMs, this, [this] {
        retrying_ = false;
        TellFailures();
      });
    }
    return;
  }
  telling_ = true;
  while (holds_ == 0 && !failures_.empty()) {
    const std::string text = failures_.front().text;
    failures_.erase(failures_.begin());
    UI().ShowMessage(text, MsgKind::Error, MsgButtons::Ok);
  }
  telling_ = false;
}

PrintJobFollower::Hold::Hold() {
  ++Instance().holds_;
}

PrintJobFollower::Hold::~Hold() {
  PrintJobFollower& f = Instance();
  if (--f.holds_ == 0 && !f.failures_.empty())
    QTimer::singleShot(0, &f, [follower = &f] { follower->TellFailures(); });
}
