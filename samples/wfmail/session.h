// One main object of the component, with the program's event sink
// connected to it.
//
// Every operation of the component answers twice: the HRESULT says whether
// the call itself worked (a bad argument, a member this build does not
// offer), and the result code in rVal says how the operation went (0 done;
// 3 the server said NO; 6 the object is busy; ...). Outcome keeps both.
#pragma once

#include <windows.h>

#include <string>

#include "automation/wfimap4.h"
#include "com/com_ptr.h"
#include "event_sink.h"

namespace wfmail {

struct Outcome {
  HRESULT hr = S_OK;
  long code = 0;
  bool ok() const { return SUCCEEDED(hr) && code == 0; }
};

class Session {
 public:
  explicit Session(EventHandler& handler) : sink_(handler) {}
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  // The sink's connection is undone before the object is released.
  ~Session() { events_.Disconnect(); }

  // Creates the object by its ProgID and connects the sink to its events.
  HRESULT Open();
  // Creates the secure-channel add-on by its ProgID and sets it as the
  // object's SSL, so that the next Connect speaks TLS.
  HRESULT UseSecureChannel();

  Outcome Connect(const std::wstring& host, long port);
  Outcome Login(const std::wstring& user, const std::wstring& password);
  Outcome SelectMailbox(const std::wstring& mailbox);
  Outcome Noop();
  Outcome Logout();
  Outcome Disconnect();

  // The component's text for the last failure (the server's answer, a
  // socket error), or an empty text.
  std::wstring LastError() const;
  long MessageCount() const;
  // A text property of the secure-channel add-on ("Protocol", "Cipher",
  // "CertificateSubject"), or of its SSL error object ("Number",
  // "Description"), read by name; empty without the add-on.
  std::wstring SecureText(const wchar_t* name) const;
  std::wstring SSLErrorText(const wchar_t* name) const;

  // For commands that need a member this class does not wrap.
  IWFIMAP4* object() const { return object_.get(); }

 private:
  EventSink sink_;
  wfcom::com_ptr<IWFIMAP4> object_;
  wfcom::com_ptr<IDispatch> secure_;  // the add-on, late bound
  EventConnection events_;
};

}  // namespace wfmail
