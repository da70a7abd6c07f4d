#include <csignal>
#include <ctime>
#include <new>
#include <string_view>
#include <vector>

#include "app/app.h"
#include "app/local_time.h"
#include "assets/root_bundle.h"
#include "base/env.h"
#include "base/texts.h"
#include "base/writer.h"
#include "build_settings.gen.h"
#include "table/east_asian.h"
#include "table/tab_width.h"
#include "table/width.h"

namespace {

// The program-wide client: its time limit from the start, its transport installed by Main.
// Never destroyed: an open connection simply ends with the process, as the TLS library's own
// state does (it is not torn down at exit either).
fxq::quotes::Client& g_client = *new fxq::quotes::Client;

// Asked only for the error report line: a successful run reads no zone setting at all.
std::tm LocalNow() {
  try {
    fxq::app::UseZone(fxq::app::ZoneSetting(fxq::ProcessEnv(), "/etc"));
  } catch (const std::bad_alloc&) {
    // Also called for the out-of-memory report: then the zone already in force serves.
  }
  return fxq::app::LocalTime(std::time(nullptr));
}

}  // namespace

int main(int argc, char** argv) {
  // Before anything converts a time (the TLS handshake does): a zone setting naming a FIFO
  // would hold the first conversion for ever.
  fxq::app::MakeZoneVariableSafe();
  // How the terminal counts text: the East Asian mode now, whether or not a table is drawn;
  // the tab width from its sources only when a TAB is first met.
  const bool east_asian = fxq::table::EastAsianDetect();
  fxq::table::InstallMeasureEnvironment(
      {.east_asian = east_asian,
       .narrow_box = east_asian && fxq::table::isModernEnvironment(fxq::ProcessEnv()),
       .tab_width = fxq::table::DetectTabWidth});
  // A reader that goes away (`fxquote | head -1`) must not kill the program: a failed write is
  // dropped like any other, and the exit status stays what the run decides.
  std::signal(SIGPIPE, SIG_IGN);
  namespace build = fxq::app::build;
  const fxq::app::BuildSettings settings{{build::kServiceOrigin, build::kWebsiteOrigin},
                                         fxq::assets::Roots(),
                                         build::kAboutWebsite,
                                         build::kAboutName,
                                         build::kAboutQq,
                                         build::kAboutEmail};
  std::vector<std::string_view> args(argv, argv + argc);
  // Unbuffered: every piece goes out in one write as soon as it is made, so nothing is left
  // to flush and the error report line stays whole.
  fxq::FdWriter out(1);
  fxq::FdWriter err(2);
  try {
    return fxq::app::Main(args, settings, g_client, out, err, LocalNow);
  } catch (const std::bad_alloc&) {
    // Only a memory limit far below what a run needs gets here (the body is bounded): report it
    // like any failed fetch rather than abort. What was unwound has freed enough for the line.
    err.Write(fxq::app::FormatReportLine(LocalNow(), fxq::texts::kOutOfMemory));
    return 0;
  }
}
