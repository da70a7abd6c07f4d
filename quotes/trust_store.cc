#include "quotes/trust_store.h"

#include <openssl/asn1t.h>
#include <openssl/evp.h>
#include <openssl/sha.h>  // SHA224_DIGEST_LENGTH
#include <openssl/x509.h>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "quotes/init.h"
#include "quotes/internal/trust_store_parts.h"

namespace fxq::quotes {
namespace internal {
namespace {

constexpr std::string_view kBegin = "-----BEGIN ";
constexpr std::string_view kDashes = "-----";

// A certificate laid out as X.509 has it, except that the subject public key stays its
// algorithm and bit string. Decoding a key into a usable form is most of what parsing a whole
// certificate costs (it builds a decoder chain each time), and only the roots of a chain that is
// actually verified ever need it. (The formatter cannot lay out the template macros.)
// clang-format off
struct RootKeyInfo {
  X509_ALGOR algorithm;
  ASN1_BIT_STRING key;
};

struct RootTbs {
  ASN1_INTEGER* version;
  ASN1_INTEGER serial;
  X509_ALGOR signature;
  X509_NAME* issuer;
  X509_VAL validity;
  X509_NAME* subject;
  RootKeyInfo key;
  ASN1_BIT_STRING* issuer_uid;
  ASN1_BIT_STRING* subject_uid;
  STACK_OF(X509_EXTENSION)* extensions;
};

struct RootCert {
  RootTbs tbs;
  X509_ALGOR signature_algorithm;
  ASN1_BIT_STRING signature;
};

ASN1_SEQUENCE(RootKeyInfo) = {
    ASN1_EMBED(RootKeyInfo, algorithm, X509_ALGOR),
    ASN1_EMBED(RootKeyInfo, key, ASN1_BIT_STRING),
} static_ASN1_SEQUENCE_END(RootKeyInfo)

ASN1_SEQUENCE(RootTbs) = {
    ASN1_EXP_OPT(RootTbs, version, ASN1_INTEGER, 0),
    ASN1_EMBED(RootTbs, serial, ASN1_INTEGER),
    ASN1_EMBED(RootTbs, signature, X509_ALGOR),
    ASN1_SIMPLE(RootTbs, issuer, X509_NAME),
    ASN1_EMBED(RootTbs, validity, X509_VAL),
    ASN1_SIMPLE(RootTbs, subject, X509_NAME),
    ASN1_EMBED(RootTbs, key, RootKeyInfo),
    ASN1_IMP_OPT(RootTbs, issuer_uid, ASN1_BIT_STRING, 1),
    ASN1_IMP_OPT(RootTbs, subject_uid, ASN1_BIT_STRING, 2),
    ASN1_EXP_SEQUENCE_OF_OPT(RootTbs, extensions, X509_EXTENSION, 3),
} static_ASN1_SEQUENCE_END(RootTbs)

ASN1_SEQUENCE(RootCert) = {
    ASN1_EMBED(RootCert, tbs, RootTbs),
    ASN1_EMBED(RootCert, signature_algorithm, X509_ALGOR),
    ASN1_EMBED(RootCert, signature, ASN1_BIT_STRING),
} static_ASN1_SEQUENCE_END(RootCert)

struct FreeRootCert {
  void operator()(RootCert* c) const noexcept {
    ASN1_item_free(reinterpret_cast<ASN1_VALUE*>(c), ASN1_ITEM_rptr(RootCert));
  }
};
// clang-format on

}  // namespace

bool NextPemBlock(std::string_view text, std::size_t& pos, PemBlock& block) {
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

bool DecodePemBody(std::string_view body, std::string& der) {
  // The whole bundle goes through here at every start-up, so the lines are decoded four digits
  // at a time, one character at a time only around line breaks and blanks.
  static constexpr signed char kSkip = -2;
  static constexpr signed char kBad = -1;
  static constexpr std::array<signed char, 256> kValue = [] {
    std::array<signed char, 256> t{};
    t.fill(kBad);
    for (int i = 0; i < 26; ++i) {
      t[static_cast<std::size_t>('A' + i)] = static_cast<signed char>(i);
      t[static_cast<std::size_t>('a' + i)] = static_cast<signed char>(26 + i);
    }
    for (int i = 0; i < 10; ++i)
      t[static_cast<std::size_t>('0' + i)] = static_cast<signed char>(52 + i);
    t['+'] = 62;
    t['/'] = 63;
    t['='] = 0;  // padding: decoded as zero bits, then cut off below
    for (char c : {' ', '\t', '\r', '\n'}) t[static_cast<unsigned char>(c)] = kSkip;
    return t;
  }();
  auto value = [](char c) { return kValue[static_cast<unsigned char>(c)]; };
  der.resize(body.size() / 4 * 3 + 3);
  auto* out = reinterpret_cast<unsigned char*>(der.data());
  std::size_t size = 0;
  std::uint32_t group = 0;
  int digits = 0;  // in `group`
  std::size_t i = 0;
  while (i < body.size()) {
    if (digits == 0 && body.size() - i >= 4) {
      signed char a = value(body[i]), b = value(body[i + 1]), c = value(body[i + 2]),
                  d = value(body[i + 3]);
      if ((a | b | c | d) >= 0) {
        group = static_cast<std::uint32_t>(a) << 18 | static_cast<std::uint32_t>(b) << 12 |
                static_cast<std::uint32_t>(c) << 6 | static_cast<std::uint32_t>(d);
        digits = 4;
        i += 4;
      }
    }
    if (digits < 4) {
      signed char v = value(body[i++]);
      if (v == kSkip) continue;
      if (v == kBad) return false;  // also the colon of a header field
      group = group << 6 | static_cast<std::uint32_t>(v);
      if (++digits < 4) continue;
    }
    out[size++] = static_cast<unsigned char>(group >> 16);
    out[size++] = static_cast<unsigned char>(group >> 8);
    out[size++] = static_cast<unsigned char>(group);
    group = 0;
    digits = 0;
  }
  if (size == 0 || digits != 0) return false;
  // Padding is whatever "=" stands among the last two digits.
  std::size_t end = body.find_last_not_of(" \t\r\n");
  if (body[end] == '=') --size;
  end = body.find_last_not_of(" \t\r\n", end - 1);
  if (body[end] == '=') --size;
  der.resize(size);
  return true;
}

bool ParseRoot(std::string_view der, std::string& subject) {
  const auto* begin = reinterpret_cast<const unsigned char*>(der.data());
  const unsigned char* p = begin;
  std::unique_ptr<RootCert, FreeRootCert> cert{reinterpret_cast<RootCert*>(
      ASN1_item_d2i(nullptr, &p, static_cast<long>(der.size()), ASN1_ITEM_rptr(RootCert)))};
  if (!cert || p != begin + der.size()) return false;
  const unsigned char* name = nullptr;
  std::size_t name_size = 0;
  if (X509_NAME_get0_der(cert->tbs.subject, &name, &name_size) != 1) return false;
  subject.assign(reinterpret_cast<const char*>(name), name_size);
  return true;
}

}  // namespace internal

namespace {

// The pool keeps each root as DER, indexed by its raw subject name, and hands a root to
// OpenSSL only when a chain asks for that subject. Holding 148 parsed certificates would cost
// far more memory than the few that a verification ever needs.
struct RootIndex {
  std::multimap<std::string, std::string> der_by_subject;
};

std::string SubjectKey(const X509_NAME* name) {
  const unsigned char* der = nullptr;
  std::size_t size = 0;
  if (X509_NAME_get0_der(name, &der, &size) != 1) return {};
  return std::string(reinterpret_cast<const char*>(der), size);
}

int LookupBySubject(X509_LOOKUP* lookup, X509_LOOKUP_TYPE type, const X509_NAME* name,
                    X509_OBJECT* ret) {
  if (type != X509_LU_X509) return 0;
  const auto* index = static_cast<const RootIndex*>(X509_LOOKUP_get_method_data(lookup));
  auto [first, last] = index->der_by_subject.equal_range(SubjectKey(name));
  X509_STORE* store = X509_LOOKUP_get_store(lookup);
  int found = 0;
  // Every root of that subject goes into the store's cache, where the chain builder picks the
  // one that actually signed; the first is also the answer. Only here is a root's key decoded:
  // a root whose key does not decode is never taken for an issuer, so its chains stay
  // unverified.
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

using Sha224Digest = std::array<unsigned char, SHA224_DIGEST_LENGTH>;

std::optional<Sha224Digest> Sha224(std::string_view data) {
  static EVP_MD* const md = EVP_MD_fetch(nullptr, "SHA224", nullptr);  // kept for the run
  Sha224Digest digest;
  if (md == nullptr ||
      EVP_Digest(data.data(), data.size(), digest.data(), nullptr, md, nullptr) != 1) {
    return std::nullopt;
  }
  return digest;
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
  std::size_t count = 0;
  std::size_t pos = 0;
  internal::PemBlock block;
  std::string der;
  std::string subject;
  while (internal::NextPemBlock(pem, pos, block)) {
    if (block.label != "CERTIFICATE" || !internal::DecodePemBody(block.body, der)) continue;
    if (!internal::ParseRoot(der, subject)) continue;
    auto [first, last] = index->der_by_subject.equal_range(subject);
    bool duplicate = false;
    bool digested = true;
    // Identity is the SHA-224 digest of the DER. Equal digests mean equal DER and so an equal
    // subject: only a root that shares its subject with one already taken can be a duplicate,
    // and only then are digests computed (none for the embedded bundle, whose subjects all
    // differ, which also spares loading the digest from a provider).
    if (first != last) {
      std::optional<Sha224Digest> digest = Sha224(der);
      digested = digest.has_value();
      for (auto it = first; digested && !duplicate && it != last; ++it) {
        std::optional<Sha224Digest> other = Sha224(it->second);
        digested = other.has_value();
        duplicate = digested && *other == *digest;
      }
    }
    if (duplicate || !digested) continue;
    index->der_by_subject.emplace_hint(last, subject, der);
    ++count;
  }
  TrustStore result{StorePtr{X509_STORE_new()}, count};
  X509_LOOKUP* lookup =
      result.store ? X509_STORE_add_lookup(result.store.get(), RootLookupMethod()) : nullptr;
  if (lookup != nullptr) X509_LOOKUP_set_method_data(lookup, index.release());
  return result;
}

}  // namespace fxq::quotes
