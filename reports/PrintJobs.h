// The jobs the reports handed to the print system, followed until it has done with them: they
// complete, are aborted or cancelled, or wait in a held or stopped queue (and are followed on
// from there, for the queue may be resumed). A job is known by its identity (job-uuid) on its
// server and queue, never by its number alone. Asking goes on with a timer, never by blocking
// the window. A job that does not print is told: one that fails, one that is gone without
// having completed (with its deleted queue, or from a server that starts its numbers again),
// and one whose print server has not answered for long. During a report run the run asks about
// them before the next report goes to that queue and tells the rest when it ends: the printers
// that are stopped or hold its reports, and the reports whose server does not answer then, not
// known yet to have printed and followed on; with no run, a box tells them when they are found.
// Failures found together are told together, in one box that names each report.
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
  std::string uuid;     // the job's identity (job-uuid); empty when the server did not say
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

// The box text of reports the print system took and whose server does not answer now, followed
// on: "The print server does not answer: the report of Lot A Group 3 on the printer Office may
// not have printed; it is followed until the print server answers."; for several "The print
// server does not answer: 3 reports may not have printed; they are followed until the print
// server answers:" and a line for each, "the report of Lot A Group 3 on the printer Office".
std::string NotKnownYetText(const std::vector<PrintFailure>& reports);
// The reason of a report whose job the print system took and whose server did not answer at
// the first question about it.
std::string NotKnownYetReason();

// A stopped printer, or one that holds its jobs (a failing backend), with the followed reports
// that wait there.
struct StoppedPrinter {
  std::string printer;  // as the operator chose it
  std::string reason;   // the print system's message, if any
  int reports = 0;
  bool held = false;  // it is not stopped but holds the jobs
};
// "The printer Office is stopped: paper jam\r\n3 reports wait there until it is resumed."; held:
// "The printer Office does not print: Backend failed\r\n3 reports are held there until it prints
// again."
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

  // Follows the job from now on; `toldSilent`: its server did not answer at the first question,
  // and the operator has heard that the report may not have printed.
  void Follow(const PrintJobRef& job, bool toldSilent = false);
  // The jobs of the queue (every queue when empty) asked about now; the failures found so far
  // and not told yet. Each failure is handed out once. A job whose server does not answer is
  // followed on, and fails only once it has not answered for long.
  std::vector<PrintFailure> TakeFailures(const std::string& queue = {});
  // The followed reports whose server did not answer at the last question and which have not
  // been told as such since it last answered (each is handed out once), with the reason
  // kPrintServerSilent.
  std::vector<PrintFailure> TakeUnanswered();
  // The printers found stopped or holding followed jobs at the last question whose state has
  // changed since they were last told (each state is handed out once), with the followed jobs
  // that wait there and the reason the print system gives now. With `sentInRun`, only those the
  // report run holding the follower sent a report to.
  std::vector<StoppedPrinter> PrintersToTell(bool sentInRun);
  // The reports whose failure was handed out while the report run holds the follower.
  const std::vector<std::string>& FailedInRun() const { return failedInRun_; }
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
  enum class Waiting { No, Stopped, Held };
  struct FollowedJob {
    PrintJobRef ref;
    int unanswered = 0;       // polls in a row the server did not answer
    bool toldSilent = false;  // told as not known yet since its server last answered
    Waiting waiting = Waiting::No;
    std::string heldReason;  // why the print system holds it
  };
  struct Failure {
    std::string queue;
    PrintFailure failure;
  };
  // Asks about the jobs of the queue (all when empty); ended ones leave the list, failed ones go
  // to the failures.
  void Ask(const std::string& queue);
  void Poll();
  void TellFailures();

  QTimer timer_;
  std::vector<FollowedJob> jobs_;
  std::vector<Failure> failures_;
  // The state last told of each printer ("server\nqueue"), as long as it lasts.
  std::vector<std::pair<std::string, std::string>> toldPrinters_;
  std::vector<std::string> sentInRun_;  // "server\nqueue" of the jobs followed during the run
  std::vector<std::string> failedInRun_;
  int holds_ = 0;
  bool telling_ = false;
  bool retrying_ = false;  // telling again once the instrument link is done
};
