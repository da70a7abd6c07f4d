#ifndef FXQ_QUOTES_ROOT_TABLE_H_
#define FXQ_QUOTES_ROOT_TABLE_H_

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace fxq::quotes {

// Where one root's certificate (DER) and its subject name (DER, inside the certificate) sit in
// a table's bytes.
struct RootEntry {
  std::uint32_t der_offset;
  std::uint32_t der_size;
  std::uint32_t subject_offset;
  std::uint32_t subject_size;
};

// The roots a client trusts, each certificate once, entries ordered by the bytes of the subject
// name (equal subjects in bundle order), so that a lookup by subject is a binary search. The
// program's own table is made from the root bundle when the program is built (assets/), so a
// run neither decodes nor checks the bundle again.
struct RootTableView {
  std::string_view bytes;
  std::span<const RootEntry> entries;

  std::string_view Der(const RootEntry& e) const { return bytes.substr(e.der_offset, e.der_size); }
  std::string_view Subject(const RootEntry& e) const {
    return bytes.substr(e.subject_offset, e.subject_size);
  }
  // The entries whose subject is `subject`, in bundle order.
  std::span<const RootEntry> Find(std::string_view subject) const;
};

struct RootTable {
  std::string bytes;
  std::vector<RootEntry> entries;

  RootTableView View() const { return {bytes, entries}; }
};

// Reads a PEM root bundle: only "CERTIFICATE" blocks without header fields, blocks whose DER does
// not parse as a certificate skipped silently, each certificate once (by the SHA-224 digest of
// its DER). Never fails: a bundle with nothing usable gives an empty table.
RootTable ParseRootBundle(std::string_view pem);

}  // namespace fxq::quotes

#endif  // FXQ_QUOTES_ROOT_TABLE_H_
