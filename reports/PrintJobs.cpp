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
// Polls in a row without an answer after which a job is taken for not printed: its server has gone
// for good (10 minutes).
constexpr int kGiveUpPolls = 600;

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

std::string NotKnownYetText(const std::vector<PrintFailure>& reports) {
  std::string text = "The print server does not answer: ";
  if (reports.size() == 1)
    return text + reports[0].report + OnPrinter(reports[0].printer) +
           " may not have printed; it is followed until the print server answers.";
  text += std::to_string(reports.size()) +
          " reports may not have printed; they are followed until the print server answers:";
  for (const PrintFailure& r : reports) text += "\r\n" + r.report + OnPrinter(r.printer);
  return text;
}

std::string NotKnownYetReason() {
  std::string reason = kPrintServerSilent;
  reason += ": the report may not have printed; it is followed until the print server answers";
  return reason;
}

std::string StoppedPrinterText(const StoppedPrinter& stopped) {
  const std::string reason = stopped.reason.empty() ? "" : ": " + stopped.reason;
  const std::string reports =
      std::to_string(stopped.reports) + (stopped.reports == 1 ? " report" : " reports");
  if (stopped.held)
    return "The printer " + stopped.printer + " does not print" + reason + "\r\n" + reports +
           (stopped.reports == 1 ? " is" : " are") + " held there until it prints again.";
  return "The printer " + stopped.printer + " is stopped" + reason + "\r\n" + reports +
         (stopped.reports == 1 ? " waits" : " wait") + " there until it is resumed.";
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

namespace {

std::string PrinterKey(const PrintJobRef& ref) {
  return ref.server + '\n' + ref.queue;
}

}  // namespace

void PrintJobFollower::Follow(const PrintJobRef& job, bool toldSilent) {
  FollowedJob f;
  f.ref = job;
  f.unanswered = toldSilent ? 1 : 0;
  f.toldSilent = toldSilent;
  jobs_.push_back(f);
  const std::string key = PrinterKey(job);
  if (holds_ > 0 && std::find(sentInRun_.begin(), sentInRun_.end(), key) == sentInRun_.end())
    sentInRun_.push_back(key);
  if (!timer_.isActive()) timer_.start();
}

void PrintJobFollower::Ask(const std::string& queue) {
  // A server that did not answer is asked once a round, not once for each of its jobs; so is a
  // queue whose jobs the server no longer knows.
  std::vector<std::string> silent;
  std::vector<std::pair<std::string, PrintQueueState>> queues;
  auto queueOf = [&queues](const PrintJobRef& ref) {
    const std::string key = PrinterKey(ref);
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
    const std::string job = "job " + std::to_string(f.ref.job);
    auto fail = [&](const std::string& reason) {
      failures_.push_back({f.ref.queue, {f.ref.report, f.ref.printer, reason}});
    };
    bool drop = false;
    if (!s.answered) {
      // Its server does not answer: the job may print once it is back, or may never print.
      drop = ++f.unanswered >= kGiveUpPolls;
      if (drop) fail("the print server has not answered for 10 minutes: the report may not have printed");
    } else if (!f.ref.uuid.empty() && !s.uuid.empty() && s.uuid != f.ref.uuid) {
      // Another job under its number: a server that starts its numbers again (a new one).
      fail(job + " is gone: the print server has given its number to another job (a new print server?)");
      drop = true;
    } else if (PrintJobEnded(s)) {
      if (PrintJobFailed(s)) fail(PrintJobFailure(f.ref.job, s));
      drop = true;
    } else if (s.state == PrintJobState::Unknown) {
      // No longer known to its server, which answers about every job until it has done with it:
      // its queue was deleted with it (and perhaps added again), or it was purged.
      const PrintQueueState q = queueOf(f.ref);
      if (!q.answered) {
        ++f.unanswered;
      } else {
        if (q.exists)
          fail(job +
               " is gone from the print system without having printed (its printer removed and added "
               "again?)");
        else
          fail(job +
               " went with the printer: the print system does not know this printer any more (removed or "
               "renamed?)");
        drop = true;
      }
    } else {
      f.unanswered = 0;
      f.toldSilent = false;
      if (s.state == PrintJobState::Stopped || (s.state == PrintJobState::Pending && s.queueStopped))
        f.waiting = Waiting::Stopped;
      else if (s.state == PrintJobState::Held)
        f.waiting = Waiting::Held;
      else
        f.waiting = Waiting::No;
      f.heldReason = s.message;
    }
    if (drop)
      jobs_.erase(jobs_.begin() + static_cast<std::ptrdiff_t>(i));
    else
      ++i;
  }
  // A printer none of whose followed jobs waits there any more goes on: a later stop or hold is
  // news again.
  std::erase_if(toldPrinters_, [this](const auto& told) {
    return std::none_of(jobs_.begin(), jobs_.end(), [&told](const FollowedJob& f) {
      return f.waiting != Waiting::No && PrinterKey(f.ref) == told.first;
    });
  });
  if (jobs_.empty()) timer_.stop();
}

std::vector<PrintFailure> PrintJobFollower::TakeFailures(const std::string& queue) {
  Ask(queue);
  std::vector<PrintFailure> taken;
  for (std::size_t i = 0; i < failures_.size();) {
    if (queue.empty() || failures_[i].queue == queue) {
      taken.push_back(failures_[i].failure);
      if (holds_ > 0) failedInRun_.push_back(taken.back().report);
      failures_.erase(failures_.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
  return taken;
}

std::vector<PrintFailure> PrintJobFollower::TakeUnanswered() {
  std::vector<PrintFailure> taken;
  for (FollowedJob& f : jobs_)
    if (f.unanswered > 0 && !f.toldSilent) {
      f.toldSilent = true;
      taken.push_back({f.ref.report, f.ref.printer, kPrintServerSilent});
    }
  return taken;
}

std::vector<StoppedPrinter> PrintJobFollower::PrintersToTell(bool sentInRun) {
  std::vector<StoppedPrinter> found;
  std::vector<std::string> where;  // server and queue of each
  for (const FollowedJob& f : jobs_) {
    if (f.waiting == Waiting::No || f.unanswered > 0) continue;
    const std::string key = PrinterKey(f.ref);
    if (sentInRun && std::find(sentInRun_.begin(), sentInRun_.end(), key) == sentInRun_.end()) continue;
    const auto at = std::find(where.begin(), where.end(), key);
    if (at != where.end()) {
      ++found[static_cast<std::size_t>(at - where.begin())].reports;
      continue;
    }
    where.push_back(key);
    const bool held = f.waiting == Waiting::Held;
    std::string reason = held ? f.heldReason : std::string();
    if (reason.empty()) reason = QueryPrintQueue(f.ref.queue, f.ref.server).message;
    if (held && reason.empty()) reason = "the print system holds the jobs";
    found.push_back({f.ref.printer, reason, 1, held});
  }
  // Each state of a printer is told once.
  std::vector<StoppedPrinter> tell;
  for (std::size_t i = 0; i < found.size(); ++i) {
    const std::string state = (found[i].held ? "held\n" : "stopped\n") + found[i].reason;
    const auto told = std::find_if(toldPrinters_.begin(), toldPrinters_.end(),
                                   [&](const auto& t) { return t.first == where[i]; });
    if (told != toldPrinters_.end() && told->second == state) continue;
    if (told != toldPrinters_.end())
      told->second = state;
    else
      toldPrinters_.emplace_back(where[i], state);
    tell.push_back(found[i]);
  }
  return tell;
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
  // The failures found together, in one box.
  while (holds_ == 0 && !failures_.empty()) {
    std::vector<PrintFailure> told;
    for (const Failure& f : failures_) told.push_back(f.failure);
    failures_.clear();
    UI().ShowMessage(PrintFailuresText(told), MsgKind::Error, MsgButtons::Ok);
  }
  // A printer that stopped or holds the reports since: once for each state.
  if (holds_ == 0)
    for (const StoppedPrinter& p : PrintersToTell(false))
      UI().ShowMessage(StoppedPrinterText(p), MsgKind::Warning, MsgButtons::Ok);
  telling_ = false;
}

PrintJobFollower::Hold::Hold() {
  PrintJobFollower& f = Instance();
  if (f.holds_++ == 0) {
    f.sentInRun_.clear();
    f.failedInRun_.clear();
  }
}

PrintJobFollower::Hold::~Hold() {
  PrintJobFollower& f = Instance();
  if (--f.holds_ == 0 && !f.failures_.empty())
    QTimer::singleShot(0, &f, [follower = &f] { follower->TellFailures(); });
}
