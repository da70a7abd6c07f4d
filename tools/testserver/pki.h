#ifndef FXQ_TOOLS_TESTSERVER_PKI_H_
#define FXQ_TOOLS_TESTSERVER_PKI_H_

// Throwaway certificates for loopback HTTPS: a root CA and leaves it signs.

#include <chrono>
#include <string>
#include <vector>

#include "base/handles.h"

namespace fxq::testserver {

struct Credential {
  KeyPtr key;
  X509Ptr cert;
  std::string CertPem() const;
  std::string KeyPem() const;
};

struct Validity {
  std::chrono::seconds not_before_offset{-3600};        // relative to now
  std::chrono::seconds not_after_offset{86400 * 3650};  // relative to now
};

// A self-signed root CA named `common_name`.
Credential MakeRootCa(const std::string& common_name, Validity validity = {});

// A leaf for the given DNS names and IP addresses, signed by `ca`.
Credential IssueLeaf(const Credential& ca, const std::vector<std::string>& dns_names,
                     const std::vector<std::string>& ips, Validity validity = {});

// The same with an RSA key (2048 bits), for servers of suites that need one.
Credential IssueRsaLeaf(const Credential& ca, const std::vector<std::string>& dns_names,
                        const std::vector<std::string>& ips);

// The same with the key given.
Credential IssueLeafWithKey(const Credential& ca, KeyPtr key,
                            const std::vector<std::string>& dns_names,
                            const std::vector<std::string>& ips, Validity validity = {});

// A leaf naming its host only in the subject's Common Name, without subjectAltName.
Credential IssueLeafWithoutAltNames(const Credential& ca, const std::string& common_name);

// Reads a credential written by CertPem()/KeyPem(); empty pointers on failure.
Credential LoadCredential(const std::string& cert_pem, const std::string& key_pem);

}  // namespace fxq::testserver

#endif  // FXQ_TOOLS_TESTSERVER_PKI_H_
