/*
 * Talks to a CUPS print server over IPP. It lists queues, hands a PDF over as one job, and asks
 * after a queue or a job, mapping job states to PrintJobState. Submitting needs a fixed order of
 * calls on the default connection: create the job, start its single document, write the data in
 * parts, finish, and cancel on failure. Queries can go to a named server through a
 * ServerConnection of their own, else to the default one. The PrintJob... helpers only classify an
 * already fetched status.
 */
#include "PrintQueue.h"

#include <cups/cups.h>

#include <cstdlib>
#include <memory>

namespace {

// cupsLastErrorString reports the last failure of a CUPS call; when it is null or empty, a fixed
// text stands in.
std::string LastCupsError() {
  const char* s = cupsLastErrorString();
  return s && *s ? s : "the print server did not answer";
}

// cupsFreeDests needs the array length as well as the pointer, so the deleter carries the count.
struct DestsFree {
  int count;
  void operator()(cups_dest_t* d) const { cupsFreeDests(count, d); }
};

// The URI names the printer as /printers/<queue> with the queue name escaped; the request still
// goes over whatever connection it is sent on.
std::string PrinterUri(const std::string& queue) {
  char uri[1024];
  httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0, "/printers/%s",
                   queue.c_str());
  return uri;
}

// The identity of the job the server has just taken; empty when it does not say.
std::string JobUuid(const std::string& queue, int job) {
  // Only job-uuid is requested; a missing response or attribute leaves the result empty.
  ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, PrinterUri(queue).c_str());
  ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", job);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, "job-uuid");
  ipp_t* response = cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/");
  if (!response) return {};
  std::string uuid;
  if (ipp_attribute_t* a = ippFindAttribute(response, "job-uuid", IPP_TAG_URI))
    if (const char* u = ippGetString(a, 0, nullptr)) uuid = u;
  ippDelete(response);
  return uuid;
}

}  // namespace

std::vector<std::string> PrintQueueNames() {
  cups_dest_t* dests = nullptr;
  const int n = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
  std::unique_ptr<cups_dest_t, DestsFree> guard(dests, DestsFree{n});
  std::vector<std::string> names;
  for (int i = 0; i < n; ++i)
    if (!dests[i].instance && dests[i].name) names.emplace_back(dests[i].name);
  return names;
}

PrintSubmission SubmitPrintJob(const std::string& queue, const std::string& title, std::string_view pdf,
                               const PrintOptions& options) {
  PrintSubmission r;
  int count = 0;
  cups_option_t* opts = nullptr;
  // cupsAddOption may reallocate the array, so the count and pointer are reassigned on each call.
  for (const auto& [name, value] : options) count = cupsAddOption(name.c_str(), value.c_str(), count, &opts);
  // Holds references, not copies, so the destructor frees the final array on every return path
  // below.
  struct OptionsFree {
    int& count;
    cups_option_t*& opts;
    ~OptionsFree() { cupsFreeOptions(count, opts); }
  } freeOptions{count, opts};

  // A job number of zero or less means the server refused the job.
  const int job = cupsCreateJob(CUPS_HTTP_DEFAULT, queue.c_str(), title.c_str(), count, opts);
  if (job <= 0) {
    r.error = LastCupsError();
    return r;
  }
  // The job's number alone names another job on a server that starts its numbers again.
  r.uuid = JobUuid(queue, job);
  // The final argument marks this as the job's last and only document; sending goes in 64 KiB
  // parts and stops at the first write the server does not accept.
  bool sent = cupsStartDocument(CUPS_HTTP_DEFAULT, queue.c_str(), job, title.c_str(), CUPS_FORMAT_PDF, 1) ==
              HTTP_STATUS_CONTINUE;
  for (std::size_t at = 0; sent && at < pdf.size();) {
    const std::size_t part = std::min<std::size_t>(pdf.size() - at, 64 * 1024);
    sent = cupsWriteRequestData(CUPS_HTTP_DEFAULT, pdf.data() + at, part) == HTTP_STATUS_CONTINUE;
    at += part;
  }
  // The document is finished in any case: that also ends the request when sending failed.
  const ipp_status_t finished = cupsFinishDocument(CUPS_HTTP_DEFAULT, queue.c_str());
  // Any status above IPP_STATUS_OK_CONFLICTING counts as failure; the job already created is then
  // cancelled, with purge 0 keeping it in the server's history.
  if (!sent || finished > IPP_STATUS_OK_CONFLICTING) {
    r.error = LastCupsError();
    cupsCancelJob2(CUPS_HTTP_DEFAULT, queue.c_str(), job, 0);
    return r;
  }
  r.job = job;
  return r;
}

std::string CurrentPrintServer() {
  // A local socket path (leading '/') is returned as is; a host gets the IPP port added, as in
  // "printhost:631".
  const std::string server = cupsServer();
  if (server.empty() || server[0] == '/') return server;
  return server + ":" + std::to_string(ippPort());
}

namespace {

// A connection of its own to a server named as CurrentPrintServer names it, closed at the end;
// the default connection without a name.
class ServerConnection {
 public:
  explicit ServerConnection(const std::string& server) {
    if (server.empty()) return;
    std::string host = server;
    int port = ippPort();
    const std::size_t colon = server.rfind(':');
    // The last colon splits off a port unless a ']' follows it: "[::1]:631" gives host "[::1]" and
    // port 631, while "[::1]" stays whole with the default port.
    if (server[0] != '/' && colon != std::string::npos && server.find(']', colon) == std::string::npos) {
      host = server.substr(0, colon);
      port = std::atoi(server.c_str() + colon + 1);
    }
    // A server that is not there holds no one up for long: the window waits for the connection.
    http_ = httpConnect2(host.c_str(), port, nullptr, AF_UNSPEC, cupsEncryption(), 1, 1000, nullptr);
    failed_ = !http_;
    if (http_) httpSetTimeout(http_, 5.0, nullptr, nullptr);
  }
  ~ServerConnection() {
    if (http_) httpClose(http_);
  }
  ServerConnection(const ServerConnection&) = delete;
  ServerConnection& operator=(const ServerConnection&) = delete;
  // Without a named server this is the default connection, and failed() stays false.
  http_t* get() const { return http_ ? http_ : CUPS_HTTP_DEFAULT; }
  bool failed() const { return failed_; }

 private:
  http_t* http_ = nullptr;
  bool failed_ = false;
};

// States outside the seven IPP job states map to Unknown.
PrintJobState JobState(int value) {
  switch (value) {
    case IPP_JSTATE_PENDING:
      return PrintJobState::Pending;
    case IPP_JSTATE_HELD:
      return PrintJobState::Held;
    case IPP_JSTATE_PROCESSING:
      return PrintJobState::Processing;
    case IPP_JSTATE_STOPPED:
      return PrintJobState::Stopped;
    case IPP_JSTATE_CANCELED:
      return PrintJobState::Cancelled;
    case IPP_JSTATE_ABORTED:
      return PrintJobState::Aborted;
    case IPP_JSTATE_COMPLETED:
      return PrintJobState::Completed;
    default:
      return PrintJobState::Unknown;
  }
}

// The printer's state (IPP_PSTATE_...), 0 when the server does not say.
int PrinterState(http_t* http, const std::string& queue) {
  ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, PrinterUri(queue).c_str());
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, "printer-state");
  ipp_t* response = cupsDoRequest(http, request, "/");
  // No response, or no printer-state in it, gives 0, which matches no IPP_PSTATE value.
  if (!response) return 0;
  ipp_attribute_t* a = ippFindAttribute(response, "printer-state", IPP_TAG_ENUM);
  const int state = a ? ippGetInteger(a, 0) : 0;
  ippDelete(response);
  return state;
}

}  // namespace

PrintQueueState QueryPrintQueue(const std::string& queue, const std::string& server) {
  PrintQueueState s;
  // An empty queue name returns the default state with answered false, without contacting any
  // server.
  if (queue.empty()) return s;
  const ServerConnection http(server);
  if (http.failed()) return s;
  ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, PrinterUri(queue).c_str());
  static const char* const wanted[] = {"printer-is-accepting-jobs", "printer-state", "printer-state-message"};
  ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 3, nullptr, wanted);
  ipp_t* response = cupsDoRequest(http.get(), request, "/");
  if (!response) return s;
  s.answered = true;
  // Any status up to IPP_STATUS_OK_CONFLICTING counts as the queue being known; a missing
  // printer-is-accepting-jobs counts as accepting.
  if (ippGetStatusCode(response) <= IPP_STATUS_OK_CONFLICTING) {
    s.exists = true;
    ipp_attribute_t* a = ippFindAttribute(response, "printer-is-accepting-jobs", IPP_TAG_BOOLEAN);
    s.accepting = !a || ippGetBoolean(a, 0);
    a = ippFindAttribute(response, "printer-state", IPP_TAG_ENUM);
    s.stopped = a && ippGetInteger(a, 0) == IPP_PSTATE_STOPPED;
    a = ippFindAttribute(response, "printer-state-message", IPP_TAG_TEXT);
    if (a && ippGetString(a, 0, nullptr)) s.message = ippGetString(a, 0, nullptr);
  }
  ippDelete(response);
  return s;
}

PrintJobStatus QueryPrintJob(const std::string& queue, int job, const std::string& server) {
  PrintJobStatus s;
  const ServerConnection http(server);
  if (http.failed()) return s;
  ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, PrinterUri(queue).c_str());
  ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", job);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
  static const char* const wanted[] = {"job-state", "job-state-reasons", "job-printer-state-message",
                                       "job-uuid"};
  ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 4, nullptr, wanted);
  ipp_t* response = cupsDoRequest(http.get(), request, "/");
  if (!response) return s;
  s.answered = true;
  if (ipp_attribute_t* a = ippFindAttribute(response, "job-state", IPP_TAG_ENUM))
    s.state = JobState(ippGetInteger(a, 0));
  // All reason keywords are joined with ", "; PrintJobFailure splits them again on that same
  // separator.
  if (ipp_attribute_t* a = ippFindAttribute(response, "job-state-reasons", IPP_TAG_KEYWORD)) {
    for (int i = 0; i < ippGetCount(a); ++i) {
      if (!s.reasons.empty()) s.reasons += ", ";
      s.reasons += ippGetString(a, i, nullptr);
    }
  }
  if (ipp_attribute_t* a = ippFindAttribute(response, "job-printer-state-message", IPP_TAG_TEXT))
    if (const char* m = ippGetString(a, 0, nullptr)) s.message = m;
  if (ipp_attribute_t* a = ippFindAttribute(response, "job-uuid", IPP_TAG_URI))
    if (const char* u = ippGetString(a, 0, nullptr)) s.uuid = u;
  ippDelete(response);
  // Only a pending job triggers a second request, on the same connection, to tell a stopped
  // printer from a busy one.
  if (s.state == PrintJobState::Pending) {
    const int printer = PrinterState(http.get(), queue);
    s.queueStopped = printer == IPP_PSTATE_STOPPED;
    s.queueBusy = printer == IPP_PSTATE_PROCESSING;
  }
  return s;
}

bool PrintJobEnded(const PrintJobStatus& s) {
  return s.state == PrintJobState::Completed || PrintJobFailed(s);
}

bool PrintJobFailed(const PrintJobStatus& s) {
  return s.state == PrintJobState::Aborted || s.state == PrintJobState::Cancelled;
}

// A pending job counts as held only when its queue is stopped; one waiting behind a busy printer
// does not.
bool PrintJobHeld(const PrintJobStatus& s) {
  return s.state == PrintJobState::Held || s.state == PrintJobState::Stopped ||
         (s.state == PrintJobState::Pending && s.queueStopped);
}

std::string PrintJobFailure(int job, const PrintJobStatus& s) {
  // Any state other than Cancelled is worded as "aborted".
  std::string text = "the print system " +
                     std::string(s.state == PrintJobState::Cancelled ? "cancelled" : "aborted") + " job " +
                     std::to_string(job);
  // The reasons that say something once the job has ended; CUPS leaves "processing-to-stop-point"
  // on every job it has stopped.
  std::string reasons;
  std::size_t at = 0;
  // Splits on ", "; after the last piece, at becomes size + 2 and the loop ends. An empty reasons
  // string yields one empty piece, which is skipped.
  while (at <= s.reasons.size()) {
    std::size_t end = s.reasons.find(", ", at);
    if (end == std::string::npos) end = s.reasons.size();
    const std::string r = s.reasons.substr(at, end - at);
    // "a, processing-to-stop-point" keeps only "a"; "none" is dropped too.
    if (!r.empty() && r != "none" && r != "processing-to-stop-point")
      reasons += (reasons.empty() ? "" : ", ") + r;
    at = end + 2;
  }
  if (!s.message.empty()) text += ": " + s.message;
  // With message "out of paper" and reason "a", the text for job 7 reads "the print system aborted
  // job 7: out of paper (a)".
  if (!reasons.empty()) text += " (" + reasons + ")";
  return text;
}
