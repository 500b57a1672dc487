// The add-on's own check of a server certificate.
//
// The system's TLS does not check the server certificate for us (Wine's
// Schannel never does, whatever the credential flags ask), so every
// connection runs this before a byte of the application goes out:
//   1. a pinned thumbprint that equals the certificate's SHA-1 accepts it;
//   2. the chain is built with the certificate's own store (what the server
//      sent); a chain that stops short of a root (CERT_TRUST_IS_PARTIAL_CHAIN)
//      fails with CERT_E_CHAINING, since the SSL policy lets it pass;
//   3. the SSL policy for a server gives trust and validity (CERT_E_UNTRUSTEDROOT,
//      CERT_E_EXPIRED, ...);
//   4. the name: an IP address must be one of the certificate's iPAddress
//      alternative names, a host name one of its dNSName ones (a "*." first
//      label stands for exactly one label), or its common name when it
//      has no alternative names at all; else CERT_E_CN_NO_MATCH.
// Revocation is not asked for: certificates of private CAs name no place
// to ask, and the check would fail every one of them.
#pragma once

#include <windows.h>
#include <wincrypt.h>

#include <string>
#include <vector>

namespace wfsecure {

// S_OK, or the certificate-trust code.
HRESULT CheckServerCertificate(PCCERT_CONTEXT certificate, const std::wstring& name,
                               const std::vector<unsigned char>& pinned_sha1);

// Whether the certificate is valid for the name by step 4 above.
bool CertificateMatchesName(PCCERT_CONTEXT certificate, const std::wstring& name);

// A thumbprint text, "AB:CD ..." or "abcd..." (spaces and colons are
// skipped), to its 20 bytes; an empty text to none. False for anything
// else.
bool ParseThumbprint(const wchar_t* text, std::vector<unsigned char>& sha1);

// A dotted IPv4 or an IPv6 address in network order (4 or 16 bytes);
// empty when the text is neither.
std::vector<unsigned char> ParseIpAddress(const std::wstring& text);

// A dNSName pattern against a host name, without case; "*" only as the
// whole first label, and never for the last two labels alone.
bool DnsNameMatches(const std::wstring& pattern, const std::wstring& host);

}  // namespace wfsecure
