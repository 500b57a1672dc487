// The test CA's trust in a Wine prefix: the current user's Root store of
// the prefix the process runs in, and nothing else.
//
// Both operations refuse to run outside Wine (kNotUnderWine): on a real
// Windows machine that store is a person's own. Results are HRESULTs.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace wftrust {

constexpr HRESULT kNotUnderWine = HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED);

// The DER bytes of a certificate file (DER, or the first PEM certificate
// of the file); empty when the file cannot be read or holds neither.
std::vector<unsigned char> ReadCertificateFile(const std::wstring& path);

// Adds the certificate (replacing an equal one) to the current user's Root
// store; Wine adds it without asking.
HRESULT TrustRoot(const std::vector<unsigned char>& der);
// Removes it again; S_OK when it was not there.
HRESULT DistrustRoot(const std::vector<unsigned char>& der);

}  // namespace wftrust
