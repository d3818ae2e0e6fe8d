/*
 * Talks to the print system through the CUPS library: it lists the queues, asks whether a queue
 * takes jobs, hands a PDF over as one job and asks what became of a job. Every call goes over the
 * library's default connection (CUPS_HTTP_DEFAULT). The queue and job questions are IPP requests
 * addressed to the queue's printer URI, and each response is deleted here once read. A submission
 * creates the job, streams the document in parts and finishes it, and cancels the job if any of
 * these steps fails.
 */
#include "PrintQueue.h"

#include <cups/cups.h>

#include <memory>

namespace {

// Never empty: a refused submission always carries a reason, even when the library kept no
// message.
std::string LastCupsError() {
  const char* s = cupsLastErrorString();
  return s && *s ? s : "the print server did not answer";
}

// cupsFreeDests needs the count the list came with, so the deleter carries it.
struct DestsFree {
  int count;
  void operator()(cups_dest_t* d) const { cupsFreeDests(count, d); }
};

std::string PrinterUri(const std::string& queue) {
  char uri[1024];
  httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0, "/printers/%s",
                   queue.c_str());
  return uri;
}

}  // namespace

std::vector<std::string> PrintQueueNames() {
  cups_dest_t* dests = nullptr;
  // With no print server answering, n is 0 and the list of names stays empty.
  const int n = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
  std::unique_ptr<cups_dest_t, DestsFree> guard(dests, DestsFree{n});
  std::vector<std::string> names;
  for (int i = 0; i < n; ++i)
    if (!dests[i].instance && dests[i].name) names.emplace_back(dests[i].name);
  return names;
}

PrintQueueState QueryPrintQueue(const std::string& queue) {
  PrintQueueState s;
  // An empty name is not asked about and reads as a queue that does not exist.
  if (queue.empty()) return s;
  ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, PrinterUri(queue).c_str());
  static const char* const wanted[] = {"printer-is-accepting-jobs", "printer-state-message"};
  ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 2, nullptr, wanted);
  ipp_t* response = cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/");
  // No answer reads the same as an unknown queue: exists and accepting both false.
  if (!response) return s;
  // Statuses up to OK_CONFLICTING are successes with at most some attributes ignored or changed.
  if (ippGetStatusCode(response) <= IPP_STATUS_OK_CONFLICTING) {
    s.exists = true;
    ipp_attribute_t* a = ippFindAttribute(response, "printer-is-accepting-jobs", IPP_TAG_BOOLEAN);
    // A server that leaves the attribute out is taken to accept jobs.
    s.accepting = !a || ippGetBoolean(a, 0);
    a = ippFindAttribute(response, "printer-state-message", IPP_TAG_TEXT);
    if (a && ippGetString(a, 0, nullptr)) s.message = ippGetString(a, 0, nullptr);
  }
  ippDelete(response);
  return s;
}

PrintSubmission SubmitPrintJob(const std::string& queue, const std::string& title, std::string_view pdf,
                               const PrintOptions& options) {
  PrintSubmission r;
  int count = 0;
  cups_option_t* opts = nullptr;
  // Each option is added to the library's array; cupsAddOption returns the new count and may move
  // the array.
  for (const auto& [name, value] : options) count = cupsAddOption(name.c_str(), value.c_str(), count, &opts);
  // Holds references, so on every return it frees the array and count as they stand then.
  struct OptionsFree {
    int& count;
    cups_option_t*& opts;
    ~OptionsFree() { cupsFreeOptions(count, opts); }
  } freeOptions{count, opts};

  const int job = cupsCreateJob(CUPS_HTTP_DEFAULT, queue.c_str(), title.c_str(), count, opts);
  // A job id of 0 or less means the queue refused the job; r.job stays 0.
  if (job <= 0) {
    r.error = LastCupsError();
    return r;
  }
  // The last argument marks this as the job's only document, so finishing it completes the job.
  bool sent = cupsStartDocument(CUPS_HTTP_DEFAULT, queue.c_str(), job, title.c_str(), CUPS_FORMAT_PDF, 1) ==
              HTTP_STATUS_CONTINUE;
  for (std::size_t at = 0; sent && at < pdf.size();) {
    // Sends at most 64 KiB at a time: a 150 KiB PDF goes as 64, 64 and 22 KiB. The loop stops at
    // the first write the server does not continue.
    const std::size_t part = std::min<std::size_t>(pdf.size() - at, 64 * 1024);
    sent = cupsWriteRequestData(CUPS_HTTP_DEFAULT, pdf.data() + at, part) == HTTP_STATUS_CONTINUE;
    at += part;
  }
  // The document is finished in any case: that also ends the request when sending failed.
  const ipp_status_t finished = cupsFinishDocument(CUPS_HTTP_DEFAULT, queue.c_str());
  // The error is read before cupsCancelJob2, whose own outcome would replace the library's last
  // error. Cancelling keeps a half-sent job from staying in the queue.
  if (!sent || finished > IPP_STATUS_OK_CONFLICTING) {
    r.error = LastCupsError();
    cupsCancelJob2(CUPS_HTTP_DEFAULT, queue.c_str(), job, 0);
    return r;
  }
  r.job = job;
  return r;
}

PrintJobStatus QueryPrintJob(const std::string& queue, int job) {
  PrintJobStatus s;
  ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, PrinterUri(queue).c_str());
  ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", job);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
  // The question is asked as the current user (cupsUser).
  ipp_t* response = cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/");
  // No answer leaves the state Unknown and the reasons empty.
  if (!response) return s;
  if (ipp_attribute_t* a = ippFindAttribute(response, "job-state", IPP_TAG_ENUM)) {
    switch (ippGetInteger(a, 0)) {
      case IPP_JSTATE_PENDING:
        s.state = PrintJobState::Pending;
        break;
      case IPP_JSTATE_HELD:
        s.state = PrintJobState::Held;
        break;
      case IPP_JSTATE_PROCESSING:
        s.state = PrintJobState::Processing;
        break;
      case IPP_JSTATE_STOPPED:
        s.state = PrintJobState::Stopped;
        break;
      case IPP_JSTATE_CANCELED:
        s.state = PrintJobState::Cancelled;
        break;
      case IPP_JSTATE_ABORTED:
        s.state = PrintJobState::Aborted;
        break;
      case IPP_JSTATE_COMPLETED:
        s.state = PrintJobState::Completed;
        break;
      // Job-state values outside the seven listed leave the state Unknown.
      default:
        break;
    }
  }
  // The keywords are joined with ", ", e.g. "job-printing, media-empty".
  if (ipp_attribute_t* a = ippFindAttribute(response, "job-state-reasons", IPP_TAG_KEYWORD)) {
    for (int i = 0; i < ippGetCount(a); ++i) {
      if (!s.reasons.empty()) s.reasons += ", ";
      s.reasons += ippGetString(a, i, nullptr);
    }
  }
  ippDelete(response);
  return s;
}
