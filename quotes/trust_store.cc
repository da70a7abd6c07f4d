#include "quotes/trust_store.h"

#include <openssl/x509.h>

#include <memory>
#include <optional>

#include "quotes/init.h"

namespace fxq::quotes {
namespace {

// What a pool's lookup reads: the table, and the table itself when the pool owns it.
struct RootIndex {
  std::optional<RootTable> owned;
  RootTableView table;
};

std::string_view SubjectKey(const X509_NAME* name) {
  const unsigned char* der = nullptr;
  std::size_t size = 0;
  if (X509_NAME_get0_der(name, &der, &size) != 1) return {};
  return {reinterpret_cast<const char*>(der), size};
}

int LookupBySubject(X509_LOOKUP* lookup, X509_LOOKUP_TYPE type, const X509_NAME* name,
                    X509_OBJECT* ret) {
  if (type != X509_LU_X509) return 0;
  const auto* index = static_cast<const RootIndex*>(X509_LOOKUP_get_method_data(lookup));
  X509_STORE* store = X509_LOOKUP_get_store(lookup);
  int found = 0;
  // Every root of that subject goes into the store's cache, where the chain builder picks the
  // one that actually signed; the first is also the answer. Only here is a root's key decoded:
  // a root whose key does not decode is never taken for an issuer, so its chains stay
  // unverified.
  for (const RootEntry& entry : index->table.Find(SubjectKey(name))) {
    const std::string_view der = index->table.Der(entry);
    const auto* p = reinterpret_cast<const unsigned char*>(der.data());
    X509Ptr cert{d2i_X509(nullptr, &p, static_cast<long>(der.size()))};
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

TrustStore MakeStore(std::unique_ptr<RootIndex> index) {
  InitNetworkLibraries();
  TrustStore result{StorePtr{X509_STORE_new()}, index->table.entries.size()};
  X509_LOOKUP* lookup =
      result.store ? X509_STORE_add_lookup(result.store.get(), RootLookupMethod()) : nullptr;
  if (lookup != nullptr) X509_LOOKUP_set_method_data(lookup, index.release());
  return result;
}

}  // namespace

TrustStore BuildTrustStore(RootTableView roots) {
  return MakeStore(std::make_unique<RootIndex>(RootIndex{std::nullopt, roots}));
}

TrustStore BuildTrustStore(std::string_view pem) {
  auto index = std::make_unique<RootIndex>(RootIndex{ParseRootBundle(pem), {}});
  index->table = index->owned->View();
  return MakeStore(std::move(index));
}

}  // namespace fxq::quotes
