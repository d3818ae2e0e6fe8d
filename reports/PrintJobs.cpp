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
constexpr int kWaitPollMs = 100;  // telling again once the instrument link is done
// The first poll: asked every step while the print system is about to start the job, and once
// the job has been printing this long (a printer that fails a job fails it at once).
constexpr int kFirstPollStepMs = 20;
constexpr int kFirstPollPrintingMs = 100;
// Longest the first poll waits for the print system to start a job on an idle printer.
constexpr int kFirstPollLimitMs = 2000;
// Polls in a row without an answer after which a job is taken for not printed: its server has gone.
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

// The window goes on meanwhile: it repaints, its timers run, and a close is taken.
void PumpFor(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

std::string OnPrinter(const std::string& printer) {
  return printer.empty() ? std::string() : " on the printer " + printer;
}

}  // namespace

std::string PrintFailureText(const std::string& report, const std::string& printer,
                             const std::string& reason) {
  return "Could not print " + report + OnPrinter(printer) + "\r\n" + reason;
}

std::string PrintFailuresText(const std::vector<PrintFailure>& failures) {
  if (failures.size() == 1)
    return PrintFailureText(failures[0].report, failures[0].printer, failures[0].reason);
  std::string text = "Could not print " + std::to_string(failures.size()) + " reports:";
  for (const PrintFailure& f : failures) text += "\r\n" + f.report + OnPrinter(f.printer) + ": " + f.reason;
  return text;
}

std::string StoppedPrinterText(const StoppedPrinter& stopped) {
  return "The printer " + stopped.printer + " is stopped" +
         (stopped.reason.empty() ? "" : ": " + stopped.reason) + "\r\n" + std::to_string(stopped.reports) +
         (stopped.reports == 1 ? " report waits" : " reports wait") + " there until it is resumed.";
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

PrintJobStatus PrintJobFollower::FirstPoll(const PrintJobRef& job) {
  const WaitCursor busy;
  QElapsedTimer elapsed;
  elapsed.start();
  qint64 printingSince = -1;
  for (;;) {
    PumpFor(kFirstPollStepMs);
    const PrintJobStatus s = QueryPrintJob(job.queue, job.job, job.server);
    if (!s.answered || s.state == PrintJobState::Unknown || PrintJobEnded(s) || PrintJobHeld(s)) return s;
    // Behind another job the wait would be for that job: the batch goes on.
    if (s.state == PrintJobState::Pending && s.queueBusy) return s;
    if (s.state == PrintJobState::Processing) {
      if (printingSince < 0) printingSince = elapsed.elapsed();
      if (elapsed.elapsed() - printingSince >= kFirstPollPrintingMs) return s;
    }
    // Pending on an idle printer: the print system starts the job in a moment.
    if (elapsed.elapsed() >= kFirstPollLimitMs) return s;
  }
}

void PrintJobFollower::Follow(const PrintJobRef& job) {
  jobs_.push_back({job, 0, false});
  if (!timer_.isActive()) timer_.start();
}

void PrintJobFollower::Ask(const std::string& queue, bool silentFails) {
  // A server that did not answer is asked once a round, not once for each of its jobs; so is a
  // queue whose jobs the server no longer knows.
  std::vector<std::string> silent;
  std::vector<std::pair<std::string, PrintQueueState>> queues;
  auto queueOf = [&queues](const PrintJobRef& ref) {
    const std::string key = ref.server + '\n' + ref.queue;
    for (const auto& [k, state] : queues)
      if (k == key) return state;
    queues.emplace_back(key, QueryPrintQueue(ref.queue, ref.server));
    return queues.back().second;
  };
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
    auto fail = [&](const std::string& reason) {
      failures_.push_back({f.ref.queue, {f.ref.report, f.ref.printer, reason}});
    };
    bool drop = false;
    if (!s.answered) {
      // Its server has gone, with the job: it has not printed, and may never print.
      drop = silentFails || ++f.unanswered >= kGiveUpPolls;
      if (drop) fail(kPrintServerSilent);
    } else if (PrintJobEnded(s)) {
      if (PrintJobFailed(s)) fail(PrintJobFailure(f.ref.job, s));
      drop = true;
    } else if (s.state == PrintJobState::Unknown) {
      // No longer known to its server: its queue was deleted with it, or its history was cleared
      // once it had ended.
      const PrintQueueState q = queueOf(f.ref);
      if (q.answered && !q.exists)
        fail("job " + std::to_string(f.ref.job) +
             " went with the printer: the print system does not know this printer any more (removed or "
             "renamed?)");
      drop = true;
    } else {
      f.unanswered = 0;
      f.waiting = s.state == PrintJobState::Stopped || (s.state == PrintJobState::Pending && s.queueStopped);
    }
    if (drop)
      jobs_.erase(jobs_.begin() + static_cast<std::ptrdiff_t>(i));
    else
      ++i;
  }
  if (jobs_.empty()) timer_.stop();
}

std::vector<PrintFailure> PrintJobFollower::TakeFailures(const std::string& queue, bool silentFails) {
  Ask(queue, silentFails);
  std::vector<PrintFailure> taken;
  for (std::size_t i = 0; i < failures_.size();) {
    if (queue.empty() || failures_[i].queue == queue) {
      taken.push_back(failures_[i].failure);
      failures_.erase(failures_.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
  return taken;
}

std::vector<StoppedPrinter> PrintJobFollower::StoppedPrinters() {
  std::vector<StoppedPrinter> stopped;
  std::vector<std::pair<std::string, std::string>> where;  // server and queue of each
  for (const FollowedJob& f : jobs_) {
    if (!f.waiting) continue;
    const auto at = std::find(where.begin(), where.end(), std::make_pair(f.ref.server, f.ref.queue));
    if (at != where.end()) {
      ++stopped[static_cast<std::size_t>(at - where.begin())].reports;
      continue;
    }
    where.emplace_back(f.ref.server, f.ref.queue);
    stopped.push_back({f.ref.printer, QueryPrintQueue(f.ref.queue, f.ref.server).message, 1});
  }
  return stopped;
}

void PrintJobFollower::Poll() {
  Ask({}, false);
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
  // The failures found together, in one box.
  while (holds_ == 0 && !failures_.empty()) {
    std::vector<PrintFailure> told;
    for (const Failure& f : failures_) told.push_back(f.failure);
    failures_.clear();
    UI().ShowMessage(PrintFailuresText(told), MsgKind::Error, MsgButtons::Ok);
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
