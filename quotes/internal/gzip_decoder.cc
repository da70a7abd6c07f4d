#include "quotes/internal/gzip_decoder.h"

#include <zlib.h>

namespace fxq::quotes::internal {

struct GzipDecoder::Stream {
  z_stream z{};
  bool ready = false;  // inflateInit2 succeeded
  ~Stream() {
    if (ready) inflateEnd(&z);
  }
};

GzipDecoder::GzipDecoder() : stream_(std::make_unique<Stream>()), out_(new char[kStep]) {
  // 16 + window bits: gzip wrapper only; a zlib or raw deflate stream is a fault.
  stream_->ready = inflateInit2(&stream_->z, 16 + MAX_WBITS) == Z_OK;
}

GzipDecoder::~GzipDecoder() = default;

std::optional<std::string> GzipDecoder::Feed(std::string_view input, const Sink& sink) {
  if (failed_) return "gzip: stream already failed";
  if (!stream_->ready) {
    failed_ = true;
    return "gzip: out of memory";
  }
  z_stream& z = stream_->z;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
  z.avail_in = static_cast<uInt>(input.size());
  // Go on while input is left or the last step filled its output (zlib may hold more). A member
  // may end inside this input and another begin.
  bool output_full = false;
  while (z.avail_in > 0 || output_full) {
    if (z.avail_in > 0) in_member_ = true;
    z.next_out = reinterpret_cast<Bytef*>(out_.get());
    z.avail_out = static_cast<uInt>(kStep);
    const int rc = inflate(&z, Z_NO_FLUSH);
    const std::size_t produced = kStep - z.avail_out;
    output_full = produced == kStep;
    if (produced > 0) {
      std::optional<std::string> stop = sink(std::string_view(out_.get(), produced));
      if (stop) {
        failed_ = true;
        return stop;
      }
    }
    if (rc == Z_OK) continue;
    if (rc == Z_STREAM_END) {
      in_member_ = false;
      output_full = false;
      inflateReset(&z);  // the next bytes, if any, start another member
      continue;
    }
    if (rc == Z_BUF_ERROR) break;  // no progress possible: it needs more input
    failed_ = true;
    if (rc == Z_MEM_ERROR) return "gzip: out of memory";
    return std::string("gzip: ") + (z.msg != nullptr ? z.msg : "invalid compressed data");
  }
  return std::nullopt;
}

std::optional<std::string> GzipDecoder::Finish() const {
  if (failed_ || !in_member_) return std::nullopt;
  return "gzip: unexpected end of compressed data";
}

}  // namespace fxq::quotes::internal
