#include "support/dovecot_env.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

namespace wftest {
namespace {

// The value of an environment variable, or nothing when it is unset or
// empty. Under Wine, a Windows test's environment is the Unix one it was
// started with, so the same variables reach both builds.
std::optional<std::string> Env(const char* name) {
#if defined(_MSC_VER)
  char* value = nullptr;
  size_t size = 0;
  if (_dupenv_s(&value, &size, name) != 0 || value == nullptr) return std::nullopt;
  std::string result(value);
  std::free(value);
#else
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  std::string result(value);
#endif
  if (result.empty()) return std::nullopt;
  return result;
}

// A TCP port, strictly: digits only, 1..65535.
std::optional<int> ParsePort(const std::string& text) {
  if (text.empty() || text.size() > 5) return std::nullopt;
  int port = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    port = port * 10 + (c - '0');
  }
  if (port < 1 || port > 65535) return std::nullopt;
  return port;
}

// Null when no fixture runs. A fixture that is half there (some variables
// set, or a port that is not one) is reported once on stderr: such a test
// run would otherwise just skip, or fail with a reason that hides the cause.
const DovecotEnv* ReadDovecotEnv() {
  static DovecotEnv env;
  const char* const names[] = {"WF_IMAP_HOST",     "WF_IMAP_PORT",  "WF_IMAP_USER",
                               "WF_IMAP_PASSWORD", "WF_IMAP_USER2", "WF_IMAP_PASSWORD2"};
  std::optional<std::string> values[6];
  int present = 0;
  for (int i = 0; i < 6; ++i) {
    values[i] = Env(names[i]);
    if (values[i]) ++present;
  }
  if (present == 0) return nullptr;
  if (present < 6) {
    for (int i = 0; i < 6; ++i) {
      if (!values[i]) std::fprintf(stderr, "dovecot_env: %s is not set; ignoring the fixture\n", names[i]);
    }
    return nullptr;
  }
  std::optional<int> port = ParsePort(*values[1]);
  if (!port) {
    std::fprintf(stderr, "dovecot_env: WF_IMAP_PORT='%s' is not a port; ignoring the fixture\n",
                 values[1]->c_str());
    return nullptr;
  }
  env.host = *values[0];
  env.port = *port;
  env.user = *values[2];
  env.password = *values[3];
  env.user2 = *values[4];
  env.password2 = *values[5];
  return &env;
}

}  // namespace

const DovecotEnv* FindDovecot() {
  // Read once: the environment does not change during a run, and tests may
  // call this from several threads.
  static const DovecotEnv* const env = ReadDovecotEnv();
  return env;
}

bool DovecotRequired() {
  static const bool required = [] {
    std::optional<std::string> value = Env("WF_REQUIRE_DOVECOT");
    return value && *value == "1";
  }();
  return required;
}

}  // namespace wftest
