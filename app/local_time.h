#ifndef FXQ_APP_LOCAL_TIME_H_
#define FXQ_APP_LOCAL_TIME_H_

// The local time of the error report, in the zone the system configures. A router keeps its
// zone as a POSIX zone string in /etc/TZ (OpenWrt: a link to /tmp/TZ, written with a final line
// feed) and usually has no /etc/localtime; its own C library reads /etc/TZ, but neither glibc
// nor musl does, so the program reads it itself and hands it to the C library as TZ.

#include <cstddef>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "base/env.h"

namespace fxq::app {

// The zone file's largest accepted size; a zone string is a few dozen bytes.
inline constexpr std::size_t kZoneFileMax = 1024;

// The zone string held in the file at `path`, blanks around it (the final line feed included)
// removed. Nothing when the file is missing, is not a regular file (a FIFO or a directory is
// never waited on), is larger than kZoneFileMax, is empty or blank, or holds anything but
// printable ASCII (no zone string does).
std::optional<std::string> ReadZoneFile(const std::string& path);

// The zone to use: a non-empty TZ variable, else the zone string of `etc_dir`/TZ. Nothing means
// the C library's own default: /etc/localtime, else UTC.
std::optional<std::string> ZoneSetting(const EnvLookup& env, const std::string& etc_dir);

// The TZ variable as the C library may be given it. The library loads the file a zone setting
// names at its first time conversion, with an open that waits for a writer when the file is a
// FIFO; glibc does so even for the UTC conversions of the TLS handshake. A setting that names
// anything but a regular file (`tz` itself when it is a path, else a name under `zone_dirs`) is
// a zone file that cannot be read: "UTC0". Any other setting is kept as it is.
std::optional<std::string> SafeZoneVariable(const std::optional<std::string>& tz,
                                            const std::vector<std::string>& zone_dirs);

// Applies SafeZoneVariable to the process's TZ, with the folders glibc (TZDIR, else
// /usr/share/zoneinfo) and musl search. Called at start-up, before any time conversion.
void MakeZoneVariableSafe();

// Makes `setting` (made safe as above) the process's zone (sets or removes TZ, then tzset), so that
// localtime_r uses it the same way under glibc and musl; an empty TZ would mean UTC to both, not
// /etc/localtime.
void UseZone(const std::optional<std::string>& setting);

// `t` as local time in the zone in force.
std::tm LocalTime(std::time_t t);

}  // namespace fxq::app

#endif  // FXQ_APP_LOCAL_TIME_H_
