// The print system of the report tests. Every test program that includes this sees no print
// server at all (CUPS_SERVER names a socket nobody listens on), so the machine's own printers
// never show; a test that prints starts a private cupsd (scripts/print-server.sh) in its own
// folder, whose queues keep each job, and points the program and the CUPS tools at it.
#pragma once

#include <cups/cups.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "TempFolder.h"

inline constexpr const char* kNoPrintServer = "/nonexistent/quellon-tests/cups.sock";

// Points this process (libcups and Qt's print support) and the tools it starts at a server.
inline void UsePrintServer(const std::string& socket) {
  ::setenv("CUPS_SERVER", socket.c_str(), 1);
  cupsSetServer(socket.c_str());
}

// Before main: no test sees the machine's print system unless it starts its own.
inline const bool kNoPrintServerAtStart = (UsePrintServer(kNoPrintServer), true);

// A job as the keeping queue got it.
struct KeptJob {
  int id = 0;
  std::string queue, title, options, pdf;  // pdf: the kept file
  int copies = 0;
  // One option of the job ("media"), empty when it has none.
  std::string Option(const std::string& name) const {
    const std::string key = name + "=";
    for (std::size_t at = 0; (at = options.find(key, at)) != std::string::npos; ++at)
      if (at == 0 || options[at - 1] == ' ') {
        const std::size_t end = options.find(' ', at);
        return options.substr(at + key.size(),
                              end == std::string::npos ? std::string::npos : end - at - key.size());
      }
    return {};
  }
};

class PrivatePrintServer {
 public:
  PrivatePrintServer() = default;
  PrivatePrintServer(const PrivatePrintServer&) = delete;
  PrivatePrintServer& operator=(const PrivatePrintServer&) = delete;
  ~PrivatePrintServer() { Stop(); }

  // Starts the server with the queues (NAME:PAPER[:KIND] ..., the first the default). False with the
  // reason in `why` when no server can be started here.
  bool Start(const std::string& queues = "Keep:Letter KeepA4:A4") {
    QProcess p;
    p.setProcessChannelMode(QProcess::SeparateChannels);
    p.start(QStringLiteral("bash"), {Script(), QStringLiteral("start"), QString::fromStdString(dir_.path()),
                                     QString::number(::getpid()), QString::fromStdString(queues)});
    const bool finished = p.waitForFinished(20000);
    const std::string err = p.readAllStandardError().toStdString();
    if (!finished || p.exitCode() != 0) {
      if (!finished) p.kill();
      why = (finished && p.exitCode() == 77 ? "" : "failed: ") + err;
      started_ = !finished || p.exitCode() != 77;  // stop whatever came up
      Stop();
      return false;
    }
    started_ = true;
    socket_ = dir_ / "cups.sock";
    UsePrintServer(socket_);
    return true;
  }

  void Stop() {
    if (!started_) return;
    started_ = false;
    UsePrintServer(kNoPrintServer);
    QProcess::execute(QStringLiteral("bash"),
                      {Script(), QStringLiteral("stop"), QString::fromStdString(dir_.path())});
  }

  // Stops the server as it would stop on its own: the program and the tools still point at it.
  void StopDaemon() const {
    QProcess::execute(QStringLiteral("bash"),
                      {Script(), QStringLiteral("stop"), QString::fromStdString(dir_.path())});
  }

  // Adds the queues (as Start names them) to the running server.
  void AddQueues(const std::string& queues) const {
    QProcess::execute(QStringLiteral("bash"),
                      {Script(), QStringLiteral("add"), QString::fromStdString(dir_.path()),
                       QString::fromStdString(queues)});
  }

  // A new server in place of this one, under the same socket, which knows none of its jobs and
  // numbers its own from 1 again.
  bool StartFresh(const std::string& queues) {
    StopDaemon();
    std::error_code ec;
    for (const char* folder : {"spool", "cache", "state"})
      for (const auto& e : std::filesystem::directory_iterator(dir_ / folder, ec))
        if (e.path().filename() != "tmp" && e.path().filename() != "certs")
          std::filesystem::remove_all(e.path(), ec);
    return Start(queues);
  }

  // The server's folder (its spool is spool/).
  std::filesystem::path Folder() const { return dir_.path(); }

  // A CUPS tool on this server; its output (standard output and error).
  std::string Tool(const QString& program, const QStringList& args) const {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("CUPS_SERVER"), QString::fromStdString(socket_));
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    p.waitForFinished(10000);
    return p.readAll().toStdString();
  }

  // Lets the jobs of a gated queue (NAME:PAPER:gate) go on: "keep" keeps them, "fail" fails them.
  void OpenGate(const std::string& queue, const std::string& what) const {
    const std::filesystem::path gate = dir_ / ("gates/" + queue);
    {
      std::ofstream out(gate.string() + ".part");
      out << what;
    }
    std::filesystem::rename(gate.string() + ".part", gate);
  }

  // Holds the jobs of a gated queue again.
  void CloseGate(const std::string& queue) const {
    std::error_code ec;
    std::filesystem::remove(dir_ / ("gates/" + queue), ec);
  }

  // A log of the server ("page_log", "error_log"); empty when there is none.
  std::string Log(const std::string& name) const {
    std::ifstream in(dir_ / ("log/" + name));
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  // The jobs kept so far, by id.
  std::vector<KeptJob> Jobs() const {
    std::vector<KeptJob> jobs;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir_ / "jobs", ec)) {
      if (e.path().extension() != ".pdf") continue;
      KeptJob j;
      const std::string stem = e.path().stem().string();
      j.queue = stem.substr(0, stem.rfind('-'));
      j.id = std::atoi(stem.substr(stem.rfind('-') + 1).c_str());
      j.pdf = e.path().string();
      std::ifstream info(dir_ / ("jobs/" + stem + ".txt"));
      for (std::string line; std::getline(info, line);) {
        const std::string key = line.substr(0, line.find('=')), value = line.substr(line.find('=') + 1);
        if (key == "title") j.title = value;
        if (key == "copies") j.copies = std::atoi(value.c_str());
        if (key == "options") j.options = value;
      }
      jobs.push_back(j);
    }
    std::sort(jobs.begin(), jobs.end(), [](const KeptJob& a, const KeptJob& b) { return a.id < b.id; });
    return jobs;
  }

  std::string why;

 private:
  static QString Script() { return QStringLiteral(QUELLON_SOURCE_DIR "/scripts/print-server.sh"); }
  TempFolder dir_;
  std::string socket_;
  bool started_ = false;
};

// Starts the server or skips the test, saying why.
#define START_PRINT_SERVER_OR_SKIP(server, ...)                                                      \
  do {                                                                                               \
    if (!(server).Start(__VA_ARGS__)) {                                                              \
      if ((server).why.rfind("failed: ", 0) == 0) FAIL() << "private print server " << (server).why; \
      GTEST_SKIP() << "no private print server here: " << (server).why;                              \
    }                                                                                                \
  } while (0)
