// wfmail: a console client of the Wrenfold IMAP4 component.
//
// It creates the component's main object by ProgID, connects its own
// event sink, connects and logs in, then runs one command (commands.h);
// `watch` prints what the server reports while NOOPs run. See
// README "wfmail".
//
// The pieces, each in its own file: event_sink (the IDispatch the
// component calls), session (the object and its members), message_pump
// (waiting while events arrive), console_output (what is printed),
// options and commands.
#include <windows.h>

#include "com_apartment.h"
#include "commands.h"
#include "com/unique_handles.h"
#include "console_output.h"
#include "options.h"
#include "session.h"

namespace {

// An event that Ctrl+C (or closing the console) signals. The handler runs
// on a thread of its own, so it only sets the event; the command sees it
// in its wait and ends the session in order.
class StopOnCtrlC {
 public:
  StopOnCtrlC() : event_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
    stop_event_ = event_.get();
    SetConsoleCtrlHandler(&OnControl, TRUE);
  }
  StopOnCtrlC(const StopOnCtrlC&) = delete;
  StopOnCtrlC& operator=(const StopOnCtrlC&) = delete;
  ~StopOnCtrlC() {
    SetConsoleCtrlHandler(&OnControl, FALSE);
    stop_event_ = nullptr;
  }
  HANDLE get() const { return event_.get(); }

 private:
  static BOOL WINAPI OnControl(DWORD) {
    if (stop_event_) SetEvent(stop_event_);
    return TRUE;
  }
  static HANDLE stop_event_;
  wfcom::unique_handle event_;
};
HANDLE StopOnCtrlC::stop_event_ = nullptr;

int RunSession(const wfmail::Options& options, wfmail::Console& console, HANDLE stop) {
  using wfmail::Report;
  wfmail::EventPrinter printer(console);
  wfmail::Session session(printer);
  const HRESULT opened = session.Open();
  if (FAILED(opened)) {
    console.Print("cannot create Wrenfold.IMAP4 (HRESULT 0x%08lX): is wfimap4.dll registered?",
                  static_cast<unsigned long>(opened));
    return wfmail::kExitNoComponent;
  }
  if (!options.log_file.empty()) {
    const wfcom::unique_bstr path(SysAllocString(options.log_file.c_str()));
    session.object()->put_LogFile(path.get());
  }

  if (options.tls) {
    const HRESULT secured = session.UseSecureChannel();
    if (FAILED(secured)) {
      console.Print("cannot set Wrenfold.SecureChannel as SSL (HRESULT 0x%08lX): is wfsecure.dll registered?",
                    static_cast<unsigned long>(secured));
      return wfmail::kExitNoComponent;
    }
  }
  const std::string server = wfmail::ToConsole(options.host) + ":" + std::to_string(options.port);
  if (!Report(console, session, "Connect " + server, session.Connect(options.host, options.port))) {
    if (options.tls) {
      console.Print("SSL error %s: %s", wfmail::ToConsole(session.SSLErrorText(L"Number")).c_str(),
                    wfmail::ToConsole(session.SSLErrorText(L"Description")).c_str());
    }
    return wfmail::kExitNoSession;
  }
  if (options.tls) {
    console.Print("TLS: %s, %s; server certificate: %s", wfmail::ToConsole(session.SecureText(L"Protocol")).c_str(),
                  wfmail::ToConsole(session.SecureText(L"Cipher")).c_str(),
                  wfmail::ToConsole(session.SecureText(L"CertificateSubject")).c_str());
  }
  int exit_code = wfmail::kExitNoSession;
  if (Report(console, session, "Login " + wfmail::ToConsole(options.user), session.Login(options.user, options.password))) {
    wfmail::CommandContext context{session, options, console, stop, printer};
    exit_code = options.command->run(context);
    Report(console, session, "Logout", session.Logout());
  }
  session.Disconnect();
  return exit_code;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  wfmail::Options options;
  if (!wfmail::ParseOptions(argc, argv, options)) {
    wfmail::PrintUsage();
    return wfmail::kExitUsage;
  }
  const wfmail::ComApartment com;
  if (FAILED(com.result())) return wfmail::kExitNoComponent;
  const StopOnCtrlC stop;
  wfmail::Console console;
  return RunSession(options, console, stop.get());
}
