// The secure-channel tests: the channel and its table under the engine,
// and the add-on through COM. The test CA of the Dovecot fixture is
// trusted in this prefix's current-user Root store for the run and taken
// out again at the end; with --untrusted it is left out, to see the good
// certificate refused.
#include <windows.h>
#include <objbase.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tls_env.h"
#include "trust_store.h"

namespace {

std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  bool untrusted = false;
  for (int i = 1; i < argc; ++i) untrusted = untrusted || std::strcmp(argv[i], "--untrusted") == 0;
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 2;
  std::vector<unsigned char> ca;
  if (const wftest::TlsEnv* env = wftest::FindTlsEnv()) {
    ca = wftrust::ReadCertificateFile(Wide(env->ca_der_path));
    if (ca.empty()) {
      std::fprintf(stderr, "cannot read the test CA %s\n", env->ca_der_path.c_str());
      return 2;
    }
    // Taken out first: an earlier run that died may have left it in.
    wftrust::DistrustRoot(ca);
    if (!untrusted) {
      const HRESULT hr = wftrust::TrustRoot(ca);
      if (FAILED(hr)) {
        std::fprintf(stderr, "cannot trust the test CA: 0x%08lX\n", static_cast<unsigned long>(hr));
        return 2;
      }
      wftest::g_test_ca_trusted = true;
    }
  }
  int result = RUN_ALL_TESTS();
  if (!ca.empty()) wftrust::DistrustRoot(ca);
  CoUninitialize();
  return result;
}
