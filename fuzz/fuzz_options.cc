// The option parser on any argument list, one argument a line (the first is the program name).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/options.h"
#include "base/writer.h"
#include "fuzz/check.h"

namespace {

std::vector<std::string_view> splitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t nl = text.find('\n');
    lines.push_back(text.substr(0, nl));
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return lines;
}

// Quote's output is one printable line: every control character is spelled as an escape.
void checkQuoted(std::string_view text) {
  const std::string q = fxq::app::Quote(text);
  FXQ_FUZZ_CHECK(q.size() >= 2 && q.front() == '"' && q.back() == '"');
  for (const char c : q) {
    const auto b = static_cast<unsigned char>(c);
    FXQ_FUZZ_CHECK(b >= 0x20 && b != 0x7F);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string_view> args =
      splitLines(std::string_view(reinterpret_cast<const char*>(data), size));
  fxq::app::Options options;
  fxq::StringWriter err;
  const fxq::app::ParseOutcome outcome = fxq::app::ParseOptions(args, options, err);
  // Help and errors end with the usage text; a run that goes on has written nothing.
  const std::string usage = fxq::app::UsageText(args.empty() ? std::string_view() : args[0]);
  if (outcome == fxq::app::ParseOutcome::kContinue) {
    FXQ_FUZZ_CHECK(err.str().empty());
  } else {
    FXQ_FUZZ_CHECK(err.str().ends_with(usage));
  }
  for (const std::string_view arg : args) checkQuoted(arg);
  return 0;
}
