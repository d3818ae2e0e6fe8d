// Start-up of the main window: from construction (settings, units, filter lists, the default
// template read from the test file) to the end of the first activation of the shown window,
// against reading the same files alone.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QApplication>
#include <QElapsedTimer>
#include <filesystem>
#include <fstream>

#include "MainUserInterface.h"
#include "MainWindowState.h"
#include "Prj_main.h"
#include "RecordFiles.h"
#include "Settings.h"
#include "Units.h"

namespace {

namespace fs = std::filesystem;

// A data folder with the shipped files, a test file holding the default template and a few
// groups, and settings that name the template.
class StartupFolder {
 public:
  // The constructor builds the whole folder before any timing starts and ends with
  // ResetProgramState, so the start-up being measured finds nothing in memory and has to read
  // everything from the files. Only files ending in .ini, .dct or .tsr are copied from the data
  // folder.
  StartupFolder() {
    std::string templ = (fs::temp_directory_path() / "quellon_bench_XXXXXX").string();
    if (::mkdtemp(templ.data())) path_ = templ + "/";
    for (const auto& e : fs::directory_iterator(QUELLON_DATA_DIR))
      if (e.is_regular_file()) {
        const std::string ext = e.path().extension().string();
        if (ext == ".ini" || ext == ".dct" || ext == ".tsr")
          fs::copy_file(e.path(), path_ + e.path().filename().string());
      }
    std::ifstream in(path_ + "qlnparam.ini");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    // The key is searched together with its leading newline, so only a line that begins with
    // DefaultTestTemplate= matches.
    const std::string key = "\nDefaultTestTemplate=";
    // The template name is inserted right after the key's "=".
    text.replace(text.find(key), key.size(), key + "Bench Template");
    std::ofstream(path_ + "qlnparam.ini") << text;

    // Clean globals and the open modes that WriteTestRecord uses are set before any record is
    // written.
    ResetProgramState();
    WriteOpenMode = kWriteOpenMode;
    ReadOpenMode = kReadOpenMode;
    MeasurementFlags = TMeasurementFlags::Defaults();
    for (int group = 1; group <= 20; ++group) {
      // CurrentTest is cleared on each pass, so each of the 20 groups, numbered 1 to 20, carries
      // only its own fields.
      CurrentTest = {};
      CurrentTest.FileID.assign("TestQLNP11");
      CurrentTest.TestName.assign("Bench Test");
      CurrentTest.Group = static_cast<std::int16_t>(group);
      WriteTestRecord(path_ + "TestData.qln", 0);
    }
    // CurrentTest is not cleared here, so the template record keeps the FileID from the last
    // group. Its name equals the DefaultTestTemplate value written to the settings above, and it
    // is stored as group 0.
    CurrentTest.TestName.assign("Bench Template");
    CurrentTest.Group = 0;
    CurrentTest.MuzlToScr1 = 5.0;
    FlagsToRecord(MeasurementFlags, CurrentTest);
    WriteTestRecord(path_ + "TestData.qln", 0);
    ResetProgramState();
  }
  ~StartupFolder() {
    std::error_code ec;
    // The error_code overload is used so that a failed removal does not throw from the destructor.
    fs::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Each iteration times the construction of a fresh form through to its FirstActivationDone signal.
// The iteration counts only if the current test afterwards bears the template's name, which shows
// that the template was read back from the test file.
void BM_StartupToFirstShownMainWindow(benchmark::State& state) {
  StartupFolder folder;
  TMainUserInterface ui;
  SetUserInterface(&ui);
  for (auto _ : state) {
    // Both states are reset on each iteration, so no start-up reuses what an earlier one loaded.
    ResetProgramState();
    ResetMainWindowState();
    TMainFormOptions options;
    options.programFolder = folder.path();
    options.splashMs = 0;
    auto* form = new TPrjMainForm(options);
    bool done = false;
    // The slot is connected before show(), so no emission that follows the show is missed.
    QObject::connect(form, &TPrjMainForm::FirstActivationDone, [&] { done = true; });
    form->show();
    QElapsedTimer t;
    t.start();
    while (!done && t.elapsed() < 5000) QApplication::processEvents(QEventLoop::AllEvents, 5);
    if (!done || CurrentTest.TestName.text() != "Bench Template") state.SkipWithError("start-up failed");
    // Deleting the form and handling the events this leaves behind are kept out of the timed part.
    state.PauseTiming();
    delete form;
    QApplication::processEvents();
    state.ResumeTiming();
  }
  SetUserInterface(nullptr);
}
BENCHMARK(BM_StartupToFirstShownMainWindow)->Unit(benchmark::kMillisecond);

void BM_ReadStartupFilesAlone(benchmark::State& state) {
  StartupFolder folder;
  NullUserInterface ui;
  SetUserInterface(&ui);
  for (auto _ : state) {
    ResetProgramState();
    ProgramFolder = folder.path();
    ReadOpenMode = kReadOpenMode;
    ReadSettings();
    ReadMeasurementUnits();
    FillPressureFilterLists();
    // ReadTestRecord is reached only after FindTestRecord succeeds, because of the short-circuit
    // ||. It reads the record at FoundRecord.
    if (!FindTestRecord(Settings.TestFile, Settings.DefaultTestTemplate, 0) ||
        !ReadTestRecord(Settings.TestFile, FoundRecord))
      state.SkipWithError("template not read");
  }
  SetUserInterface(nullptr);
}
BENCHMARK(BM_ReadStartupFilesAlone)->Unit(benchmark::kMillisecond);

}  // namespace
