/*
 * Checks how a time zone setting is found, vetted and applied. ZoneSetting chooses between the TZ
 * variable and a TZ file in a given folder, SafeZoneVariable replaces settings that name something
 * other than a regular file, and UseZone hands the string to the C library before LocalTime
 * converts an instant. The lookup tests pass a function for the environment and a temporary folder
 * for the files, so the machine's own settings don't affect them. The conversion tests change TZ
 * in the running process, so their fixture saves it and puts it back.
 */
#include "app/local_time.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

namespace fxq::app {
namespace {

namespace fs = std::filesystem;

// A scratch folder standing in for /etc.
class EtcDir {
 public:
  EtcDir() {
    // mkdtemp replaces the XXXXXX in place, so the template must be a writable string, and `path_`
    // is taken from it only afterwards.
    std::string tmpl = (fs::temp_directory_path() / "fxq-etc-XXXXXX").string();
    if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp");
    path_ = tmpl;
  }
  // The destructor deletes the folder, so a copy would remove it while the other object still uses
  // it.
  EtcDir(const EtcDir&) = delete;
  EtcDir& operator=(const EtcDir&) = delete;
  ~EtcDir() { fs::remove_all(path_); }
  std::string path() const { return path_.string(); }
  std::string tz() const { return (path_ / "TZ").string(); }
  // Writes by length, so a NUL inside `content` reaches the file. The temporary stream closes at
  // the end of the statement, which makes the file complete before anyone reads it.
  void Write(const std::string& name, const std::string& content) const {
    std::ofstream(path_ / name, std::ios::binary) << content;
  }

 private:
  fs::path path_;
};

// An environment that knows only TZ: nullopt stands for an unset variable, "" for one set but
// empty. The value is captured by copy because the lookup outlives the argument.
EnvLookup Env(std::optional<std::string> tz) {
  return [tz](std::string_view name) -> std::optional<std::string> {
    if (name == "TZ") return tz;
    return std::nullopt;
  };
}

// `make` fills a fresh folder before the lookup; a `want` of nullopt means that no setting is
// found.
struct ZoneCase {
  const char* name;
  std::function<void(const EtcDir&)> make;  // what /etc holds
  std::optional<std::string> tz_variable;
  std::optional<std::string> want;
};

TEST(ZoneSettingTest, FollowsTheVariableThenTheZoneFile) {
  const auto file = [](std::string content) {
    return [content](const EtcDir& etc) { etc.Write("TZ", content); };
  };
  // "CST-8" has 5 bytes, so kZoneFileMax - 5 line feeds make a file of exactly the limit, and one
  // more makes it too large. The "not text" case passes its length of 7 because a plain literal
  // would end at the NUL.
  const ZoneCase cases[] = {
      {"written with a line feed", file("CST-8\n"), std::nullopt, "CST-8"},
      {"without the line feed", file("CST-8"), std::nullopt, "CST-8"},
      {"blanks around", file(" \t<+0545>-5:45\r\n\n"), std::nullopt, "<+0545>-5:45"},
      {"a zone name", file("Asia/Shanghai\n"), std::nullopt, "Asia/Shanghai"},
      {"variable first", file("CST-8\n"), "UTC0", "UTC0"},
      {"empty variable is unset", file("CST-8\n"), "", "CST-8"},
      {"empty file", file(""), std::nullopt, std::nullopt},
      {"blank file", file(" \n"), std::nullopt, std::nullopt},
      {"no file", [](const EtcDir&) {}, std::nullopt, std::nullopt},
      {"at the size limit", file("CST-8" + std::string(kZoneFileMax - 5, '\n')), std::nullopt,
       "CST-8"},
      {"oversized", file("CST-8" + std::string(kZoneFileMax - 4, '\n')), std::nullopt,
       std::nullopt},
      {"not text", file(std::string("CST-8\0x", 7)), std::nullopt, std::nullopt},
      {"blank inside", file("CST -8\n"), std::nullopt, std::nullopt},
      {"a directory", [](const EtcDir& etc) { fs::create_directory(etc.tz()); }, std::nullopt,
       std::nullopt},
      // Opening a FIFO without a writer blocks unless the open is non-blocking.
      {"a FIFO", [](const EtcDir& etc) { ASSERT_EQ(mkfifo(etc.tz().c_str(), 0600), 0); },
       std::nullopt, std::nullopt},
      // OpenWrt's /etc/TZ is a link to /tmp/TZ.
      {"a link to the file",
       [](const EtcDir& etc) {
         etc.Write("real", "CST-8\n");
         fs::create_symlink(etc.path() + "/real", etc.tz());
       },
       std::nullopt, "CST-8"},
      {"a dangling link",
       [](const EtcDir& etc) { fs::create_symlink(etc.path() + "/gone", etc.tz()); }, std::nullopt,
       std::nullopt},
  };
  for (const ZoneCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new folder per case, since each one may create TZ as another kind of entry: file,
    // directory, FIFO or link.
    EtcDir etc;
    c.make(etc);
    EXPECT_EQ(ZoneSetting(Env(c.tz_variable), etc.path()), c.want);
  }
}

// The zone string reaches the C library: the stamp of 2026-03-04 01:05:07 UTC.
class LocalTimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Copied into a string because the pointer from getenv may not survive the changes the tests
    // make.
    if (const char* tz = std::getenv("TZ")) saved_ = tz;
  }
  // If TZ was unset at the start, `saved_` is nullopt and UseZone removes the variable again.
  void TearDown() override { UseZone(saved_); }

  static constexpr std::time_t kInstant = 1772586307;

 private:
  std::optional<std::string> saved_;
};

TEST_F(LocalTimeTest, ZoneStringDecidesTheHour) {
  // POSIX zone strings count hours west of UTC, so the sign looks reversed: "CST-8" is eight hours
  // ahead, 01:05 becoming 09:05, and "<-03>3" is three behind, giving 22:05 on the day before.
  struct {
    const char* zone;
    int hour;
  } const cases[] = {{"CST-8", 9}, {"UTC0", 1}, {"<-03>3", 22}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.zone);
    UseZone(c.zone);
    std::tm t = LocalTime(kInstant);
    EXPECT_EQ(t.tm_hour, c.hour);
    EXPECT_EQ(t.tm_min, 5);
  }
}

TEST_F(LocalTimeTest, ZoneNameNeedsTheZoneDatabase) {
  if (!fs::exists("/usr/share/zoneinfo/Asia/Shanghai")) GTEST_SKIP() << "no zone database";
  EtcDir etc;
  etc.Write("TZ", "Asia/Shanghai\n");
  // Runs the whole path, from the file's text through ZoneSetting to the C library's conversion.
  UseZone(ZoneSetting(Env(std::nullopt), etc.path()));
  std::tm t = LocalTime(kInstant);
  EXPECT_EQ(t.tm_hour, 9);
  EXPECT_EQ(t.tm_mday, 4);
}

// No zone string: TZ must be gone, not empty, or the C library would take UTC instead of
// /etc/localtime.
TEST_F(LocalTimeTest, NoZoneRemovesTheVariable) {
  // Set to empty first, so the check proves a removal even where TZ was unset from the start.
  setenv("TZ", "", 1);
  UseZone(std::nullopt);
  EXPECT_EQ(std::getenv("TZ"), nullptr);
}

// A zone setting naming anything but a regular file is a zone file that cannot be read (UTC),
// whether it is a path or a name under a zone folder; nothing is opened to find out.
TEST(SafeZoneVariableTest, OnlyRegularFilesAreNamed) {
  const EtcDir dir;
  dir.Write("Zone", "TZif");
  ASSERT_EQ(mkfifo((dir.path() + "/fifo").c_str(), 0600), 0);
  fs::create_directory(dir.path() + "/folder");
  // The link's target is the FIFO, so neither the link nor what it leads to is a regular file.
  fs::create_symlink(dir.path() + "/fifo", dir.path() + "/link");
  // The folders in which a bare name such as "Zone" or "fifo" is looked up.
  const std::vector<std::string> dirs = {dir.path()};
  // Unset, empty, regular and missing entries come back unchanged, a leading colon included. FIFO,
  // link, folder and device become "UTC0", whether given by path or by name.
  const struct {
    std::optional<std::string> tz;
    std::optional<std::string> want;
  } cases[] = {
      {std::nullopt, std::nullopt},
      {"", ""},
      {":", ":"},
      {"CST-8", "CST-8"},
      {"Zone", "Zone"},
      {dir.path() + "/Zone", dir.path() + "/Zone"},
      {":" + dir.path() + "/Zone", ":" + dir.path() + "/Zone"},
      {dir.path() + "/missing", dir.path() + "/missing"},
      {dir.path() + "/fifo", "UTC0"},
      {":" + dir.path() + "/fifo", "UTC0"},
      {"fifo", "UTC0"},
      {":fifo", "UTC0"},
      {"link", "UTC0"},
      {dir.path() + "/folder", "UTC0"},
      {"/dev/null", "UTC0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tz.value_or("(unset)"));
    EXPECT_EQ(SafeZoneVariable(c.tz, dirs), c.want);
  }
}

}  // namespace
}  // namespace fxq::app
