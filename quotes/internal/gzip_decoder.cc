#include "quotes/internal/gzip_decoder.h"

#include <zlib.h>

#include <string>

#include "base/texts.h"

namespace fxq::quotes::internal {
namespace {

Error GzipFault(std::string text) { return Error(ErrorKind::kHttp, std::move(text)); }

}  // namespace

GzipDecoder::GzipDecoder() : stream_(std::make_unique<InflateStream>()), out_(new char[kStep]) {
  // 16 + window bits: gzip wrapper only; a zlib or raw deflate stream is a fault.
  stream_->Started(inflateInit2(stream_->get(), 16 + MAX_WBITS));
}

GzipDecoder::~GzipDecoder() = default;

Status GzipDecoder::Feed(std::string_view input, const Sink& sink) {
  if (failed_) return GzipFault(std::string(texts::kGzipFailedBefore));
  if (!stream_->ready()) {
    failed_ = true;
    return Error(ErrorKind::kOutOfMemory, std::string(texts::kGzipOutOfMemory));
  }
  z_stream& z = *stream_->get();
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
      Status kept = sink(std::string_view(out_.get(), produced));
      if (!kept.ok()) {
        failed_ = true;
        return kept;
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
    if (rc == Z_MEM_ERROR) {
      return Error(ErrorKind::kOutOfMemory, std::string(texts::kGzipOutOfMemory));
    }
    return GzipFault(std::string(texts::kGzip) +
                     (z.msg != nullptr ? z.msg : std::string(texts::kGzipInvalid)));
  }
  return {};
}

Status GzipDecoder::Finish() const {
  if (failed_ || !in_member_) return {};
  return GzipFault(std::string(texts::kGzipCut));
}

}  // namespace fxq::quotes::internal
