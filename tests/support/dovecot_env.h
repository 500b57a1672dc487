// The private Dovecot that tools/with-dovecot.sh starts for a test run.
//
// The fixture script passes everything through the environment, so native
// tests and Windows tests under Wine read the same variables:
//   WF_IMAP_HOST      127.0.0.1
//   WF_IMAP_PORT      the free port it listens on
//   WF_IMAP_USER      a seeded test user ...
//   WF_IMAP_PASSWORD  ... and its password
//   WF_IMAP_USER2, WF_IMAP_PASSWORD2   a second, independent user
// Tests that need the server call RequireDovecot(), which skips the test
// when no fixture runs, or fails it when WF_REQUIRE_DOVECOT=1 (the README's
// test command sets it, so CI never passes by skipping).
#pragma once

#include <string>

namespace wftest {

struct DovecotEnv {
  std::string host;
  int port = 0;
  std::string user;
  std::string password;
  std::string user2;
  std::string password2;
};

// Null when the fixture's variables are not set.
const DovecotEnv* FindDovecot();

}  // namespace wftest

// Use at the top of a test body: gives `env` (a const DovecotEnv&) or
// skips / fails the test.
#define WF_REQUIRE_DOVECOT(env)                                              \
  const ::wftest::DovecotEnv* env##_ptr = ::wftest::FindDovecot();           \
  if (!env##_ptr) {                                                          \
    if (::wftest::DovecotRequired()) FAIL() << "no Dovecot fixture running"; \
    GTEST_SKIP() << "no Dovecot fixture running";                            \
  }                                                                          \
  const ::wftest::DovecotEnv& env = *env##_ptr

namespace wftest {
bool DovecotRequired();  // WF_REQUIRE_DOVECOT=1
}
