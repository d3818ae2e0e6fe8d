/*
 * Tests IniFile: lookups where section and key names are trimmed and case-insensitive and the
 * first occurrence wins, strict whole-number reading, file-order section listing, and writes that
 * change only the affected values while keeping every other byte. Save writes a temporary file and
 * renames it over the original, keeping mode, ownership and links. When the folder cannot take a
 * temporary file it writes in place, and it leaves read-only files alone. Permission cases run the
 * save as an unprivileged user, in a child process as nobody when the tests run as root. A
 * write-layer hook cuts a save short to check that the next save clears its leftover.
 */
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <functional>

#include "DurableWrites.h"
#include "IniFile.h"
#include "TempFolder.h"

namespace fs = std::filesystem;

namespace {
// CR LF line ends, comments, blanks in names, letter case, a duplicate section and key, and a
// last line without a line end.
const std::string kSample =
    "; settings\r\n"
    "[Program Behavior]\r\n"
    "AutoOpenPressure=True\r\n"
    "  Auto Report Folder =  C:\\Reports\\Quellon\\  \r\n"
    "; a comment between keys\r\n"
    "Odd Key=1,5;x\r\n"
    "autoopenpressure=False\r\n"
    "no equals sign here\r\n"
    "\r\n"
    "; about the next section\r\n"
    "[ program settings ]\r\n"
    "TestFile=TestData.qln\r\n"
    "Empty=\r\n"
    "[PROGRAM BEHAVIOR]\r\n"
    "AllowTestEdit=True\r\n"
    "[Last]\r\n"
    "x=1";

// Writes the text to a.ini in a fresh temporary folder and loads it; the IniFile reads the file
// when it is constructed.
IniFile Parse(const std::string& text) {
  TempFolder dir;
  WriteFileBytes(dir / "a.ini", text);
  return IniFile(dir / "a.ini");
}
}  // namespace

TEST(IniFile, LooksUpNamesWithoutCaseAndFirstWins) {
  IniFile ini = Parse(kSample);
  EXPECT_TRUE(ini.Found());
  // "[ program settings ]" and "program behavior" match their names after trimming and ignoring
  // case; values are trimmed too.
  EXPECT_EQ(ini.ReadString("program behavior", "AUTOOPENPRESSURE", "?"), "True");
  EXPECT_EQ(ini.ReadString("Program Behavior", "auto report folder", "?"), "C:\\Reports\\Quellon\\");
  // ',' and ';' inside a value are part of it, not a comment.
  EXPECT_EQ(ini.ReadString("Program Behavior", "Odd Key", "?"), "1,5;x");
  EXPECT_EQ(ini.ReadString("Program Settings", "TestFile", "?"), "TestData.qln");
  EXPECT_EQ(ini.ReadString("Program Settings", "Empty", "?"), "");
  EXPECT_TRUE(ini.ValueExists("Program Settings", "Empty"));
  // Only the first of two sections of one name counts.
  EXPECT_EQ(ini.ReadString("Program Behavior", "AllowTestEdit", "?"), "?");
  // A line without '=' is not a key.
  EXPECT_EQ(ini.ReadString("Program Behavior", "no equals sign here", "?"), "?");
  EXPECT_EQ(ini.ReadString("Nowhere", "x", "dflt"), "dflt");
  EXPECT_EQ(ini.ReadString("Last", "x", "?"), "1");
  // Section names must match whole, not by prefix.
  EXPECT_FALSE(ini.SectionExists("Program"));
}

TEST(IniFile, ReadsWholeNumbersOnly) {
  // An optional sign and surrounding blanks are accepted. Trailing text, decimals, hex, values
  // outside int and doubled signs give the default. INT_MIN itself is accepted.
  const std::pair<const char*, int> cases[] = {
      {"12", 12},  {"-5", -5},   {"+7", 7},           {" 42 ", 42}, {"12x", -1}, {"", -1},
      {"1.5", -1}, {"0x10", -1}, {"99999999999", -1}, {"--3", -1},  {"+-3", -1}, {"-2147483648", INT_MIN},
  };
  for (auto [text, expected] : cases) {
    IniFile ini = Parse(std::string("[S]\nk=") + text + "\n");
    EXPECT_EQ(ini.ReadInteger("S", "k", -1), expected) << "text '" << text << "'";
  }
  EXPECT_EQ(Parse("[S]\n").ReadInteger("S", "k", 9), 9);
}

TEST(IniFile, SectionKeysComeInFileOrder) {
  IniFile ini = Parse(
      "[Pressure Filters]\nBessel104=true\n; c\nNoneAtAll=True\nbessel104=false\nX = y \n[Next]\nZ=1\n");
  // Pairs come in file order with trimmed names and values; comments and the later duplicate
  // "bessel104" are skipped.
  auto keys = ini.ReadSection("pressure filters");
  ASSERT_EQ(keys.size(), 3u);
  EXPECT_EQ(keys[0], (std::pair<std::string, std::string>{"Bessel104", "true"}));
  EXPECT_EQ(keys[1], (std::pair<std::string, std::string>{"NoneAtAll", "True"}));
  EXPECT_EQ(keys[2], (std::pair<std::string, std::string>{"X", "y"}));
  EXPECT_TRUE(ini.ReadSection("None").empty());
}

TEST(IniFile, WritesChangeOnlyTheirValuesAndKeepEveryOtherByte) {
  TempFolder dir;
  const std::string path = dir / "a.ini";
  WriteFileBytes(path, kSample);
  IniFile ini(path);
  // The first key of the first section matching the name is changed; the duplicate
  // "autoopenpressure" line stays as it was.
  ini.WriteString("PROGRAM BEHAVIOR", "autoOpenPressure", "False");            // first of two keys
  ini.WriteString("Program Behavior", "Auto Report Folder", "/srv/reports/");  // blanks kept
  ini.WriteString("Program Behavior", "New Key", "added");                     // after the last key
  ini.WriteString("Program Settings", "Empty", "now set");
  ini.WriteString("Last", "y", "2");  // the last line had no line end
  ini.WriteString("New Section", "k", "v");
  ini.WriteString("Program Settings", "TestFile", "TestData.qln");  // same value: no change
  ASSERT_TRUE(ini.Save());

  // A changed line keeps its indentation and the blanks around '='. A new key goes right after the
  // section's last key line, before the line without '='. The last line gets a line end before
  // "y=2". A new section comes after a blank line, using the file's CR LF line ends.
  const std::string expected =
      "; settings\r\n"
      "[Program Behavior]\r\n"
      "AutoOpenPressure=False\r\n"
      "  Auto Report Folder =  /srv/reports/\r\n"
      "; a comment between keys\r\n"
      "Odd Key=1,5;x\r\n"
      "autoopenpressure=False\r\n"
      "New Key=added\r\n"
      "no equals sign here\r\n"
      "\r\n"
      "; about the next section\r\n"
      "[ program settings ]\r\n"
      "TestFile=TestData.qln\r\n"
      "Empty=now set\r\n"
      "[PROGRAM BEHAVIOR]\r\n"
      "AllowTestEdit=True\r\n"
      "[Last]\r\n"
      "x=1\r\n"
      "y=2\r\n"
      "\r\n"
      "[New Section]\r\n"
      "k=v\r\n";
  // Compares every byte, not just the parsed values.
  EXPECT_EQ(ReadFileBytes(path), expected);
  EXPECT_EQ(IniFile(path).ReadString("Program Behavior", "New Key", "?"), "added");
}

TEST(IniFile, KeyOfASectionWithoutKeysGoesRightAfterItsHeader) {
  IniFile ini = Parse("[A]\n\n; note\n[B]\nb=1\n");
  ini.WriteString("a", "k", "1");
  // The blank line and comment before [B] stay after the new key, which goes straight under [A]
  // with the file's "\n" line end.
  EXPECT_EQ(ini.Text(), "[A]\nk=1\n\n; note\n[B]\nb=1\n");
}

TEST(IniFile, ALineBreakInAValueCannotAddLines) {
  IniFile ini = Parse("[A]\nk=1\n");
  ini.WriteString("A", "k", "x\r\n[B]\nevil=1");
  // Each CR and LF in a value becomes a blank, so "\r\n" turns into two blanks and no [B] section
  // appears.
  EXPECT_EQ(ini.Text(), "[A]\nk=x  [B] evil=1\n");
  EXPECT_FALSE(ini.SectionExists("B"));
}

TEST(IniFile, MissingFileGivesDefaultsAndIsCreatedOnSave) {
  TempFolder dir;
  const std::string path = dir / "new.ini";
  IniFile ini(path);
  EXPECT_FALSE(ini.Found());
  EXPECT_FALSE(ini.ReadFailed());
  EXPECT_EQ(ini.ReadString("S", "k", "d"), "d");
  EXPECT_EQ(ini.ReadInteger("S", "k", 3), 3);
  ini.WriteString("S", "k", "v");
  ini.WriteString("S", "j", "w");
  ASSERT_TRUE(ini.Save());
  // With no file to follow, new lines end in "\n".
  EXPECT_EQ(ReadFileBytes(path), "[S]\nk=v\nj=w\n");
}

TEST(IniFile, SaveReplacesTheFileByRenameAndKeepsItsMode) {
  TempFolder dir;
  const std::string path = dir / "a.ini";
  WriteFileBytes(path, "[S]\nk=1\n");
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  struct stat before {};
  ASSERT_EQ(::stat(path.c_str(), &before), 0);

  IniFile ini(path);
  // Without changes Save succeeds without rewriting, so the inode stays the same.
  EXPECT_TRUE(ini.Save());  // nothing changed: the file is not touched
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_ino, before.st_ino);

  ini.WriteString("S", "k", "2");
  ASSERT_TRUE(ini.Save());
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_NE(st.st_ino, before.st_ino);  // a new file took the old one's place
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(ReadFileBytes(path), "[S]\nk=2\n");
  int files = 0;
  // Only a.ini may remain; a leftover temporary file would raise the count.
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.path())) ++files;
  EXPECT_EQ(files, 1) << "the temporary file was left behind";
}

TEST(IniFile, SaveThroughALinkReplacesTheFileItNames) {
  TempFolder dir;
  fs::create_directory(dir / "real");
  WriteFileBytes(dir / "real/a.ini", "[S]\nk=1\n");
  fs::create_symlink(dir / "real/a.ini", dir / "link.ini");
  IniFile ini(dir / "link.ini");
  ini.WriteString("S", "k", "2");
  ASSERT_TRUE(ini.Save());
  // The link itself survives, and the file it points to gets the new text.
  EXPECT_TRUE(fs::is_symlink(dir / "link.ini"));
  EXPECT_EQ(ReadFileBytes(dir / "real/a.ini"), "[S]\nk=2\n");
}

TEST(IniFile, FailedSaveLeavesTheFileAsItWas) {
  TempFolder dir;
  IniFile ini(dir / "no/such/folder/a.ini");
  ini.WriteString("S", "k", "1");
  EXPECT_FALSE(ini.Save());
  // The changes stay pending after the failure, so a later Save can try again.
  EXPECT_TRUE(ini.Modified());
}

TEST(IniFile, SomethingOtherThanAFileReadsAsFailedWithoutBlocking) {
  TempFolder dir;
  fs::create_directory(dir / "folder.ini");
  ASSERT_EQ(::mkfifo((dir / "fifo.ini").c_str(), 0600), 0);
  for (const char* name : {"folder.ini", "fifo.ini"}) {
    IniFile ini(dir / name);
    // A folder or a FIFO counts as found but unreadable, and lookups give defaults; opening a FIFO
    // for reading would otherwise wait for a writer.
    EXPECT_TRUE(ini.Found()) << name;
    EXPECT_TRUE(ini.ReadFailed()) << name;
    EXPECT_EQ(ini.ReadString("S", "k", "d"), "d") << name;
  }
}

// ---------------------------------------------------------------------------------------------
// Saving follows the file's permissions, not the folder's

namespace {

// The identity a root test run switches to for unprivileged saves.
constexpr uid_t kOtherUser = 65534;  // nobody
constexpr gid_t kOtherGroup = 65534;

// The stat fields a save must keep; the inode tells whether the file was replaced or rewritten in
// place.
struct FileFacts {
  ino_t inode;
  uid_t owner;
  gid_t group;
  mode_t mode;
};
FileFacts FactsOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  // Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops the file
  // type.
  return {st.st_ino, st.st_uid, st.st_gid, st.st_mode & 07777};
}

// The names in a folder besides the given one.
std::vector<std::string> OtherNames(const std::string& folder, const std::string& name) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(folder))
    if (e.path().filename() != name) out.push_back(e.path().filename().string());
  // Directory order is unspecified, so the names are sorted before comparison.
  std::sort(out.begin(), out.end());
  return out;
}

// Saves key S/k = value into the file as an unprivileged user: in a child process as nobody when
// the tests run as root, else in this process. 1 saved, 0 not saved, -1 the child failed.
int SaveAsUnprivileged(const std::string& path, const std::string& value) {
  auto save = [&] {
    IniFile ini(path);
    ini.WriteString("S", "k", value);
    // Maps the result to 1 or 0 so it can be used directly as the child's exit status.
    return ini.Save() ? 1 : 0;
  };
  if (::geteuid() != 0) return save();
  pid_t pid = ::fork();
  if (pid == 0) {
    // Supplementary groups and the group are dropped before the user id, since after setuid the
    // process could no longer change them. Exit code 2 marks a failed switch.
    if (::setgroups(0, nullptr) != 0 || ::setgid(kOtherGroup) != 0 || ::setuid(kOtherUser) != 0) ::_exit(2);
    ::_exit(save());
  }
  int status = 0;
  // Exit code 2 and abnormal ends both map to -1, keeping them apart from "not saved".
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) > 1)
    return -1;
  return WEXITSTATUS(status);
}

// The unprivileged user's own uid and gid.
uid_t UnprivilegedUser() {
  // As root, the saving child runs as nobody, so nobody's ids are the expected owner.
  return ::geteuid() == 0 ? kOtherUser : ::geteuid();
}
gid_t UnprivilegedGroup() {
  return ::geteuid() == 0 ? kOtherGroup : ::getegid();
}

}  // namespace

TEST(IniFileSave, AFileWithoutWritePermissionIsLeftAlone) {
  // A read-only file loses the changes, for the administrator too; the folder could take a
  // temporary file that a rename would put in its place.
  TempFolder dir;
  const std::string path = dir / "a.ini";
  WriteFileBytes(path, "[S]\nk=1\n");
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  const FileFacts before = FactsOf(path);
  IniFile ini(path);
  ini.WriteString("S", "k", "2");
  EXPECT_FALSE(ini.Save());
  // The rejected changes stay pending, and neither the file nor the folder changes.
  EXPECT_TRUE(ini.Modified());
  EXPECT_EQ(ReadFileBytes(path), "[S]\nk=1\n");
  EXPECT_EQ(FactsOf(path).inode, before.inode);
  EXPECT_EQ(FactsOf(path).mode, 0444u);
  EXPECT_TRUE(OtherNames(dir.path(), "a.ini").empty());
}

TEST(IniFileSave, PermissionCases) {
  // Who may write where, and what a save then does. The saving user is unprivileged; the
  // folder and the file belong to it unless the case says otherwise.
  struct Case {
    const char* what;
    mode_t folderMode;
    mode_t fileMode;
    bool fileOfAnotherUser;  // owned by root (needs the tests to run as root)
    int saved;
    bool inPlace;  // the same file (inode) holds the new text
  };
  // A writable folder lets the save replace the file by rename, giving a new inode. Otherwise a
  // writable file is rewritten in place, which keeps another user's ownership. A file the saver
  // cannot write is not saved.
  const Case cases[] = {
      {"writable file in a writable folder", 0755, 0640, false, 1, false},
      {"writable file in a folder that takes no temporary file", 0555, 0644, false, 1, true},
      {"file of another user, writable for all, in our folder", 0755, 0666, true, 1, true},
      {"file of another user, read-only for us, in our folder", 0755, 0644, true, 0, true},
      {"read-only file in a read-only folder", 0555, 0444, false, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Giving the file to root needs root.
    if (c.fileOfAnotherUser && ::geteuid() != 0) {
      std::cout << "  (skipped without root: " << c.what << ")\n";
      continue;
    }
    TempFolder top;
    // Lets nobody pass through the top folder to reach the program folder.
    ASSERT_EQ(::chmod(top.path().c_str(), 0755), 0);
    const std::string folder = top / "program";
    ASSERT_TRUE(fs::create_directory(folder));
    const std::string path = folder + "/qlnparam.ini";
    WriteFileBytes(path, "; note\r\n[S]\r\nk=1\r\nother=x\r\n");
    if (::geteuid() == 0) {
      // The unprivileged saver owns the folder, and the file too unless the case gives it to root.
      ASSERT_EQ(::chown(folder.c_str(), kOtherUser, kOtherGroup), 0);
      ASSERT_EQ(
          ::chown(path.c_str(), c.fileOfAnotherUser ? 0 : kOtherUser, c.fileOfAnotherUser ? 0 : kOtherGroup),
          0);
    }
    ASSERT_EQ(::chmod(path.c_str(), c.fileMode), 0);
    ASSERT_EQ(::chmod(folder.c_str(), c.folderMode), 0);
    const FileFacts before = FactsOf(path);

    EXPECT_EQ(SaveAsUnprivileged(path, "2"), c.saved);
    ::chmod(folder.c_str(), 0755);  // so that the folder can go
    const FileFacts after = FactsOf(path);
    EXPECT_EQ(ReadFileBytes(path),
              c.saved ? "; note\r\n[S]\r\nk=2\r\nother=x\r\n" : "; note\r\n[S]\r\nk=1\r\nother=x\r\n");
    if (c.inPlace) {
      EXPECT_EQ(after.inode, before.inode);
    } else {
      EXPECT_NE(after.inode, before.inode);
    }
    // In every case, saved or not, owner, group and mode stay as they were.
    EXPECT_EQ(after.owner, before.owner);
    EXPECT_EQ(after.group, before.group);
    EXPECT_EQ(after.mode, before.mode);
    // No temporary file may be left behind in any case.
    EXPECT_TRUE(OtherNames(folder, "qlnparam.ini").empty());
  }
}

TEST(IniFileSave, TheAdministratorsSaveKeepsTheUsersOwnership) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root";
  TempFolder dir;
  const std::string path = dir / "a.ini";
  WriteFileBytes(path, "[S]\nk=1\n");
  ASSERT_EQ(::chown(path.c_str(), UnprivilegedUser(), UnprivilegedGroup()), 0);
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  IniFile ini(path);
  ini.WriteString("S", "k", "2");
  ASSERT_TRUE(ini.Save());
  const FileFacts after = FactsOf(path);
  // When root saves a user's file, the replacement gets the user's owner and group back.
  EXPECT_EQ(after.owner, UnprivilegedUser());
  EXPECT_EQ(after.group, UnprivilegedGroup());
  EXPECT_EQ(after.mode, 0640u);
  EXPECT_EQ(ReadFileBytes(path), "[S]\nk=2\n");
}

namespace {
// Cuts the power at the first rename: every later step fails too.
class PowerCutAtRename : public WriteLayerHook {
 public:
  // The hook is installed for this object's lifetime only, so later tests write normally.
  PowerCutAtRename() { SetWriteLayerHook(this); }
  ~PowerCutAtRename() override { SetWriteLayerHook(nullptr); }
  // Called before each write step; from the rename on, every step, the rename included, is told to
  // stop.
  StepAction Before(WriteStep step, int, std::int64_t, std::size_t&) override {
    if (step == WriteStep::Rename) cut = true;
    return cut ? StepAction::Stop : StepAction::Do;
  }
  bool cut = false;
};
}  // namespace

TEST(IniFileSave, ASaveCutShortBeforeItsRenameLeavesATemporaryFileThatTheNextSaveRemoves) {
  TempFolder dir;
  const std::string path = dir / "qlnparam.ini";
  WriteFileBytes(path, "[S]\nk=1\n");
  // Files of other programs and of other settings files stay.
  for (const char* name :
       {".qlnparam.ini.backup", "qlnparam.ini.save", ".other.ini.save-Ab12Cd", "notes.txt"})
    WriteFileBytes(dir / name, "keep");
  {
    PowerCutAtRename cut;
    IniFile ini(path);
    ini.WriteString("S", "k", "2");
    EXPECT_FALSE(ini.Save());
    EXPECT_TRUE(cut.cut);
  }
  EXPECT_EQ(ReadFileBytes(path), "[S]\nk=1\n");
  std::vector<std::string> left = OtherNames(dir.path(), "qlnparam.ini");
  // The four planted files plus the one temporary file left by the cut-short save.
  ASSERT_EQ(left.size(), 5u);
  const auto leftover = std::find_if(
      left.begin(), left.end(), [](const std::string& n) { return n.starts_with(".qlnparam.ini.save-"); });
  ASSERT_NE(leftover, left.end()) << "the interrupted save left no temporary file of its own";

  IniFile ini(path);
  ini.WriteString("S", "k", "3");
  ASSERT_TRUE(ini.Save());
  EXPECT_EQ(ReadFileBytes(path), "[S]\nk=3\n");
  // The next save removes only its own leftover ".qlnparam.ini.save-" file; similar names of other
  // files stay.
  EXPECT_EQ(OtherNames(dir.path(), "qlnparam.ini"),
            (std::vector<std::string>{".other.ini.save-Ab12Cd", ".qlnparam.ini.backup", "notes.txt",
                                      "qlnparam.ini.save"}));
}
