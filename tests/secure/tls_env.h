// The TLS listeners of the Dovecot fixture (tools/dovecot-fixture.sh),
// from the environment, and whether this run trusts the test CA.
#pragma once

#include <string>

namespace wftest {

struct TlsListener {
  std::string host;
  int port = 0;
};

struct TlsEnv {
  TlsListener good, expired, wrong_name, self_signed, leaf_only;
  std::string ca_der_path;      // Windows path of the CA (DER)
  std::string self_signed_sha1;  // 40 hex digits
};

// Null when the fixture's TLS variables are not set.
const TlsEnv* FindTlsEnv();

// Set by the test program's main: the test CA is trusted in this prefix
// for the run (without --untrusted).
extern bool g_test_ca_trusted;

}  // namespace wftest

#define WF_REQUIRE_TLS_DOVECOT(env)                                              \
  const ::wftest::TlsEnv* env##_ptr = ::wftest::FindTlsEnv();                    \
  if (!env##_ptr) {                                                              \
    if (::wftest::DovecotRequired()) FAIL() << "no TLS Dovecot fixture running"; \
    GTEST_SKIP() << "no TLS Dovecot fixture running";                            \
  }                                                                              \
  const ::wftest::TlsEnv& env = *env##_ptr
