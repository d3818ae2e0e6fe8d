/*
 * Tests the launcher's decisions with injected checks and a scripted interface, then the real
 * driver check against the system's libraries, and the USB driver installer script. LaunchSetup
 * carries the program folder and function objects that answer whether the driver is installed, run
 * the installer and optionally give a library-too-old text. LaunchAtCreation and
 * LaunchAtActivation act on those answers, and the tests compare the LaunchScript interface's
 * recorded opened programs, shown boxes and beep count. The DriverCheck tests call
 * DriverInstalled, MissingFunctions and LibraryTooOldText on real library names. The installer
 * tests run the script in a QProcess, with environment variables pointing its rules folder and its
 * commands into temporary folders.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "DriverCheck.h"
#include "LaunchMainLogic.h"
#include "LauncherTestSupport.h"

namespace {

// Ends with "/", so program names are appended directly, as Started and the expected texts show.
const std::string kFolder = "/opt/quellon/";

LaunchSetup WithDriver(bool driver) {
  LaunchSetup s;
  s.programFolder = kFolder;
  // The flag is captured by value, so the check answers the same for the whole run;
  // ActivationBranches captures by reference so the installer can change it.
  s.driverInstalled = [driver] { return driver; };
  return s;
}

std::string Started(const char* name) {
  // A recorded ShellOpen call as the tests expect it: file, empty parameters and working folder
  // joined by "|", e.g. "/opt/quellon/" + name + "||/opt/quellon/".
  return kFolder + name + "||" + kFolder;
}

// With the driver present, creation starts the main program in its folder and returns true, with
// no box and no beep.
TEST(LaunchSteps, DriverPresentStartsQuellonAtCreationWithoutAWord) {
  LaunchScript ui;
  EXPECT_TRUE(LaunchAtCreation(WithDriver(true)));
  EXPECT_EQ(ui.shellOpened, std::vector<std::string>{Started("Quellon")});
  EXPECT_TRUE(ui.shown.empty());
  EXPECT_EQ(ui.beeps, 0);
}

// Without the driver, creation returns false and opens nothing, leaving the rest to activation.
TEST(LaunchSteps, DriverMissingStartsNothingAtCreation) {
  LaunchScript ui;
  EXPECT_FALSE(LaunchAtCreation(WithDriver(false)));
  EXPECT_TRUE(ui.shellOpened.empty());
}

// The activation after a creation that started nothing, branch by branch.
TEST(LaunchSteps, ActivationBranches) {
  using Box = ScriptedUserInterface::Shown;
  // The boxes below show how outcomes are reported: from "Installed.\nDone. Plug in the cable.\n"
  // only the last line follows the completion sentence. On failure the standard error lines are
  // shown joined by CR LF; when a stopped run has no error text, its output line is shown.
  InstallerOutcome done{InstallerOutcome::Finished, 0, "Installed.\nDone. Plug in the cable.\n", ""};
  InstallerOutcome refused{InstallerOutcome::Finished, 126, "Root rights are needed: asking for them.\n",
                           "Error executing command as another user: Not authorized\n"
                           "The authentication was cancelled: nothing was installed.\n"};
  InstallerOutcome killed{InstallerOutcome::Stopped, 0, "Updating the package lists.\n", ""};
  struct Case {
    const char* what;
    bool driver;
    std::deque<MsgResult> answers;
    std::deque<bool> starts;
    std::optional<InstallerOutcome> installer;  // the installer runs and ends so
    // What the driver check answers once the installer has run; runInstaller sets `driver` to it.
    bool driverAfterInstaller;
    std::vector<std::string> opened;
    std::vector<Box> boxes;
    int beeps;
  };
  const Box question{DriverQuestionText(), MsgKind::Confirmation, MsgButtons::OkCancel};
  const Box noInstaller{InstallerMissingText(kFolder), MsgKind::Error, MsgButtons::Cancel};
  const Box noQuellon{MainProgramMissingText(kFolder), MsgKind::Error, MsgButtons::Cancel};
  const Box installed{"The USB driver installation has completed.\r\n\r\nDone. Plug in the cable.",
                      MsgKind::Information, MsgButtons::Ok};
  const Box notFound{
      "The USB driver installation ended without an error, but the USB driver is still not found.\r\n\r\n"
      "Done. Plug in the cable.",
      MsgKind::Error, MsgButtons::Ok};
  const Box failed{
      "The USB driver installation failed (exit status 126):\r\n\r\nError executing command as another user: "
      "Not authorized\r\nThe authentication was cancelled: nothing was installed.",
      MsgKind::Error, MsgButtons::Ok};
  const Box stopped{"The USB driver installation did not finish:\r\n\r\nUpdating the package lists.",
                    MsgKind::Error, MsgButtons::Ok};
  // No case that runs the installer opens the main program, whatever the outcome. A default
  // InstallerOutcome is answered with the missing-installer error and one beep, and a failed start
  // of the main program gives its own error and a beep.
  const Case cases[] = {
      {"missing, OK: the installer succeeds, says so, and Quellon is not started",
       false,
       {MsgResult::Ok, MsgResult::Ok},
       {},
       done,
       true,
       {},
       {question, installed},
       0},
      {"missing, OK: the installer succeeds but the driver is still missing",
       false,
       {MsgResult::Ok, MsgResult::Ok},
       {},
       done,
       false,
       {},
       {question, notFound},
       0},
      {"missing, OK: the installer fails with its reason",
       false,
       {MsgResult::Ok, MsgResult::Ok},
       {},
       refused,
       false,
       {},
       {question, failed},
       0},
      {"missing, OK: the installer is killed",
       false,
       {MsgResult::Ok, MsgResult::Ok},
       {},
       killed,
       false,
       {},
       {question, stopped},
       0},
      {"missing, Cancel: nothing", false, {MsgResult::Cancel}, {}, std::nullopt, false, {}, {question}, 0},
      {"missing, OK, installer absent",
       false,
       {MsgResult::Ok, MsgResult::Cancel},
       {},
       InstallerOutcome{},
       false,
       {},
       {question, noInstaller},
       1},
      {"present, the retry starts Quellon",
       true,
       {},
       {true},
       std::nullopt,
       true,
       {Started("Quellon")},
       {},
       0},
      {"present, Quellon absent",
       true,
       {MsgResult::Cancel},
       {false},
       std::nullopt,
       true,
       {Started("Quellon")},
       {noQuellon},
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LaunchScript ui;
    ui.answers = c.answers;
    ui.starts = c.starts;
    bool driver = c.driver;
    std::vector<std::string> runs;
    LaunchSetup setup;
    setup.programFolder = kFolder;
    // Captured by reference so runInstaller can change the answer the next driver check gets.
    setup.driverInstalled = [&driver] { return driver; };
    setup.runInstaller = [&](const std::string& program, const std::string& folder) {
      runs.push_back(program + "|" + folder);
      driver = c.driverAfterInstaller;
      return c.installer.value_or(InstallerOutcome{});
    };
    LaunchAtActivation(setup);
    EXPECT_EQ(ui.shellOpened, c.opened);
    // The installer runs exactly once when a case gives an outcome, and never after Cancel or with
    // the driver present.
    EXPECT_EQ(runs.size(), c.installer ? 1u : 0u);
    if (!runs.empty()) {
      // The installer is run by its path in the program folder, with that folder as working
      // folder.
      EXPECT_EQ(runs[0], kFolder + "install-usb-driver.sh|" + kFolder);
    }
    ASSERT_EQ(ui.shown.size(), c.boxes.size());
    for (std::size_t i = 0; i < c.boxes.size(); ++i) {
      EXPECT_EQ(ui.shown[i].text, c.boxes[i].text);
      EXPECT_EQ(ui.shown[i].kind, c.boxes[i].kind);
      EXPECT_EQ(ui.shown[i].buttons, c.boxes[i].buttons);
    }
    EXPECT_EQ(ui.beeps, c.beeps);
  }
}

// Paths in the texts are the given folder with the file name appended, and lines are broken with
// CR LF.
TEST(LaunchSteps, TextsNameTheLinuxPrograms) {
  EXPECT_EQ(
      DriverQuestionText(),
      "The USB driver must be installed before the Quellon program can run.\r\n\r\n"
      "Click \"OK\" to run the USB driver installation, or \"Cancel\" to exit\r\n\r\n"
      "Wait for the USB driver installation to complete and then plug in the Quellon USB cable and turn "
      "the Quellon on.  Windows will complete setting up the hardware.  You can then run the Quellon "
      "program.");
  EXPECT_EQ(MainProgramMissingText("/opt/q/"),
            "Unable to launch the Quellon program due to missing file: \r\n/opt/q/Quellon");
  EXPECT_EQ(InstallerMissingText("/opt/q/"),
            "Unable to launch USB driver installation due to missing file: \r\n/opt/q/install-usb-driver.sh");
}

TEST(DriverCheck, NeedsTheLibraryAndTheUdevRule) {
  TempFolder dir;
  const std::string rule = dir / "60-quellon-instrument.rules";
  WriteFileBytes(rule, "# rule\n");
  EXPECT_TRUE(LibraryLoadable(kFtdiLibrary));  // the build itself needs libftdi1
  EXPECT_TRUE(DriverInstalled({kFtdiLibrary, rule}));
  // DriverInstalled needs both a library that loads and a regular rule file: a missing rule, an
  // unknown or empty library name, or a folder in place of the rule each fail.
  EXPECT_FALSE(DriverInstalled({kFtdiLibrary, dir / "missing.rules"}));
  EXPECT_FALSE(DriverInstalled({"libquellon-no-such-library.so.7", rule}));
  EXPECT_FALSE(DriverInstalled({"", rule}));
  EXPECT_FALSE(DriverInstalled({kFtdiLibrary, dir.path()}));  // a folder is no rule file
}

// libftdi 1.4 is libftdi1.so.2 as well, without the flush calls the program makes: the check
// finds them with the loaded library's symbols and names the version needed.
TEST(DriverCheck, ALibraryWithoutTheFunctionsTheProgramCallsIsTooOld) {
  // The functions whose absence marks the library as too old.
  const std::vector<std::string> later = {"ftdi_tciflush", "ftdi_tcoflush"};
  // An empty result means every name was found, and then LibraryTooOldText returns "".
  EXPECT_TRUE(MissingFunctions(kFtdiLibrary, later).empty());
  EXPECT_EQ(LibraryTooOldText(kFtdiLibrary), "");
  // A library that loads but lacks them, as a libftdi 1.4 does.
  const std::string old = "libusb-1.0.so.0";
  ASSERT_TRUE(LibraryLoadable(old));
  // Missing names come back in the order given, and the text below lists them joined by ", ".
  EXPECT_EQ(MissingFunctions(old, later), later);
  EXPECT_EQ(
      LibraryTooOldText(old),
      "The installed libusb-1.0.so.0 lacks ftdi_tciflush, ftdi_tcoflush, which the Quellon program calls: "
      "libftdi 1.5 or later is needed.");
  TempFolder dir;
  const std::string rule = dir / "60-quellon-instrument.rules";
  WriteFileBytes(rule, "# rule\n");
  EXPECT_FALSE(DriverInstalled({old, rule}));
  // A library that does not load is missing, not too old.
  EXPECT_EQ(MissingFunctions("libquellon-no-such-library.so.7", later), later);
  EXPECT_EQ(LibraryTooOldText("libquellon-no-such-library.so.7"), "");
}

// The too-old text comes first as an error with OK, then the driver question; Cancel on the
// question ends the run with nothing opened.
TEST(LaunchSteps, ALibraryTooOldIsToldBeforeTheDriverQuestion) {
  LaunchScript ui;
  ui.answers = {MsgResult::Ok, MsgResult::Cancel};
  LaunchSetup setup = WithDriver(false);
  setup.libraryTooOld = [] { return std::string("too old: libftdi 1.5 or later is needed."); };
  LaunchAtActivation(setup);
  ASSERT_EQ(ui.shown.size(), 2u);
  EXPECT_EQ(ui.shown[0].text, "too old: libftdi 1.5 or later is needed.");
  EXPECT_EQ(ui.shown[0].kind, MsgKind::Error);
  EXPECT_EQ(ui.shown[0].buttons, MsgButtons::Ok);
  EXPECT_EQ(ui.shown[1].text, DriverQuestionText());
  EXPECT_TRUE(ui.shellOpened.empty());
}

// Run with the emulated FTDI chip's stand-in libusb first on the library path (its own ctest
// entry): the check finds libftdi, with every libusb call libftdi makes bound to the stand-in.
TEST(DriverCheck, FindsTheFtdiRuntimeOnTheEmulatedChip) {
  // Runs only when the environment variable marks the emulated chip's library path; otherwise the
  // test is skipped.
  if (!std::getenv("QUELLON_EXPECT_USB_EMULATOR")) GTEST_SKIP() << "not on the emulated chip's library path";
  TempFolder dir;
  const std::string rule = dir / "60-quellon-instrument.rules";
  WriteFileBytes(rule, "# rule\n");
  EXPECT_TRUE(DriverInstalled({kFtdiLibrary, rule}));
  void* ftdi = dlopen(kFtdiLibrary, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(ftdi, nullptr) << dlerror();
  Dl_info where{};
  // Resolving libusb_init through the loaded libftdi and asking dladdr where it lives shows which
  // libusb file the library is bound to.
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
  // Points the script at a temporary rules folder, so the test needs no root rights and the rule
  // lands where it can be read back.
  env.insert("QUELLON_UDEV_RULES_DIR", QString::fromStdString(dir / "rules.d"));
  run.setProcessEnvironment(env);
  run.start(QString::fromStdString(script), {});
  ASSERT_TRUE(run.waitForFinished(10000));
  EXPECT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();
  const std::string said = run.readAllStandardOutput().toStdString();
  EXPECT_NE(said.find("udev rule"), std::string::npos) << said;

  // The file name comes from kInstrumentUdevRule, so the script and the check are held to the same
  // name.
  const std::string rule = dir / ("rules.d/" + fs::path(kInstrumentUdevRule).filename().string());
  EXPECT_TRUE(DriverInstalled({kFtdiLibrary, rule}));
  const std::string text = ReadFileBytes(rule);
  EXPECT_NE(text.find("ATTR{idVendor}==\"0403\""), std::string::npos) << text;
  EXPECT_NE(text.find("TAG+=\"uaccess\""), std::string::npos) << text;
  // The rule must be readable by everyone and writable only by its owner.
  EXPECT_EQ(fs::status(rule).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
}

// The installer script itself, every step against stand-ins of the system's commands: the
// package lists are updated before the missing library is installed, and every failing step
// ends it with a status other than 0 and its reason.
TEST(DriverInstaller, EachStepAgainstStandInCommands) {
  namespace fs = std::filesystem;
  const std::string script = std::string(QUELLON_DATA_DIR) + "/install-usb-driver.sh";
  struct Case {
    const char* what;
    bool library;  // libftdi1 there at the start
    bool root;
    bool rulesDirThere;    // else it is missing: a user then needs root rights
    const char* pkexec;    // the stand-in's exit status, nullptr: no pkexec
    const char* aptFails;  // "update" or "install"
    bool libraryAfterInstall;
    bool udevFails;
    int status;
    const char* calls;
    const char* reason;  // in stderr
    bool rule;           // the rule is in place afterwards
  } cases[] = {
      {"library missing: lists updated, package installed, udev reloaded", false, true, true, nullptr, "",
       true, false, 0, "apt-get update\napt-get install -y libftdi1-2\nudevadm control\nudevadm trigger\n",
       "", true},
      {"library there: no package step", true, true, true, nullptr, "", true, false, 0,
       "udevadm control\nudevadm trigger\n", "", true},
      {"the lists cannot be updated", false, true, true, nullptr, "update", true, false, 1,
       "apt-get update\n", "apt-get update failed", false},
      {"the package cannot be installed", false, true, true, nullptr, "install", true, false, 1,
       "apt-get update\napt-get install -y libftdi1-2\n", "could not install the package libftdi1-2", false},
      {"installed, but no library", false, true, true, nullptr, "", false, false, 1,
       "apt-get update\napt-get install -y libftdi1-2\n", "still not found", false},
      {"udev does not reload", true, true, true, nullptr, "", true, true, 1, "udevadm control\n",
       "udev could not reload its rules", true},
      {"a user without pkexec", true, false, false, nullptr, "", true, false, 1, "",
       "pkexec (Debian package pkexec) is not installed", false},
      {"a user who cancels the authentication", true, false, false, "126", "", true, false, 126, "pkexec\n",
       "The authentication was cancelled: nothing was installed.", false},
      {"a user without an authentication agent", true, false, false, "127", "", true, false, 127, "pkexec\n",
       "no polkit authentication agent", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder dir;
    // tools holds the scripted commands the script is pointed at, state holds the call record and
    // the library marker, and rules is the udev folder, made only when the case wants it there.
    const std::string tools = dir / "tools", state = dir / "state", rules = dir / "rules.d";
    fs::create_directories(tools);
    fs::create_directories(state);
    if (c.rulesDirThere) fs::create_directories(rules);
    // The real basic commands are linked into the tools folder beside the scripted ones, so the
    // script still has them from there.
    for (const char* tool : {"readlink", "mkdir", "cat", "chmod", "mv", "rm", "grep"}) {
      const QString real = QStandardPaths::findExecutable(tool);
      ASSERT_FALSE(real.isEmpty()) << tool;
      fs::create_symlink(real.toStdString(), tools + "/" + tool);
    }
    // Prints 0 in the root cases, 1000 otherwise.
    WriteScript(tools + "/id", std::string("echo ") + (c.root ? "0" : "1000") + "\n");
    // The scripted ldconfig lists libftdi1.so.2 only while the marker file state/lib exists, so
    // the library check follows the marker.
    WriteScript(tools + "/ldconfig", "[ -e '" + state +
                                         "/lib' ] && printf '\\tlibftdi1.so.2 (libc6,x86-64) => "
                                         "/lib/libftdi1.so.2\\n'\nexit 0\n");
    // apt-get appends its arguments to the call record and fails with status 100 when its first
    // argument equals aptFails. An empty aptFails matches no call. A successful install creates
    // the marker only when libraryAfterInstall is set.
    WriteScript(
        tools + "/apt-get",
        "echo \"apt-get $*\" >> '" + state + "/calls'\n[ \"$1\" = '" + c.aptFails +
            "' ] && { echo 'E: stand-in failure' >&2; exit 100; }\n" +
            (c.libraryAfterInstall ? "[ \"$1\" = install ] && : > '" + state + "/lib'\n" : std::string()) +
            "exit 0\n");
    // Records only the first argument, so the expected calls read "udevadm control" and "udevadm
    // trigger".
    WriteScript(tools + "/udevadm",
                "echo \"udevadm $1\" >> '" + state + "/calls'\n" + (c.udevFails ? "exit 1\n" : "exit 0\n"));
    // Present only when the case gives an exit status; the script is expected to end with that
    // same status, as the 126 and 127 cases show.
    if (c.pkexec)
      WriteScript(tools + "/pkexec",
                  "echo pkexec >> '" + state +
                      "/calls'\necho 'Error executing command as another user' >&2\nexit " + c.pkexec + "\n");
    if (c.library) WriteFileBytes(state + "/lib", "");

    QProcess run;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QUELLON_UDEV_RULES_DIR", QString::fromStdString(rules));
    env.insert("QUELLON_INSTALLER_TOOLS", QString::fromStdString(tools));
    run.setProcessEnvironment(env);
    run.start(QString::fromStdString(script), {});
    ASSERT_TRUE(run.waitForFinished(10000));
    const std::string errors = run.readAllStandardError().toStdString();
    EXPECT_EQ(run.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.exitCode(), c.status) << errors;
    // The record checks the order: the update comes before the install, control before trigger,
    // and after a failed step no later command runs.
    EXPECT_EQ(ReadFileBytes(state + "/calls"), c.calls);
    // The reason must appear in standard error; an empty reason is always found, so success cases
    // check the empty error output below instead.
    EXPECT_NE(errors.find(c.reason), std::string::npos) << errors;
    if (c.status == 0) {
      EXPECT_EQ(errors, "");
    }
    // The rule stays in place when only the udev reload fails, since the rule was written before
    // it.
    EXPECT_EQ(fs::exists(rules + "/60-quellon-instrument.rules"), c.rule);
  }
}

}  // namespace
