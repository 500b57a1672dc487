#include "trust_store.h"

#include <wincrypt.h>

#include <cwchar>
#include <fstream>
#include <iterator>

namespace wftrust {
namespace {

bool UnderWine() {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// The current user's Root store, opened for writing; null on failure (the
// reason in GetLastError).
HCERTSTORE OpenUserRoot() {
  return CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"Root");
}

HRESULT LastError() {
  DWORD error = GetLastError();
  return error == 0 ? E_FAIL : HRESULT_FROM_WIN32(error);
}

}  // namespace

std::vector<unsigned char> ReadCertificateFile(const std::wstring& path) {
  std::ifstream in(path.c_str(), std::ios::binary);
  std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.empty() || bytes[0] == 0x30) return bytes;  // DER: a SEQUENCE
  // PEM: CryptStringToBinary finds the first BEGIN ... END block.
  DWORD size = 0;
  if (!CryptStringToBinaryA(reinterpret_cast<const char*>(bytes.data()), static_cast<DWORD>(bytes.size()),
                            CRYPT_STRING_BASE64HEADER, nullptr, &size, nullptr, nullptr)) {
    return {};
  }
  std::vector<unsigned char> der(size);
  if (!CryptStringToBinaryA(reinterpret_cast<const char*>(bytes.data()), static_cast<DWORD>(bytes.size()),
                            CRYPT_STRING_BASE64HEADER, der.data(), &size, nullptr, nullptr)) {
    return {};
  }
  der.resize(size);
  return der;
}

HRESULT TrustRoot(const std::vector<unsigned char>& der) {
  if (!UnderWine()) return kNotUnderWine;
  if (der.empty()) return E_INVALIDARG;
  HCERTSTORE store = OpenUserRoot();
  if (store == nullptr) return LastError();
  HRESULT hr = S_OK;
  if (!CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, der.data(), static_cast<DWORD>(der.size()),
                                        CERT_STORE_ADD_REPLACE_EXISTING, nullptr)) {
    hr = LastError();
  }
  CertCloseStore(store, 0);
  return hr;
}

HRESULT DistrustRoot(const std::vector<unsigned char>& der) {
  if (!UnderWine()) return kNotUnderWine;
  if (der.empty()) return E_INVALIDARG;
  PCCERT_CONTEXT wanted = CertCreateCertificateContext(X509_ASN_ENCODING, der.data(), static_cast<DWORD>(der.size()));
  if (wanted == nullptr) return LastError();
  HCERTSTORE store = OpenUserRoot();
  HRESULT hr = store != nullptr ? S_OK : LastError();
  if (store != nullptr) {
    // Wine keeps the registry and its copy in memory apart until the store
    // is committed; a delete before that can miss the certificate.
    CertControlStore(store, 0, CERT_STORE_CTRL_COMMIT, nullptr);
    PCCERT_CONTEXT found;
    while ((found = CertFindCertificateInStore(store, X509_ASN_ENCODING, 0, CERT_FIND_EXISTING, wanted,
                                               nullptr)) != nullptr) {
      // CertDeleteCertificateFromStore frees the context it is given.
      if (!CertDeleteCertificateFromStore(found)) {
        hr = LastError();
        break;
      }
    }
    CertControlStore(store, 0, CERT_STORE_CTRL_COMMIT, nullptr);
    CertCloseStore(store, 0);
  }
  // Wine may keep a deleted certificate in the registry all the same: its
  // key (the SHA-1 thumbprint) goes as well.
  unsigned char hash[20];
  DWORD size = sizeof(hash);
  if (SUCCEEDED(hr) && CertGetCertificateContextProperty(wanted, CERT_SHA1_HASH_PROP_ID, hash, &size)) {
    wchar_t key[128] = L"Software\\Microsoft\\SystemCertificates\\Root\\Certificates\\";
    size_t n = wcslen(key);
    for (DWORD i = 0; i < size; ++i) n += swprintf(key + n, 3, L"%02X", hash[i]);
    const LONG error = RegDeleteTreeW(HKEY_CURRENT_USER, key);
    if (error != ERROR_SUCCESS && error != ERROR_FILE_NOT_FOUND) hr = HRESULT_FROM_WIN32(error);
  }
  CertFreeCertificateContext(wanted);
  return hr;
}

}  // namespace wftrust
