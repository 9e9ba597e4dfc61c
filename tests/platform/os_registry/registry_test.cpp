/*
 * Checks the osReg functions, which keep registry-style keys and typed values in one text file
 * under the user's configuration folder. The fixture points XDG_CONFIG_HOME at a fresh temporary
 * folder before a test and deletes that folder after it, so one test's store can't leak into the
 * next. Tests work through the API, or plant a store on disk first and then look at it through the
 * API; the raw text and file modes are read back where the on-disk result matters. The variable
 * belongs to the whole process, so these tests can't share a process in parallel.
 */
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/os/registry.h"

namespace {

// The doubled backslashes are C++ escapes: the path has four parts, the last being "1.00". The
// root is passed separately, so one path can be tried under different roots.
const char* kProductKey = "SOFTWARE\\Maker\\Product\\1.00";

// Every test gets an empty configuration folder of its own.
class Registry : public ::testing::Test {
 protected:
  std::string dir;
  void SetUp() override {
    char buf[] = "/tmp/registry-test-XXXXXX";
    // mkdtemp writes the chosen name over the X's, so buf has to be a writable array and not a
    // pointer to a literal.
    ASSERT_NE(mkdtemp(buf), nullptr);
    dir = buf;
    setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
  }
  void TearDown() override {
    // rm removes a pipe or a symbolic link itself and does not follow the link, so stores planted
    // as either go away without their target being touched.
    std::string cmd = "rm -rf '" + dir + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
  }
  // Returns the raw store, found through the API's own path. If the file can't be opened nothing
  // is copied and the result is an empty string.
  std::string storeText() {
    char path[1024];
    EXPECT_EQ(osRegGetStorePath(path, sizeof path), 1);
    std::ifstream f(path);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
  }
  // Replaces the whole store without using the API. The path is spelled out here, so it must stay
  // the one StoreLivesInTheConfigurationFolder expects. An already existing folder is fine, which
  // is why mkdir's result is not looked at. The temporary stream closes at the end of its
  // statement, so the text is in the file before the next osReg call.
  void writeStoreText(const std::string& text) {
    std::string folder = dir + "/zarnel";
    mkdir(folder.c_str(), 0700);
    std::ofstream(folder + "/registry.txt") << text;
  }
};

TEST_F(Registry, StoreLivesInTheConfigurationFolder) {
  char path[1024];
  ASSERT_EQ(osRegGetStorePath(path, sizeof path), 1);
  EXPECT_EQ(std::string(path), dir + "/zarnel/registry.txt");
  // Without XDG_CONFIG_HOME the folder is ~/.config.
  unsetenv("XDG_CONFIG_HOME");
  // HOME points into the temporary folder too, so the fallback path is predictable and stays away
  // from the real user's settings.
  setenv("HOME", dir.c_str(), 1);
  ASSERT_EQ(osRegGetStorePath(path, sizeof path), 1);
  EXPECT_EQ(std::string(path), dir + "/.config/zarnel/registry.txt");
}

TEST_F(Registry, KeysAreOnlyMadeWhenAskedFor) {
  EXPECT_EQ(osRegOpenKey(OS_HKEY_LOCAL_MACHINE, kProductKey), nullptr);
  OSRegKey* k = osRegCreateKey(OS_HKEY_LOCAL_MACHINE, kProductKey);
  ASSERT_NE(k, nullptr);
  osRegCloseKey(k);
  // Case does not matter; the other root stays empty.
  k = osRegOpenKey(OS_HKEY_LOCAL_MACHINE, "software\\maker\\PRODUCT\\1.00\\");
  // The trailing backslash in the path makes no difference either.
  EXPECT_NE(k, nullptr);
  osRegCloseKey(k);
  EXPECT_EQ(osRegOpenKey(OS_HKEY_CURRENT_USER, kProductKey), nullptr);
  EXPECT_EQ(osRegOpenKey(0x80000003u, kProductKey), nullptr);
  // Creating an existing key keeps its values.
  k = osRegCreateKey(OS_HKEY_LOCAL_MACHINE, kProductKey);
  ASSERT_EQ(osRegWriteDword(k, "Language", 7), 1);
  osRegCloseKey(k);
  k = osRegCreateKey(OS_HKEY_LOCAL_MACHINE, kProductKey);
  uint32_t v = 0;
  EXPECT_EQ(osRegReadDword(k, "Language", &v), 1);
  EXPECT_EQ(v, 7u);
  osRegCloseKey(k);
}

TEST_F(Registry, ValuesRoundTripWithTheirTypes) {
  OSRegKey* k = osRegCreateKey(OS_HKEY_CURRENT_USER, kProductKey);
  ASSERT_NE(k, nullptr);
  const char* path = "/home/someone/My \"Games\"\\Product";
  ASSERT_EQ(osRegWriteString(k, "Location", path), 1);
  ASSERT_EQ(osRegWriteDword(k, "Language", 0x0C0Au), 1);
  ASSERT_EQ(osRegWriteString(k, "Location", "/opt/product"), 1);  // replaces
  char buf[260];
  EXPECT_EQ(osRegReadString(k, "location", buf, sizeof buf), 1);
  EXPECT_STREQ(buf, "/opt/product");
  uint32_t lang = 0;
  EXPECT_EQ(osRegReadDword(k, "LANGUAGE", &lang), 1);
  EXPECT_EQ(lang, 0x0C0Au);
  // A value read as the wrong type is not read.
  EXPECT_EQ(osRegReadDword(k, "Location", &lang), 0);
  EXPECT_EQ(osRegReadString(k, "Language", buf, sizeof buf), 0);
  // buf held "/opt/product" from the earlier read: a failed read must empty it, not leave the old
  // text behind.
  EXPECT_STREQ(buf, "");
  EXPECT_EQ(osRegReadString(k, "Missing", buf, sizeof buf), 0);
  // Escapes survive.
  ASSERT_EQ(osRegWriteString(k, "Odd", path), 1);
  EXPECT_EQ(osRegReadString(k, "Odd", buf, sizeof buf), 1);
  EXPECT_STREQ(buf, path);
  // The store holds one value per line, so a string with a line break is refused.
  EXPECT_EQ(osRegWriteString(k, "Broken", "two\nlines"), 0);
  EXPECT_EQ(osRegDeleteValue(k, "Odd"), 1);
  EXPECT_EQ(osRegDeleteValue(k, "Odd"), 0);
  EXPECT_EQ(osRegReadString(k, "Odd", buf, sizeof buf), 0);
  EXPECT_EQ(osRegReadString(k, "Location", buf, sizeof buf), 1);
  osRegCloseKey(k);
}

TEST_F(Registry, StringThatDoesNotFitIsNotRead) {
  OSRegKey* k = osRegCreateKey(OS_HKEY_LOCAL_MACHINE, kProductKey);
  ASSERT_NE(k, nullptr);
  ASSERT_EQ(osRegWriteString(k, "Location", "/games/quellwick"), 1);  // 16 characters
  char buf[17];
  // Filling the buffer first proves that the terminator found after the failed read was written by
  // that read.
  std::memset(buf, 'x', sizeof buf);
  // 16 characters need 17 bytes with the terminator, so a size of 16 fails and 17 is the smallest
  // that works.
  EXPECT_EQ(osRegReadString(k, "Location", buf, 16), 0);
  EXPECT_STREQ(buf, "");  // terminated, not cut
  EXPECT_EQ(osRegReadString(k, "Location", buf, 17), 1);
  EXPECT_STREQ(buf, "/games/quellwick");
  EXPECT_EQ(osRegReadString(k, "Location", buf, 0), 0);
  osRegCloseKey(k);
}

TEST_F(Registry, HandWrittenStoreIsReadAndKeptOnWrite) {
  // Mixes what a hand-edited file may hold: CRLF line ends, DWORD in capitals, a line that is no
  // entry, and a last line without a line end. "Bad" has nine hex digits, more than 32 bits can
  // hold, so it must not be read as a number.
  writeStoreText(
      "; written by hand\r\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Maker\\Product\\1.00]\r\n"
      "\"Location\"=\"/srv/product\"\r\n"
      "\"Language\"=DWORD:00000407\r\n"
      "\"Bad\"=dword:123456789\r\n"
      "garbage line\r\n"
      "[HKEY_CURRENT_USER\\Other]\r\n"
      "\"Location\"=\"/elsewhere\"");
  OSRegKey* k = osRegOpenKey(OS_HKEY_LOCAL_MACHINE, kProductKey);
  ASSERT_NE(k, nullptr);
  char buf[64];
  EXPECT_EQ(osRegReadString(k, "Location", buf, sizeof buf), 1);
  EXPECT_STREQ(buf, "/srv/product");
  uint32_t v;
  EXPECT_EQ(osRegReadDword(k, "Language", &v), 1);
  EXPECT_EQ(v, 0x407u);
  EXPECT_EQ(osRegReadDword(k, "Bad", &v), 0);
  ASSERT_EQ(osRegWriteDword(k, "Extra", 1), 1);
  osRegCloseKey(k);
  std::string text = storeText();
  EXPECT_NE(text.find("; written by hand"), std::string::npos);
  // The new value must land inside its own key's section, ahead of the next header. Appended at
  // the end of the file it would belong to HKEY_CURRENT_USER\Other. If it were missing, find would
  // give npos, the largest value, and the check would fail.
  EXPECT_LT(text.find("\"Extra\"=dword:00000001"), text.find("[HKEY_CURRENT_USER\\Other]"));
  k = osRegOpenKey(OS_HKEY_CURRENT_USER, "Other");
  ASSERT_NE(k, nullptr);
  EXPECT_EQ(osRegReadString(k, "Location", buf, sizeof buf), 1);
  EXPECT_STREQ(buf, "/elsewhere");
  osRegCloseKey(k);
}

// Four processes write ten values each into one key. A write that put back a stale copy of the
// file would drop another process's values, so all 40 must be there at the end. Names and numbers
// are unique per writer: child 2, write 7 stores v2_7 = 207.
TEST_F(Registry, WritersInSeveralProcessesLoseNothing) {
  constexpr int kChildren = 4, kWrites = 10;
  for (int c = 0; c < kChildren; ++c) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      OSRegKey* k = osRegCreateKey(OS_HKEY_CURRENT_USER, kProductKey);
      int bad = k ? 0 : 1;
      for (int i = 0; i < kWrites && k; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "v%d_%d", c, i);
        bad += osRegWriteDword(k, name, static_cast<uint32_t>(c * 100 + i)) ? 0 : 1;
      }
      // The exit status carries the number of failures, at most 10, to the parent. _exit keeps the
      // child from running on into the rest of the test program.
      _exit(bad);
    }
  }
  for (int c = 0; c < kChildren; ++c) {
    int status = 0;
    // Children may end in any order; one wait per child is enough, since the same check applies to
    // whichever is collected.
    wait(&status);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  OSRegKey* k = osRegOpenKey(OS_HKEY_CURRENT_USER, kProductKey);
  ASSERT_NE(k, nullptr);
  for (int c = 0; c < kChildren; ++c) {
    for (int i = 0; i < kWrites; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "v%d_%d", c, i);
      uint32_t v = 0;
      EXPECT_EQ(osRegReadDword(k, name, &v), 1) << name;
      EXPECT_EQ(v, static_cast<uint32_t>(c * 100 + i));
    }
  }
  osRegCloseKey(k);
}

// The store holds the user's own settings: it is written readable and
// writable by the user alone, under any umask, also over a store (or a
// scratch file left by a crash) that others could read.
TEST_F(Registry, TheStoreIsTheUsersAlone) {
  char path[1024];
  ASSERT_EQ(osRegGetStorePath(path, sizeof path), 1);
  // With no umask the mode seen below is the one the store's writer asked for, not one narrowed by
  // the environment.
  const mode_t old = umask(0);
  for (bool readableBefore : {false, true}) {
    SCOPED_TRACE(readableBefore ? "over a store of mode 0666" : "a new store");
    if (readableBefore) {
      writeStoreText("");
      // Writing through a stream keeps an existing file's mode, and the first pass left a store
      // behind, so 0666 has to be set explicitly.
      ASSERT_EQ(chmod(path, 0666), 0);
      // The name carries this process's id; the leftover only tests something while it matches the
      // scratch name the writer uses.
      const std::string scratch = std::string(path) + "." + std::to_string(getpid()) + ".tmp";
      std::ofstream(scratch) << "left by a crash";
      ASSERT_EQ(chmod(scratch.c_str(), 0666), 0);
    }
    OSRegKey* k = osRegCreateKey(OS_HKEY_CURRENT_USER, kProductKey);
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(osRegWriteDword(k, "Language", 3), 1);
    osRegCloseKey(k);
    struct stat st {};
    ASSERT_EQ(stat(path, &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
  }
  umask(old);
}

TEST_F(Registry, UnwritableStoreFailsCleanly) {
  // Folders can't be made under /proc even by root, so this fails whatever user runs the tests.
  setenv("XDG_CONFIG_HOME", "/proc/no-such-folder", 1);
  EXPECT_EQ(osRegCreateKey(OS_HKEY_LOCAL_MACHINE, kProductKey), nullptr);
  EXPECT_EQ(osRegOpenKey(OS_HKEY_LOCAL_MACHINE, kProductKey), nullptr);
  setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
}

// A store that is no regular file (a pipe, which would hold the reader until
// a writer came; a link to an endless device) or that is far too large to be
// one is not read: look-ups find nothing, and writing leaves it alone.
TEST_F(Registry, AStoreThatIsNoFileOrTooLargeIsNotRead) {
  char path[1024];
  ASSERT_EQ(osRegGetStorePath(path, sizeof path), 1);
  const std::string folder = dir + "/zarnel";
  mkdir(folder.c_str(), 0700);
  const std::string valid = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Maker\\Product\\1.00]\n\"Location\"=\"/games\"\n";
  struct Case {
    const char* what;
    // A plain function pointer is enough because the lambdas capture nothing. They return void, as
    // the ASSERT macros require.
    void (*make)(const char* path, const std::string& valid);
  } cases[] = {
      {"a pipe", [](const char* p, const std::string&) { ASSERT_EQ(mkfifo(p, 0600), 0); }},
      {"a link to /dev/zero", [](const char* p, const std::string&) { ASSERT_EQ(symlink("/dev/zero", p), 0); }},
      {"a store of 2 MB", [](const char* p, const std::string& v) {
         std::ofstream out(p);
         // The valid key comes first, followed by 2u << 20 = 2097152 filler bytes. Reading just
         // the start of the file would find the key, so a null result shows that the store was
         // refused as a whole.
         out << v << std::string(2u << 20, '#') << "\n";
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears the previous case's store, since mkfifo and symlink fail on an existing name. For a
    // link this removes the link, not the device.
    unlink(path);
    c.make(path, valid);
    testing::internal::CaptureStderr();
    EXPECT_EQ(osRegOpenKey(OS_HKEY_LOCAL_MACHINE, kProductKey), nullptr);
    EXPECT_EQ(osRegCreateKey(OS_HKEY_LOCAL_MACHINE, kProductKey), nullptr);
    EXPECT_NE(testing::internal::GetCapturedStderr().find(path), std::string::npos) << "the store is named";
  }
  // The same text as a regular file of its own size is read.
  unlink(path);
  writeStoreText(valid);
  OSRegKey* k = osRegOpenKey(OS_HKEY_LOCAL_MACHINE, kProductKey);
  ASSERT_NE(k, nullptr);
  char location[64];
  EXPECT_EQ(osRegReadString(k, "Location", location, sizeof location), 1);
  EXPECT_STREQ(location, "/games");
  osRegCloseKey(k);
}

}  // namespace
