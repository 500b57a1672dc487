// A main object logged in to the Dovecot fixture as its first user (or
// the user given), with a mailbox examined (read-only, so a test leaves
// the seed mail as it found it); null, with the failure reported, when a
// step fails.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "com_test_support.h"
#include "support/dovecot_env.h"

namespace comtest {

inline Ptr<IWFIMAP4> DovecotSession(Ptr<IWFIMAP4> object, const wftest::DovecotEnv& env, const wchar_t* mailbox,
                                    const std::string& login_user, const std::string& login_password) {
  if (!object) {
    ADD_FAILURE() << "no main object";
    return object;
  }
  Bstr host(Widen(env.host)), user(Widen(login_user)), password(Widen(login_password)), box(mailbox);
  long connected = -1, logged_in = -1, examined = -1;
  if (object->put_MailPort(env.port) != S_OK || object->Connect(host.get(), &connected) != S_OK ||
      connected != 0 || object->Login(user.get(), password.get(), &logged_in) != S_OK || logged_in != 0 ||
      object->ExamineMailbox(box.get(), &examined) != S_OK || examined != 0) {
    ADD_FAILURE() << "session: connect " << connected << ", login " << logged_in << ", examine " << examined;
    object.reset();
  }
  return object;
}

inline Ptr<IWFIMAP4> DovecotSession(const wftest::DovecotEnv& env, const wchar_t* mailbox) {
  return DovecotSession(CreateMain(), env, mailbox, env.user, env.password);
}

}  // namespace comtest
