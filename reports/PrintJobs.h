// The jobs the reports handed to the print system, followed until it has done with them: they
// complete, are aborted or cancelled, or wait in a held or stopped queue (and are followed on
// from there, for the queue may be resumed). Asking goes on with a timer, never by blocking the
// window. A job that fails is told: during a report run the run asks about it before the next
// report goes to that queue and tells the rest when it ends; with no run, a box tells it when it
// is found.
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

// "Could not print the report of Lot A Group 3 on the printer Office\r\n" + reason.
std::string PrintFailureText(const std::string& report, const std::string& printer,
                             const std::string& reason);

class PrintJobFollower : public QObject {
  Q_OBJECT
 public:
  // The one follower of the program; a child of the application, made on first use.
  static PrintJobFollower& Instance();

  // How long a print waits for its job before the follower takes it over.
  static constexpr int kWaitForJobMs = 5000;
  // Waits, the window going on with the busy cursor, until the print system has done with the job
  // or holds it, or `timeoutMs` have passed; what the print system last said of it.
  static PrintJobStatus WaitForJob(const PrintJobRef& job, int timeoutMs);

  // Follows the job from now on.
  void Follow(const PrintJobRef& job);
  // The jobs of the queue (every queue when empty) asked about now; the failures found so far
  // and not told yet, as box texts (PrintFailureText). Each failure is handed out once.
  std::vector<std::string> TakeFailures(const std::string& queue = {});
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
    int unanswered = 0;  // polls in a row the server did not answer
  };
  struct Failure {
    std::string queue, text;
  };
  // Asks about the jobs of the queue (all when empty); ended ones leave the list, failed ones go
  // to the failures.
  void Ask(const std::string& queue);
  void Poll();
  void TellFailures();

  QTimer timer_;
  std::vector<FollowedJob> jobs_;
  std::vector<Failure> failures_;
  int holds_ = 0;
  bool telling_ = false;
  bool retrying_ = false;  // telling again once the instrument link is done
};
