#include "quotes/trust_store.h"

#include "quotes/init.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/sha.h>  // SHA224_DIGEST_LENGTH

#include <array>
#include <map>
#include <memory>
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

// The pool keeps each root as DER, indexed by its raw subject name, and hands a root to
// OpenSSL only when a chain asks for that subject. Holding 148 parsed certificates would cost
// far more memory than the few that a verification ever needs.
struct RootIndex {
  std::multimap<std::string, std::string> der_by_subject;
};

std::string SubjectKey(const X509_NAME* name) {
  unsigned char* buf = nullptr;
  int n = i2d_X509_NAME(name, &buf);
  if (n <= 0) return {};
  std::string key(reinterpret_cast<char*>(buf), static_cast<std::size_t>(n));
  OPENSSL_free(buf);
  return key;
}

int LookupBySubject(X509_LOOKUP* lookup, X509_LOOKUP_TYPE type, const X509_NAME* name,
                    X509_OBJECT* ret) {
  if (type != X509_LU_X509) return 0;
  const auto* index = static_cast<const RootIndex*>(X509_LOOKUP_get_method_data(lookup));
  auto [first, last] = index->der_by_subject.equal_range(SubjectKey(name));
  X509_STORE* store = X509_LOOKUP_get_store(lookup);
  int found = 0;
  // Every root of that subject goes into the store's cache, where the chain builder picks the
  // one that actually signed; the first is also the answer.
  for (auto it = first; it != last; ++it) {
    const auto* p = reinterpret_cast<const unsigned char*>(it->second.data());
    X509Ptr cert{d2i_X509(nullptr, &p, static_cast<long>(it->second.size()))};
    if (!cert || X509_STORE_add_cert(store, cert.get()) != 1) continue;
    if (!found && X509_OBJECT_set1_X509(ret, cert.get()) == 1) {
      // The caller takes its own reference and never releases the one in `ret`: like the
      // library's own lookups, answer with a borrowed pointer, kept alive by the store.
      X509_free(cert.get());
      found = 1;
    }
  }
  return found;
}

void FreeIndex(X509_LOOKUP* lookup) {
  delete static_cast<RootIndex*>(X509_LOOKUP_get_method_data(lookup));
}

X509_LOOKUP_METHOD* RootLookupMethod() {
  static X509_LOOKUP_METHOD* method = [] {
    X509_LOOKUP_METHOD* m = X509_LOOKUP_meth_new("fxquote compiled-in roots");
    X509_LOOKUP_meth_set_get_by_subject(m, &LookupBySubject);
    X509_LOOKUP_meth_set_free(m, &FreeIndex);
    return m;
  }();
  return method;
}

}  // namespace

TrustStore BuildTrustStore(std::string_view pem) {
  InitNetworkLibraries();
  auto index = std::make_unique<RootIndex>();
  std::set<std::array<unsigned char, SHA224_DIGEST_LENGTH>> seen;
  std::size_t count = 0;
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
    index->der_by_subject.emplace(SubjectKey(X509_get_subject_name(cert.get())), der);
    ++count;
  }
  TrustStore result{StorePtr{X509_STORE_new()}, count};
  X509_LOOKUP* lookup = result.store ? X509_STORE_add_lookup(result.store.get(), RootLookupMethod())
                                     : nullptr;
  if (lookup != nullptr) X509_LOOKUP_set_method_data(lookup, index.release());
  return result;
}

}  // namespace fxq::quotes
