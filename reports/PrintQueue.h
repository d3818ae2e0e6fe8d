// The print system (CUPS) as report printing sees it: which queues there are, whether a queue
// takes jobs, handing a PDF document over as a job, and what became of a job. Every call goes
// to the print server the environment names (CUPS_SERVER, else the machine's own).
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The names of all print queues; empty when there are none or no print server answers.
std::vector<std::string> PrintQueueNames();

struct PrintQueueState {
  bool exists = false;     // the print server knows the queue
  bool accepting = false;  // it takes new jobs (a paused queue does, and keeps them waiting)
  std::string message;     // the server's state message, if any
};
PrintQueueState QueryPrintQueue(const std::string& queue);

using PrintOptions = std::vector<std::pair<std::string, std::string>>;

struct PrintSubmission {
  int job = 0;        // the job id the print server gave; 0 when the job was refused
  std::string error;  // why, when refused
};
// Hands the PDF document to the queue as one job.
PrintSubmission SubmitPrintJob(const std::string& queue, const std::string& title, std::string_view pdf,
                               const PrintOptions& options);

enum class PrintJobState { Unknown, Pending, Held, Processing, Stopped, Cancelled, Aborted, Completed };
struct PrintJobStatus {
  PrintJobState state = PrintJobState::Unknown;
  std::string reasons;  // the job's state reasons
};
// Unknown when the server does not say.
PrintJobStatus QueryPrintJob(const std::string& queue, int job);
