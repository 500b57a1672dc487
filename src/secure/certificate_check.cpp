/*
 * Decides whether a server certificate is acceptable for a name. CheckServerCertificate tries the
 * pin first, then the chain and last the name, and the first failing step supplies the error code.
 * The parsers turn thumbprints and addresses into raw bytes, so these are compared as bytes and
 * not as text. No state is kept between calls.
 */
#include "secure/certificate_check.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <cwctype>
#include <memory>

#ifndef SECURITY_FLAG_IGNORE_CERT_CN_INVALID
#define SECURITY_FLAG_IGNORE_CERT_CN_INVALID 0x00001000
#endif

namespace wfsecure {
namespace {

struct ChainFree {
  void operator()(PCCERT_CHAIN_CONTEXT chain) const { CertFreeCertificateChain(chain); }
};
using unique_chain = std::unique_ptr<const CERT_CHAIN_CONTEXT, ChainFree>;

bool SameText(const std::wstring& a, const std::wstring& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::towlower(a[i]) != std::towlower(b[i])) return false;
  }
  return true;
}

// Without a pin the vector is empty, so this returns false and the full check follows. A hash that
// cannot be read counts as no match.
bool PinMatches(PCCERT_CONTEXT certificate, const std::vector<unsigned char>& pinned) {
  if (pinned.size() != 20) return false;
  unsigned char hash[20];
  DWORD size = sizeof(hash);
  if (!CertGetCertificateContextProperty(certificate, CERT_SHA1_HASH_PROP_ID, hash, &size) || size != 20) {
    return false;
  }
  return memcmp(hash, pinned.data(), 20) == 0;
}

HRESULT CheckChain(PCCERT_CONTEXT certificate) {
  LPSTR server_auth = const_cast<LPSTR>(szOID_PKIX_KP_SERVER_AUTH);
  // Asks for a chain whose certificates allow server authentication; a certificate issued for
  // other uses shows up later as CERT_TRUST_IS_NOT_VALID_FOR_USAGE.
  CERT_CHAIN_PARA para{};
  para.cbSize = sizeof(para);
  para.RequestedUsage.dwType = USAGE_MATCH_TYPE_AND;
  para.RequestedUsage.Usage.cUsageIdentifier = 1;
  para.RequestedUsage.Usage.rgpszUsageIdentifier = &server_auth;
  PCCERT_CHAIN_CONTEXT made = nullptr;
  // Success here means only that a chain was built, even an untrusted one; what is wrong with it
  // stands in TrustStatus. The null time means the current time.
  if (!CertGetCertificateChain(nullptr, certificate, nullptr, certificate->hCertStore, &para, 0, nullptr,
                               &made)) {
    return CERT_E_CHAINING;
  }
  unique_chain chain(made);
  if (chain->TrustStatus.dwErrorStatus & CERT_TRUST_IS_PARTIAL_CHAIN) return CERT_E_CHAINING;

  SSL_EXTRA_CERT_CHAIN_POLICY_PARA ssl{};
  ssl.cbSize = sizeof(ssl);
  ssl.dwAuthType = AUTHTYPE_SERVER;
  // The name is checked below, IP addresses included, which the policy
  // does not match.
  ssl.fdwChecks = SECURITY_FLAG_IGNORE_CERT_CN_INVALID;
  CERT_CHAIN_POLICY_PARA policy{};
  policy.cbSize = sizeof(policy);
  policy.pvExtraPolicyPara = &ssl;
  CERT_CHAIN_POLICY_STATUS status{};
  status.cbSize = sizeof(status);
  // The return value tells only whether the policy could be evaluated. Its verdict is in
  // status.dwError, so both must be tested.
  if (!CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, chain.get(), &policy, &status)) {
    return CERT_E_CHAINING;
  }
  if (status.dwError != 0) return static_cast<HRESULT>(status.dwError);
  // The policy should have said so already; the chain's own status is the
  // last word on trust and time.
  const DWORD errors = chain->TrustStatus.dwErrorStatus;
  // The order picks the code when several bits are set: a chain that is both expired and from an
  // untrusted root reports CERT_E_EXPIRED. Bits without a line of their own end as
  // CERT_E_CHAINING.
  if (errors & CERT_TRUST_IS_NOT_TIME_VALID) return CERT_E_EXPIRED;
  if (errors & CERT_TRUST_IS_UNTRUSTED_ROOT) return CERT_E_UNTRUSTEDROOT;
  if (errors & CERT_TRUST_IS_NOT_SIGNATURE_VALID) return TRUST_E_CERT_SIGNATURE;
  if (errors & CERT_TRUST_IS_NOT_VALID_FOR_USAGE) return CERT_E_WRONG_USAGE;
  if (errors & CERT_TRUST_IS_REVOKED) return CRYPT_E_REVOKED;
  if (errors != 0) return CERT_E_CHAINING;
  return S_OK;
}

int HexValue(wchar_t c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  if (c >= L'A' && c <= L'F') return c - L'A' + 10;
  return -1;
}

std::wstring CommonName(PCCERT_CONTEXT certificate) {
  wchar_t name[256];
  DWORD n = CertGetNameStringW(certificate, CERT_NAME_ATTR_TYPE, 0, const_cast<char*>(szOID_COMMON_NAME), name,
                               ARRAYSIZE(name));
  // The returned count includes the terminator, so 1 means that there is no common name.
  return n > 1 ? std::wstring(name, n - 1) : std::wstring();
}

}  // namespace

bool ParseThumbprint(const wchar_t* text, std::vector<unsigned char>& sha1) {
  std::vector<unsigned char> bytes;
  int high = -1;
  for (const wchar_t* p = text; p != nullptr && *p != 0; ++p) {
    if (*p == L' ' || *p == L':') continue;
    const int v = HexValue(*p);
    if (v < 0) return false;
    // Digits are paired across separators, with high at -1 while no first digit is waiting. For
    // "AB", A stores 10 and B then gives 10 * 16 + 11 = 171.
    if (high < 0) {
      high = v;
    } else {
      bytes.push_back(static_cast<unsigned char>(high * 16 + v));
      high = -1;
    }
  }
  // A leftover single digit or a length other than 0 or 20 bytes fails. The output is assigned
  // only after this test, so a failure leaves the caller's vector as it was.
  if (high >= 0 || (!bytes.empty() && bytes.size() != 20)) return false;
  sha1 = std::move(bytes);
  return true;
}

std::vector<unsigned char> ParseIpAddress(const std::wstring& text) {
  if (text.empty()) return {};
  in_addr v4{};
  if (InetPtonW(AF_INET, text.c_str(), &v4) == 1) {
    const unsigned char* b = reinterpret_cast<const unsigned char*>(&v4);
    return std::vector<unsigned char>(b, b + 4);
  }
  in6_addr v6{};
  // InetPtonW takes no brackets, so "[::1]" is tried as "::1".
  std::wstring bare = text.size() > 2 && text.front() == L'[' && text.back() == L']'
                          ? text.substr(1, text.size() - 2)
                          : text;
  if (InetPtonW(AF_INET6, bare.c_str(), &v6) == 1) {
    const unsigned char* b = reinterpret_cast<const unsigned char*>(&v6);
    return std::vector<unsigned char>(b, b + 16);
  }
  return {};
}

bool DnsNameMatches(const std::wstring& pattern, const std::wstring& host) {
  if (pattern.empty() || host.empty()) return false;
  if (pattern.compare(0, 2, L"*.") != 0) return SameText(pattern, host);
  // The suffix keeps its leading dot so that it can be compared with the host from its first dot
  // on. For "*.example.com", the host "mail.example.com" leaves ".example.com" and matches;
  // "a.mail.example.com" leaves ".mail.example.com" and does not.
  const std::wstring suffix = pattern.substr(1);  // ".example.com"
  // "*.com" would match every host of a top-level domain.
  if (suffix.find(L'.', 1) == std::wstring::npos) return false;
  const size_t dot = host.find(L'.');
  // The wildcard needs a label to stand for, so a host that starts with a dot or has none is
  // refused.
  if (dot == 0 || dot == std::wstring::npos) return false;
  return SameText(host.substr(dot), suffix);
}

bool CertificateMatchesName(PCCERT_CONTEXT certificate, const std::wstring& name) {
  // A non-empty result means that the name is an IP address; this selects which kind of
  // alternative name is compared below.
  const std::vector<unsigned char> address = ParseIpAddress(name);
  PCERT_EXTENSION extension =
      CertFindExtension(szOID_SUBJECT_ALT_NAME2, certificate->pCertInfo->cExtension, certificate->pCertInfo->rgExtension);
  if (extension == nullptr) {
    // Only a host name may fall back to the common name.
    return address.empty() && DnsNameMatches(CommonName(certificate), name);
  }
  CERT_ALT_NAME_INFO* names = nullptr;
  DWORD size = 0;
  // CRYPT_DECODE_ALLOC_FLAG makes the call allocate names, which LocalFree must release; the loop
  // therefore ends through found instead of returning.
  if (!CryptDecodeObjectEx(X509_ASN_ENCODING, X509_ALTERNATE_NAME, extension->Value.pbData,
                           extension->Value.cbData, CRYPT_DECODE_ALLOC_FLAG, nullptr, &names, &size)) {
    return false;
  }
  bool found = false;
  for (DWORD i = 0; i < names->cAltEntry && !found; ++i) {
    const CERT_ALT_NAME_ENTRY& entry = names->rgAltEntry[i];
    if (!address.empty()) {
      // The lengths are compared first, so a 4-byte IPv4 address cannot match the start of a
      // 16-byte IPv6 entry, and memcmp stays within both buffers.
      found = entry.dwAltNameChoice == CERT_ALT_NAME_IP_ADDRESS && entry.IPAddress.cbData == address.size() &&
              memcmp(entry.IPAddress.pbData, address.data(), address.size()) == 0;
    } else if (entry.dwAltNameChoice == CERT_ALT_NAME_DNS_NAME && entry.pwszDNSName != nullptr) {
      found = DnsNameMatches(entry.pwszDNSName, name);
    }
  }
  LocalFree(names);
  return found;
}

HRESULT CheckServerCertificate(PCCERT_CONTEXT certificate, const std::wstring& name,
                               const std::vector<unsigned char>& pinned_sha1) {
  if (certificate == nullptr) return CERT_E_CHAINING;
  if (PinMatches(certificate, pinned_sha1)) return S_OK;
  // The chain comes before the name, so a certificate that fails both reports the trust error and
  // not CERT_E_CN_NO_MATCH.
  HRESULT hr = CheckChain(certificate);
  if (FAILED(hr)) return hr;
  return CertificateMatchesName(certificate, name) ? S_OK : CERT_E_CN_NO_MATCH;
}

}  // namespace wfsecure
