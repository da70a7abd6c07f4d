#include "quotes/root_table.h"

#include <openssl/asn1t.h>
#include <openssl/evp.h>
#include <openssl/sha.h>  // SHA224_DIGEST_LENGTH
#include <openssl/x509.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>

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

}  // namespace

std::span<const RootEntry> RootTableView::Find(std::string_view subject) const {
  auto below = [this](const RootEntry& e, std::string_view s) { return Subject(e) < s; };
  auto above = [this](std::string_view s, const RootEntry& e) { return s < Subject(e); };
  auto first = std::lower_bound(entries.begin(), entries.end(), subject, below);
  return {first, std::upper_bound(first, entries.end(), subject, above)};
}

RootTable ParseRootBundle(std::string_view pem) {
  struct Root {
    std::string der;
    std::size_t subject_at;
    std::size_t subject_size;
    std::string_view Subject() const {
      return std::string_view(der).substr(subject_at, subject_size);
    }
  };
  std::vector<Root> roots;
  std::multimap<std::string, std::size_t> by_subject;  // index into roots
  std::size_t pos = 0;
  internal::PemBlock block;
  std::string der;
  std::string subject;
  while (internal::NextPemBlock(pem, pos, block)) {
    if (block.label != "CERTIFICATE" || !internal::DecodePemBody(block.body, der)) continue;
    if (!internal::ParseRoot(der, subject)) continue;
    // The parse keeps the name's bytes as they stand in the certificate (the first match may be
    // the issuer of a self-signed root: the same bytes).
    std::size_t at = der.find(subject);
    if (at == std::string::npos) continue;
    auto [first, last] = by_subject.equal_range(subject);
    // Identity is the SHA-224 digest of the DER. Equal digests mean equal DER and so an equal
    // subject: only a root that shares its subject with one already taken can be a duplicate,
    // and only then are digests computed (none for the usual bundle, whose subjects all differ).
    bool duplicate = false;
    bool digested = true;
    if (first != last) {
      std::optional<Sha224Digest> digest = Sha224(der);
      digested = digest.has_value();
      for (auto it = first; digested && !duplicate && it != last; ++it) {
        std::optional<Sha224Digest> other = Sha224(roots[it->second].der);
        digested = other.has_value();
        duplicate = digested && *other == *digest;
      }
    }
    if (duplicate || !digested) continue;
    by_subject.emplace_hint(last, subject, roots.size());
    roots.push_back({der, at, subject.size()});
  }
  std::stable_sort(roots.begin(), roots.end(),
                   [](const Root& a, const Root& b) { return a.Subject() < b.Subject(); });
  RootTable table;
  for (const Root& root : roots) {
    // A table addresses its bytes with 32 bits; no bundle of roots comes near that.
    if (root.der.size() > std::numeric_limits<std::uint32_t>::max() - table.bytes.size()) break;
    const auto offset = static_cast<std::uint32_t>(table.bytes.size());
    table.entries.push_back({offset, static_cast<std::uint32_t>(root.der.size()),
                             offset + static_cast<std::uint32_t>(root.subject_at),
                             static_cast<std::uint32_t>(root.subject_size)});
    table.bytes += root.der;
  }
  return table;
}

}  // namespace fxq::quotes
