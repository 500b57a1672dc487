// wftrustca: trusts the test CA inside the Wine prefix it runs in.
//
//   wftrustca add|remove CERTIFICATE-FILE   (DER or PEM)
//
// Run it through tools/wine-run --prefix PREFIX, so that only that
// prefix's current-user Root store changes. Exit codes: 0 done, 1 usage,
// 2 unreadable certificate, 3 the store refused (the HRESULT is printed),
// 4 not running under Wine.
#include <cstdio>
#include <cwchar>
#include <string>

#include "trust_store.h"

int wmain(int argc, wchar_t** argv) {
  if (argc != 3 || (std::wcscmp(argv[1], L"add") != 0 && std::wcscmp(argv[1], L"remove") != 0)) {
    std::fprintf(stderr, "usage: wftrustca add|remove CERTIFICATE-FILE\n");
    return 1;
  }
  const std::vector<unsigned char> der = wftrust::ReadCertificateFile(argv[2]);
  if (der.empty()) {
    std::fprintf(stderr, "wftrustca: no certificate in %ls\n", argv[2]);
    return 2;
  }
  const bool add = std::wcscmp(argv[1], L"add") == 0;
  const HRESULT hr = add ? wftrust::TrustRoot(der) : wftrust::DistrustRoot(der);
  if (hr == wftrust::kNotUnderWine) {
    std::fprintf(stderr, "wftrustca: runs only under Wine (a test prefix), never on a real user's store\n");
    return 4;
  }
  if (FAILED(hr)) {
    std::fprintf(stderr, "wftrustca: %s failed: 0x%08lX\n", add ? "add" : "remove", static_cast<unsigned long>(hr));
    return 3;
  }
  return 0;
}
