/*
 * Turns the TLS fixture's environment variables into one TlsEnv. The first FindTlsEnv() call reads
 * them, and every later call returns that same pointer, or the same null.
 */
#include "tls_env.h"

#include <cstdlib>

namespace wftest {
namespace {

std::string Var(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

bool Read(const char* prefix, TlsListener& out) {
  out.host = Var((std::string(prefix) + "HOST").c_str());
  // atoi gives 0 for missing or non-numeric text, so the port check below rejects both.
  out.port = std::atoi(Var((std::string(prefix) + "PORT").c_str()).c_str());
  return !out.host.empty() && out.port > 0;
}

}  // namespace

bool g_test_ca_trusted = false;

const TlsEnv* FindTlsEnv() {
  static const TlsEnv* found = [] () -> const TlsEnv* {
    static TlsEnv env;
    bool ok = Read("WF_IMAP_TLS_", env.good) && Read("WF_IMAP_TLS_EXPIRED_", env.expired) &&
              Read("WF_IMAP_TLS_WRONGNAME_", env.wrong_name) && Read("WF_IMAP_TLS_SELFSIGNED_", env.self_signed) &&
              Read("WF_IMAP_TLS_LEAFONLY_", env.leaf_only);
    const std::string der = Var("WF_IMAP_TLS_CA_DER");
    // Wine maps Z: to the Unix root: /tmp/ca.der becomes Z:/tmp/ca.der.
    env.ca_der_path = der.empty() ? der : "Z:" + der;
    env.self_signed_sha1 = Var("WF_IMAP_TLS_SELFSIGNED_SHA1");
    return ok && !der.empty() ? &env : nullptr;
  }();
  return found;
}

}  // namespace wftest
