#include "quotes/trust_store.h"

#include "quotes/init.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/sha.h>  // SHA224_DIGEST_LENGTH

#include <array>
#include <set>
#include <string>

namespace fxq::quotes {
namespace {

constexpr std::string_view kBegin = "-----BEGIN ";
constexpr std::string_view kDashes = "-----";

struct PemBlock {
  std::string_view label;
  std::string_view body;  // between the BEGIN and END lines
};

// Finds the next PEM block at or after `pos`; text outside blocks is skipped.
bool NextBlock(std::string_view text, std::size_t& pos, PemBlock& block) {
  while (true) {
    std::size_t begin = text.find(kBegin, pos);
    if (begin == std::string_view::npos) return false;
    // A BEGIN marker counts only at the start of a line.
    if (begin != 0 && text[begin - 1] != '\n') {
      pos = begin + kBegin.size();
      continue;
    }
    std::size_t label_start = begin + kBegin.size();
    std::size_t label_end = text.find(kDashes, label_start);
    std::size_t line_end = text.find('\n', label_start);
    if (label_end == std::string_view::npos || line_end == std::string_view::npos ||
        label_end > line_end) {
      pos = label_start;
      continue;
    }
    std::string_view label = text.substr(label_start, label_end - label_start);
    std::string end_marker = "\n-----END " + std::string(label) + "-----";
    std::size_t end = text.find(end_marker, line_end);
    if (end == std::string_view::npos) {
      pos = label_start;
      continue;
    }
    std::string_view body = text.substr(line_end + 1, end + 1 - (line_end + 1));
    if (body.starts_with(kBegin) || body.find("\n-----BEGIN ") != std::string_view::npos) {
      pos = line_end + 1;  // unterminated block: the next BEGIN line starts afresh
      continue;
    }
    block = {label, body};
    pos = end + end_marker.size();
    return true;
  }
}

// Decodes a block body to DER; gives false for header fields or bad Base64.
bool DecodeBody(std::string_view body, std::string& der) {
  std::string b64;
  b64.reserve(body.size());
  std::size_t line_start = 0;
  while (line_start < body.size()) {
    std::size_t nl = body.find('\n', line_start);
    if (nl == std::string_view::npos) nl = body.size();
    std::string_view line = body.substr(line_start, nl - line_start);
    if (line.find(':') != std::string_view::npos) return false;  // a header field
    for (char c : line) {
      if (c != '\r' && c != ' ' && c != '\t') b64.push_back(c);
    }
    line_start = nl + 1;
  }
  if (b64.empty() || b64.size() % 4 != 0) return false;
  der.resize(b64.size() / 4 * 3);
  int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(der.data()),
                          reinterpret_cast<const unsigned char*>(b64.data()),
                          static_cast<int>(b64.size()));
  if (n < 0) return false;
  std::size_t pad = 0;
  if (b64.back() == '=') ++pad;
  if (b64.size() > 1 && b64[b64.size() - 2] == '=') ++pad;
  der.resize(static_cast<std::size_t>(n) - pad);
  return true;
}

}  // namespace

TrustStore BuildTrustStore(std::string_view pem) {
  InitNetworkLibraries();
  TrustStore result{StorePtr{X509_STORE_new()}, 0};
  std::set<std::array<unsigned char, SHA224_DIGEST_LENGTH>> seen;
  std::size_t pos = 0;
  PemBlock block;
  std::string der;
  while (NextBlock(pem, pos, block)) {
    if (block.label != "CERTIFICATE" || !DecodeBody(block.body, der)) continue;
    const auto* p = reinterpret_cast<const unsigned char*>(der.data());
    X509Ptr cert{d2i_X509(nullptr, &p, static_cast<long>(der.size()))};
    if (!cert || p != reinterpret_cast<const unsigned char*>(der.data() + der.size())) continue;
    std::array<unsigned char, SHA224_DIGEST_LENGTH> digest;
    if (EVP_Digest(der.data(), der.size(), digest.data(), nullptr, EVP_sha224(), nullptr) != 1) {
      continue;
    }
    if (!seen.insert(digest).second) continue;
    if (X509_STORE_add_cert(result.store.get(), cert.get()) == 1) ++result.count;
  }
  return result;
}

}  // namespace fxq::quotes
