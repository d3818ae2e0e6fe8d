// The print system (CUPS) as report printing sees it: which queues there are, whether a queue
// takes jobs, handing a PDF document over as a job, and what became of a job. Every call goes
// to the print server the environment names (CUPS_SERVER, else the machine's own), except the
// questions about a job, which go to the server that took it.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The names of all print queues; empty when there are none or no print server answers.
std::vector<std::string> PrintQueueNames();

struct PrintQueueState {
  bool answered = false;   // the print server answered
  bool exists = false;     // the print server knows the queue
  bool accepting = false;  // it takes new jobs (a paused queue does, and keeps them waiting)
  bool stopped = false;    // its printer is stopped (paused): its jobs wait until it is resumed
  std::string message;     // the server's state message, if any
};
// `server` empty: the current one.
PrintQueueState QueryPrintQueue(const std::string& queue, const std::string& server = {});

using PrintOptions = std::vector<std::pair<std::string, std::string>>;

struct PrintSubmission {
  int job = 0;        // the job id the print server gave; 0 when the job was refused
  std::string uuid;   // the job's identity (job-uuid); empty when the server did not say
  std::string error;  // why, when refused
};
// Hands the PDF document to the queue as one job.
PrintSubmission SubmitPrintJob(const std::string& queue, const std::string& title, std::string_view pdf,
                               const PrintOptions& options);

// The print server calls go to now (a host name, or the path of a local socket).
std::string CurrentPrintServer();

enum class PrintJobState { Unknown, Pending, Held, Processing, Stopped, Cancelled, Aborted, Completed };
struct PrintJobStatus {
  PrintJobState state = PrintJobState::Unknown;
  bool answered = false;      // the server answered (Unknown with an answer: it knows no such job)
  std::string uuid;           // the identity of the job of that number (job-uuid)
  std::string reasons;        // the job's state reasons
  std::string message;        // the last message of the printer about the job (job-printer-state-message)
  bool queueStopped = false;  // a pending job's queue is stopped: the job waits until it is resumed
  bool queueBusy = false;     // a pending job's printer is printing another job: the job waits behind it
};
// Unknown when the server does not say. `server` empty: the current one.
PrintJobStatus QueryPrintJob(const std::string& queue, int job, const std::string& server = {});

// The print system has done with the job: it completed, was aborted or cancelled.
bool PrintJobEnded(const PrintJobStatus& s);
// The job's pages will not come out: aborted or cancelled.
bool PrintJobFailed(const PrintJobStatus& s);
// The job stays where it is until someone acts: held, stopped, or waiting in a stopped queue.
bool PrintJobHeld(const PrintJobStatus& s);
// What became of a failed job, as the print system says it: "the print system aborted job 12:
// the printer cannot print".
std::string PrintJobFailure(int job, const PrintJobStatus& s);
