#include "app/local_time.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>

#include "base/ascii.h"
#include "base/unique_fd.h"

namespace fxq::app {
std::optional<std::string> ReadZoneFile(const std::string& path) {
  // Non-blocking: opening a FIFO for reading would otherwise wait for a writer.
  UniqueFd fd(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (fd.get() < 0) return std::nullopt;
  struct stat st {};
  if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  if (st.st_size < 0 || static_cast<unsigned long long>(st.st_size) > kZoneFileMax) {
    return std::nullopt;
  }
  // One byte more than allowed, so that a file that grew after fstat is refused as well.
  char buf[kZoneFileMax + 1];
  std::size_t got = 0;
  while (got < sizeof buf) {
    ssize_t n = read(fd.get(), buf + got, sizeof buf - got);
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  if (got > kZoneFileMax) return std::nullopt;
  const std::string_view text = ascii::TrimSpace(std::string_view(buf, got));
  if (text.empty()) return std::nullopt;
  for (char c : text) {
    if (c <= ' ' || c > '~') return std::nullopt;
  }
  return std::string(text);
}

std::optional<std::string> ZoneSetting(const EnvLookup& env, const std::string& etc_dir) {
  if (std::optional<std::string> tz = env("TZ"); tz && !tz->empty()) return tz;
  return ReadZoneFile(etc_dir + "/TZ");
}

std::optional<std::string> SafeZoneVariable(const std::optional<std::string>& tz,
                                            const std::vector<std::string>& zone_dirs) {
  if (!tz || tz->empty()) return tz;
  const std::string name = (*tz)[0] == ':' ? tz->substr(1) : *tz;
  if (name.empty()) return tz;
  std::vector<std::string> paths;
  if (name[0] == '/') {
    paths.push_back(name);
  } else {
    for (const std::string& dir : zone_dirs) paths.push_back(dir + "/" + name);
  }
  for (const std::string& path : paths) {
    // stat opens nothing, so it cannot wait on the file.
    struct stat st {};
    if (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return "UTC0";
  }
  return tz;
}

namespace {

// Where glibc (TZDIR, else its default) and musl look for a zone named without a path.
std::vector<std::string> ZoneDirs() {
  const char* tzdir = std::getenv("TZDIR");
  return {tzdir != nullptr && *tzdir != '\0' ? tzdir : "/usr/share/zoneinfo", "/share/zoneinfo",
          "/etc/zoneinfo"};
}

}  // namespace

void MakeZoneVariableSafe() {
  const char* tz = std::getenv("TZ");
  if (tz == nullptr) return;
  const std::optional<std::string> safe = SafeZoneVariable(std::string(tz), ZoneDirs());
  if (safe && *safe != tz) setenv("TZ", safe->c_str(), 1);
}

void UseZone(const std::optional<std::string>& setting) {
  // /etc/TZ may name a file as well.
  const std::optional<std::string> zone = SafeZoneVariable(setting, ZoneDirs());
  // The environment is changed only when it must be: a resolver thread that outlived its time
  // limit may still be reading it.
  const char* tz = std::getenv("TZ");
  if (zone) {
    if (tz == nullptr || *zone != tz) setenv("TZ", zone->c_str(), 1);
  } else if (tz != nullptr) {
    unsetenv("TZ");
  }
  tzset();
}

std::tm LocalTime(std::time_t t) {
  std::tm local{};
  localtime_r(&t, &local);
  return local;
}

}  // namespace fxq::app
