// The body's gzip decoder against whole-input inflation: fed the same bytes in pieces cut
// anywhere, it gives the same output and the same verdict (complete, cut short, or damaged) as
// inflating the whole input at once, and never hands over a piece larger than its step.
//
// Input: byte 0 chooses the piece sizes (1 + byte 0 % 64, or whole when it is 0); the rest is the
// compressed stream.

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/handles.h"
#include "fuzz/check.h"
#include "quotes/internal/gzip_decoder.h"

namespace {

// More output than any reply may have is not compared: both sides stop there.
constexpr std::size_t kCap = 4u << 20;

enum class Verdict { kComplete, kCut, kDamaged, kOverCap };

// Inflates every gzip member of `in` in one go.
Verdict InflateWhole(std::string_view in, std::string& out) {
  fxq::InflateStream stream;
  if (!stream.Started(inflateInit2(stream.get(), 16 + MAX_WBITS))) return Verdict::kDamaged;
  z_stream& z = *stream.get();
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = static_cast<uInt>(in.size());
  std::string buffer(64 * 1024, '\0');
  bool in_member = false;
  Verdict verdict = Verdict::kComplete;
  for (;;) {
    if (z.avail_in > 0) in_member = true;
    z.next_out = reinterpret_cast<Bytef*>(buffer.data());
    z.avail_out = static_cast<uInt>(buffer.size());
    const int rc = inflate(&z, Z_NO_FLUSH);
    out.append(buffer.data(), buffer.size() - z.avail_out);
    if (out.size() > kCap) {
      verdict = Verdict::kOverCap;
      break;
    }
    if (rc == Z_STREAM_END) {
      in_member = false;
      if (z.avail_in == 0) break;
      inflateReset(&z);
      continue;
    }
    if (rc == Z_OK) continue;
    if (rc == Z_BUF_ERROR && z.avail_in == 0) {
      verdict = in_member ? Verdict::kCut : Verdict::kComplete;
      break;
    }
    verdict = Verdict::kDamaged;
    break;
  }
  return verdict;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t piece = data[0] == 0 ? size : 1 + data[0] % 64;
  const std::string_view in(reinterpret_cast<const char*>(data) + 1, size - 1);

  std::string whole;
  const Verdict want = InflateWhole(in, whole);

  fxq::quotes::internal::GzipDecoder decoder;
  std::string got;
  fxq::Status fault;
  for (std::size_t at = 0; at < in.size() && fault.ok(); at += piece) {
    fault = decoder.Feed(in.substr(at, piece), [&](std::string_view out) -> fxq::Status {
      FXQ_FUZZ_CHECK(!out.empty() && out.size() <= fxq::quotes::internal::GzipDecoder::kStep);
      got.append(out);
      if (got.size() > kCap) return fxq::Error("over the cap");
      return {};
    });
  }
  if (fault.ok()) fault = decoder.Finish();

  switch (want) {
    case Verdict::kComplete:
      FXQ_FUZZ_CHECK(fault.ok());
      FXQ_FUZZ_CHECK(got == whole);
      break;
    case Verdict::kCut:
      FXQ_FUZZ_CHECK(!fault.ok() &&
                     fault.error().Message() == "gzip: unexpected end of compressed data");
      FXQ_FUZZ_CHECK(got == whole);
      break;
    case Verdict::kDamaged:
      FXQ_FUZZ_CHECK(!fault.ok() && fault.error().Message().starts_with("gzip: "));
      FXQ_FUZZ_CHECK(whole.starts_with(got) || got.starts_with(whole));
      break;
    case Verdict::kOverCap:
      FXQ_FUZZ_CHECK(!fault.ok());
      break;
  }
  return 0;
}
