// The jobs the reports handed to the print system, followed until it has done with them: they
// complete, are aborted or cancelled, or wait in a held or stopped queue (and are followed on
// from there, for the queue may be resumed). Asking goes on with a timer, never by blocking the
// window. A job that does not print is told: one that fails, one that went with its deleted
// queue, and one whose print server no longer answers. During a report run the run asks about
// them before the next report goes to that queue and tells the rest when it ends, with the
// printers that are stopped and the reports that wait there; with no run, a box tells them when
// they are found. Failures found together are told together, in one box that names each report.
#pragma once

#include <QObject>
#include <QTimer>
#include <string>
#include <vector>

#include "PrintQueue.h"

struct PrintJobRef {
  std::string server;  // the print server that took the job (CurrentPrintServer)
  std::string queue;
  int job = 0;
  std::string report;   // the report as a box names it ("the report of Lot A Group 3")
  std::string printer;  // the printer as the operator chose it
};

// The reason of a report that did not print because its print server did not answer.
inline constexpr const char* kPrintServerSilent = "the print server does not answer";

// A report that did not print: the report, the printer (empty: none at all) and why.
struct PrintFailure {
  std::string report, printer, reason;
};

// "Could not print the report of Lot A Group 3 on the printer Office\r\n" + reason; without a
// printer "Could not print the report of Lot A Group 3\r\n" + reason.
std::string PrintFailureText(const std::string& report, const std::string& printer,
                             const std::string& reason);
// The box text of failures told together: that of PrintFailureText for one; for several
// "Could not print 3 reports:" and a line for each, "the report of Lot A Group 3 on the printer
// Office: " + reason.
std::string PrintFailuresText(const std::vector<PrintFailure>& failures);

// A stopped printer with the followed reports that wait there.
struct StoppedPrinter {
  std::string printer;  // as the operator chose it
  std::string reason;   // the print system's state message, if any
  int reports = 0;
};
// "The printer Office is stopped: paper jam\r\n3 reports wait there until it is resumed."
std::string StoppedPrinterText(const StoppedPrinter& stopped);

class PrintJobFollower : public QObject {
  Q_OBJECT
 public:
  // The one follower of the program; a child of the application, made on first use.
  static PrintJobFollower& Instance();

  // The first poll of a job the print system has just taken: the window going on with the busy
  // cursor, it waits a moment for the print system to start the job and asks what became of it.
  // It does not wait for a printer: a job queued behind another, waiting in a stopped queue or
  // being printed is followed from then on. What the print system said of it (unanswered: its
  // server did not answer).
  static PrintJobStatus FirstPoll(const PrintJobRef& job);

  // Follows the job from now on.
  void Follow(const PrintJobRef& job);
  // The jobs of the queue (every queue when empty) asked about now; the failures found so far
  // and not told yet. Each failure is handed out once. With `silentFails` a job whose server does
  // not answer now fails at once (the end of a report run), else after a while.
  std::vector<PrintFailure> TakeFailures(const std::string& queue = {}, bool silentFails = false);
  // The printers found stopped at the last question, with the followed jobs that wait there and
  // the reason the print system gives now.
  std::vector<StoppedPrinter> StoppedPrinters();
  // The jobs still followed.
  std::size_t Followed() const { return jobs_.size(); }

  // While a report run holds the follower, the failures it finds wait for the run (TakeFailures);
  // once the last hold ends it tells those left itself.
  class Hold {
   public:
    Hold();
    ~Hold();
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
  };

 private:
  explicit PrintJobFollower(QObject* parent);
  struct FollowedJob {
    PrintJobRef ref;
    int unanswered = 0;    // polls in a row the server did not answer
    bool waiting = false;  // it waits at a stopped printer
  };
  struct Failure {
    std::string queue;
    PrintFailure failure;
  };
  // Asks about the jobs of the queue (all when empty); ended ones leave the list, failed ones go
  // to the failures.
  void Ask(const std::string& queue, bool silentFails);
  void Poll();
  void TellFailures();

  QTimer timer_;
  std::vector<FollowedJob> jobs_;
  std::vector<Failure> failures_;
  int holds_ = 0;
  bool telling_ = false;
  bool retrying_ = false;  // telling again once the instrument link is done
};
