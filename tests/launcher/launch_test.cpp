/*
 * Tests the launch steps and the USB driver check used to decide between starting Quellon and
 * offering the driver installer. The launch tests build a LaunchSetup whose driver check is a
 * fixed answer. They declare a LaunchScript first, queue its answers and starts, and afterwards
 * read what it recorded: shell opens, message boxes and beeps. Other tests compare the exact box
 * texts and run DriverInstalled against rule files in a temporary folder. The last two check which
 * libusb libftdi binds to on the emulated chip, and that the installer script writes the rule the
 * check accepts.
 */
#include "Launch.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QProcess>
#include <cstdlib>
#include <filesystem>

#include "DriverCheck.h"
#include "LauncherTestSupport.h"

namespace {

// The trailing slash matters because paths are built by plain concatenation, as in kFolder + name.
const std::string kFolder = "/opt/quellon/";

// The driver check is a lambda that returns the captured value, so no library or rule file is
// consulted.
LaunchSetup WithDriver(bool driver) {
  LaunchSetup s;
  s.programFolder = kFolder;
  s.driverInstalled = [driver] { return driver; };
  return s;
}

// The expected record of one shell open: Started("Quellon") gives
// "/opt/quellon/Quellon||/opt/quellon/".
std::string Started(const char* name) {
  return kFolder + name + "||" + kFolder;
}

// With the driver present, creation opens Quellon exactly once, shows no box and does not beep.
TEST(LaunchSteps, DriverPresentStartsQuellonAtCreationWithoutAWord) {
  LaunchScript ui;
  EXPECT_TRUE(LaunchAtCreation(WithDriver(true)));
  EXPECT_EQ(ui.shellOpened, std::vector<std::string>{Started("Quellon")});
  EXPECT_TRUE(ui.shown.empty());
  EXPECT_EQ(ui.beeps, 0);
}

TEST(LaunchSteps, DriverMissingStartsNothingAtCreation) {
  LaunchScript ui;
  EXPECT_FALSE(LaunchAtCreation(WithDriver(false)));
  EXPECT_TRUE(ui.shellOpened.empty());
}

// The activation after a creation that started nothing, branch by branch.
TEST(LaunchSteps, ActivationBranches) {
  using Box = ScriptedUserInterface::Shown;
  // answers are the buttons the scripted boxes return, in order, and starts are what each scripted
  // open reports. The remaining fields are the expected opens, boxes and beeps.
  struct Case {
    const char* what;
    bool driver;
    std::deque<MsgResult> answers;
    std::deque<bool> starts;
    std::vector<std::string> opened;
    std::vector<Box> boxes;
    int beeps;
  };
  const Box question{DriverQuestionText(), MsgKind::Confirmation, MsgButtons::OkCancel};
  const Box noInstaller{InstallerMissingText(kFolder), MsgKind::Error, MsgButtons::Cancel};
  const Box noQuellon{MainProgramMissingText(kFolder), MsgKind::Error, MsgButtons::Cancel};
  // In "missing, OK, installer absent" the Ok answers the question and the open reports false. The
  // error box is then answered with the queued Cancel, and there is one beep.
  const Case cases[] = {
      {"missing, OK: the installer and not Quellon",
       false,
       {MsgResult::Ok},
       {true},
       {Started("install-usb-driver.sh")},
       {question},
       0},
      {"missing, Cancel: nothing", false, {MsgResult::Cancel}, {}, {}, {question}, 0},
      {"missing, OK, installer absent",
       false,
       {MsgResult::Ok, MsgResult::Cancel},
       {false},
       {Started("install-usb-driver.sh")},
       {question, noInstaller},
       1},
      {"present, the retry starts Quellon", true, {}, {true}, {Started("Quellon")}, {}, 0},
      {"present, Quellon absent", true, {MsgResult::Cancel}, {false}, {Started("Quellon")}, {noQuellon}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh LaunchScript for each case, so no records or leftover answers carry into the next
    // case.
    LaunchScript ui;
    ui.answers = c.answers;
    ui.starts = c.starts;
    LaunchAtActivation(WithDriver(c.driver));
    EXPECT_EQ(ui.shellOpened, c.opened);
    // Asserted so that the index loop below never reads past the recorded boxes.
    ASSERT_EQ(ui.shown.size(), c.boxes.size());
    for (std::size_t i = 0; i < c.boxes.size(); ++i) {
      EXPECT_EQ(ui.shown[i].text, c.boxes[i].text);
      EXPECT_EQ(ui.shown[i].kind, c.boxes[i].kind);
      EXPECT_EQ(ui.shown[i].buttons, c.boxes[i].buttons);
    }
    EXPECT_EQ(ui.beeps, c.beeps);
  }
}

// The texts break lines with \r\n; the form test compares them with \n after replacing.
TEST(LaunchSteps, TextsNameTheLinuxPrograms) {
  EXPECT_EQ(
      DriverQuestionText(),
      "The USB driver must be installed before the Quellon program can run.\r\n\r\n"
      "Click \"OK\" to run the USB driver installation, or \"Cancel\" to exit\r\n\r\n"
      "Wait for the USB driver installation to complete and then plug in the Quellon USB cable and turn "
      "the Quellon on.  Windows will complete setting up the hardware.  You can then run the Quellon "
      "program.");
  // The folder is joined directly to the program name, so it must end in a slash.
  EXPECT_EQ(MainProgramMissingText("/opt/q/"),
            "Unable to launch the Quellon program due to missing file: \r\n/opt/q/Quellon");
  EXPECT_EQ(InstallerMissingText("/opt/q/"),
            "Unable to launch USB driver installation due to missing file: \r\n/opt/q/install-usb-driver.sh");
}

// Both parts are required: a loadable library and a rule path that is a file. An empty library
// name, a missing rule or a folder each give false.
TEST(DriverCheck, NeedsTheLibraryAndTheUdevRule) {
  TempFolder dir;
  const std::string rule = dir / "60-quellon-instrument.rules";
  WriteFileBytes(rule, "# rule\n");
  EXPECT_TRUE(LibraryLoadable(kFtdiLibrary));  // the build itself needs libftdi1
  EXPECT_TRUE(DriverInstalled({kFtdiLibrary, rule}));
  EXPECT_FALSE(DriverInstalled({kFtdiLibrary, dir / "missing.rules"}));
  EXPECT_FALSE(DriverInstalled({"libquellon-no-such-library.so.7", rule}));
  EXPECT_FALSE(DriverInstalled({"", rule}));
  EXPECT_FALSE(DriverInstalled({kFtdiLibrary, dir.path()}));  // a folder is no rule file
}

// Run with the emulated FTDI chip's stand-in libusb first on the library path (its own ctest
// entry): the check finds libftdi, with every libusb call libftdi makes bound to the stand-in.
TEST(DriverCheck, FindsTheFtdiRuntimeOnTheEmulatedChip) {
  if (!std::getenv("QUELLON_EXPECT_USB_EMULATOR")) GTEST_SKIP() << "not on the emulated chip's library path";
  TempFolder dir;
  const std::string rule = dir / "60-quellon-instrument.rules";
  WriteFileBytes(rule, "# rule\n");
  EXPECT_TRUE(DriverInstalled({kFtdiLibrary, rule}));
  // RTLD_NOW resolves every symbol at open. dlsym on the libftdi handle then finds libusb_init
  // among its dependencies, and dladdr names the file that defines it.
  void* ftdi = dlopen(kFtdiLibrary, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(ftdi, nullptr) << dlerror();
  Dl_info where{};
  void* init = dlsym(ftdi, "libusb_init");
  ASSERT_NE(init, nullptr);
  ASSERT_NE(dladdr(init, &where), 0);
  EXPECT_NE(std::string(where.dli_fname).find("usb-emulator"), std::string::npos) << where.dli_fname;
  dlclose(ftdi);
}

// The installer script beside the executables writes the very rule the check looks for.
TEST(DriverInstaller, InstallsTheRuleTheCheckLooksFor) {
  TempFolder dir;
  const std::string script = std::string(QUELLON_DATA_DIR) + "/install-usb-driver.sh";
  namespace fs = std::filesystem;
  ASSERT_TRUE(fs::exists(script));
  EXPECT_NE(fs::status(script).permissions() & fs::perms::owner_exec, fs::perms::none);

  QProcess run;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // QUELLON_UDEV_RULES_DIR points the script's rule folder into the temporary folder, so the run
  // writes to dir/rules.d.
  env.insert("QUELLON_UDEV_RULES_DIR", QString::fromStdString(dir / "rules.d"));
  run.setProcessEnvironment(env);
  run.start(QString::fromStdString(script), {});
  // Fails if the script has not finished within 10000 ms.
  ASSERT_TRUE(run.waitForFinished(10000));
  EXPECT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();
  const std::string said = run.readAllStandardOutput().toStdString();
  EXPECT_NE(said.find("udev rule"), std::string::npos) << said;

  // The rule keeps kInstrumentUdevRule's file name but lies under the temporary rules.d.
  const std::string rule = dir / ("rules.d/" + fs::path(kInstrumentUdevRule).filename().string());
  EXPECT_TRUE(DriverInstalled({kFtdiLibrary, rule}));
  const std::string text = ReadFileBytes(rule);
  // The rule must match the vendor id 0403 and tag the device uaccess.
  EXPECT_NE(text.find("ATTR{idVendor}==\"0403\""), std::string::npos) << text;
  EXPECT_NE(text.find("TAG+=\"uaccess\""), std::string::npos) << text;
  // The permission bits must be exactly 0644, with nothing beyond read and write for the owner.
  EXPECT_EQ(fs::status(rule).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
}

}  // namespace
