// Peak memory of the table library itself for the largest tables a reply can make: 349,519 rows
// (the `{}` records that fit in a 1 MiB body) of seven empty cells, or of seven short texts.
// Each table is built and rendered to /dev/null in a child process of its own, and so is an
// empty table (header only) as the reference; the growth of the peak resident set over the
// reference's is the table's own.
//
//   BUILD-bench/table_rss [rows]     (default 349519)

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "table/table.h"

namespace {

using fxq::table::Table;

enum class Cells { kNone, kEmpty, kShort };

void buildAndRender(Cells kind, long rows) {
  using namespace fxq::table;
  const int null_fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null_fd < 0) std::exit(1);
  fxq::FdWriter out(null_fd);
  Table t = NewWriter(out);
  t.Header(std::vector<std::string>{"币种", "缩写", "现汇买入价", "现钞买入价", "现汇卖出价",
                                    "现钞卖出价", "发布时间"});
  Config cfg;
  cfg.Row.Alignment.Global = AlignLeft;
  t.Options(WithRenderer(NewBlueprint(Rendition{.Symbols = NewSymbols(StyleASCII)})),
            WithConfig(cfg));
  if (kind != Cells::kNone) {
    const std::string text = kind == Cells::kShort ? "7.1" : "";
    std::vector<std::string> row(7, text);
    for (long i = 0; i < rows; ++i) (void)t.Append(row);
  }
  (void)t.Render();
}

struct Run {
  double seconds;
  long peak_kib;
};

Run inChild(Cells kind, long rows) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid < 0) std::exit(1);
  if (pid == 0) {
    buildAndRender(kind, rows);
    ::_exit(0);
  }
  int status = 0;
  rusage usage{};
  if (::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::exit(1);
  }
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  return {took.count(), usage.ru_maxrss};
}

}  // namespace

int main(int argc, char** argv) {
  const long rows = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 349519;
  const Run empty = inChild(Cells::kNone, 0);
  std::printf("%-28s %8s %10s %12s\n", "table", "wall s", "peak MiB", "own MiB");
  std::printf("%-28s %8.3f %10.1f %12s\n", "header only (reference)", empty.seconds,
              empty.peak_kib / 1024.0, "-");
  for (const auto& [kind, name] : {std::pair{Cells::kEmpty, "rows of 7 empty cells"},
                                   std::pair{Cells::kShort, "rows of 7 short cells"}}) {
    const Run r = inChild(kind, rows);
    std::printf("%-28s %8.3f %10.1f %12.1f\n", (std::to_string(rows) + " " + name).c_str(),
                r.seconds, r.peak_kib / 1024.0, (r.peak_kib - empty.peak_kib) / 1024.0);
  }
  return 0;
}
