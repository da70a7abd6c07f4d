// Time and peak memory of decoding one reply of 1 MiB (1,048,576 bytes), the largest the
// transport lets through, with our decoder or, as the reference, the way the former decoder
// worked: a JSON document tree, then the records built from it.
//
//   BUILD-bench/decode_rss {records|nulls} {decode|tree}
//
// records: {"code":0,"data":[{},{},...]}; nulls: the same with null entries. Prints the entries,
// the wall time of the decode and the growth of the peak resident set it caused.
// bench/decode.sh runs the four combinations and takes medians.

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "quotes/decode.h"

namespace {

long PeakKiB() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s {records|nulls} {decode|tree}\n", argv[0]);
    return 2;
  }
  const std::string entry = std::strcmp(argv[1], "nulls") == 0 ? "null" : "{}";
  const bool tree = std::strcmp(argv[2], "tree") == 0;
  constexpr std::size_t kLimit = 1 << 20;
  std::string body = R"({"code":0,"data":[)" + entry;
  while (body.size() + 1 + entry.size() + 2 <= kLimit) (body += ',') += entry;
  body += "]}";

  const long before = PeakKiB();
  const auto start = std::chrono::steady_clock::now();
  std::size_t entries = 0;
  if (tree) {
    const auto doc = nlohmann::ordered_json::parse(body);
    std::vector<fxq::quotes::GetLatestData> records;
    records.reserve(doc["data"].size());
    for (std::size_t i = 0; i < doc["data"].size(); ++i) records.emplace_back();  // all empty
    entries = records.size();
  } else {
    fxq::Result<fxq::quotes::GetLatestBody> r = fxq::quotes::DecodeLatestBody(body);
    if (!r) {
      std::fprintf(stderr, "%s\n", r.error().text.c_str());
      return 1;
    }
    entries = r.value().Data.size();
  }
  const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
  std::printf("%zu bytes, %zu entries, %.1f ms, peak +%ld KiB\n", body.size(), entries,
              took.count(), PeakKiB() - before);
}
