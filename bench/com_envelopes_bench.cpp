// DownloadEnvelopes through COM under Wine, and the bare hop its
// notifications ride on. Prints lines for bench/com_envelopes.sh, which
// prepares the mailbox and runs the engine's and the raw peers beside it:
//
//   com_envelopes_bench HOST PORT USER PASSWORD MAILBOX com|com-sink
//     "<peer> envelopes <count> <seconds>" for one download of 1:*, then
//     "<peer> memory <first> <peak-first> <refill> <peak-refill>": private
//     bytes over the start after the first download, the peak by then,
//     the same after a second download into the same collection
//   com_envelopes_bench - - - - - send N
//     "send messages N <seconds>": N SendMessage calls from a second
//     thread to a window of this thread while it pumps, as the worker
//     sends each notification
#include <windows.h>
#include <psapi.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "automation/wfimap4.h"
#include "com/com_ptr.h"
#include "com/unique_handles.h"
#include "event_sink.h"

namespace {

using Clock = LARGE_INTEGER;

double Now() {
  LARGE_INTEGER now, frequency;
  QueryPerformanceCounter(&now);
  QueryPerformanceFrequency(&frequency);
  return static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
}

struct Memory {
  double private_bytes = 0;
  double peak = 0;
};

Memory MemoryNow() {
  PROCESS_MEMORY_COUNTERS_EX counters{};
  counters.cb = sizeof(counters);
  Memory m;
  if (GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                           sizeof(counters))) {
    // PagefileUsage is the committed private memory; Wine leaves
    // PrivateUsage at 0.
    m.private_bytes = static_cast<double>(counters.PagefileUsage);
    m.peak = static_cast<double>(counters.PeakPagefileUsage);
  }
  return m;
}

// What a client's handler does with each notification: counts it.
class CountingHandler final : public wfmail::EventHandler {
 public:
  void OnStatus(long, long, long) override { ++count; }
  void OnAlert(const std::wstring&) override {}
  long count = 0;
};

wfcom::unique_bstr Text(const char* text) {
  const int n = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
  std::wstring wide(static_cast<size_t>(n > 0 ? n - 1 : 0), L'\0');
  if (n > 1) MultiByteToWideChar(CP_ACP, 0, text, -1, &wide[0], n);
  return wfcom::unique_bstr(SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size())));
}

long CountOf(IWFIMAP4* object) {
  VARIANT v;
  VariantInit(&v);
  long count = -1;
  wfcom::com_ptr<IWFIMAP4Envelopes> envelopes;
  if (SUCCEEDED(object->get_Envelopes(&v)) && V_VT(&v) == VT_DISPATCH) {
    V_DISPATCH(&v)->QueryInterface(IID_IWFIMAP4Envelopes, envelopes.put_void());
    if (envelopes) envelopes->get_Count(&count);
  }
  VariantClear(&v);
  return count;
}

bool RunCom(char** argv, bool with_sink) {
  const char* peer = with_sink ? "com-sink" : "com";
  const Memory start = MemoryNow();
  CLSID clsid;
  wfcom::com_ptr<IWFIMAP4> object;
  if (FAILED(CLSIDFromProgID(L"Wrenfold.IMAP4", &clsid)) ||
      FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IWFIMAP4, object.put_void()))) {
    std::fprintf(stderr, "%s: the component cannot be created (is it registered?)\n", peer);
    return false;
  }
  CountingHandler handler;
  wfmail::EventSink sink(handler);
  wfmail::EventConnection events;
  if (with_sink && FAILED(events.Connect(object.get(), &sink))) return false;
  long result = -1;
  object->put_MailPort(std::atoi(argv[2]));
  object->put_TimeOut(120);
  wfcom::unique_bstr host = Text(argv[1]), user = Text(argv[3]), password = Text(argv[4]), box = Text(argv[5]);
  if (FAILED(object->Connect(host.get(), &result)) || result != 0) return false;
  if (FAILED(object->Login(user.get(), password.get(), &result)) || result != 0) return false;
  if (FAILED(object->ExamineMailbox(box.get(), &result)) || result != 0) return false;

  const double begun = Now();
  if (FAILED(object->DownloadEnvelopes(1, -1, 0, &result)) || result != 0) return false;
  const double seconds = Now() - begun;
  const long count = CountOf(object.get());
  const Memory first = MemoryNow();
  if (FAILED(object->DownloadEnvelopes(1, -1, 0, &result)) || result != 0) return false;
  const Memory refill = MemoryNow();
  std::printf("%s envelopes %ld %.6f\n", peer, count, seconds);
  std::printf("%s memory %.0f %.0f %.0f %.0f\n", peer, first.private_bytes - start.private_bytes,
              first.peak - start.peak, refill.private_bytes - start.private_bytes, refill.peak - start.peak);
  if (with_sink && handler.count <= count) {
    std::fprintf(stderr, "%s: %ld notifications for %ld envelopes\n", peer, handler.count, count);
  }
  object->Logout(&result);
  events.Disconnect();
  return true;
}

LRESULT CALLBACK CountMessages(HWND window, UINT message, WPARAM w, LPARAM l) {
  if (message == WM_APP) {
    ++*reinterpret_cast<long*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    return 0;
  }
  return DefWindowProcW(window, message, w, l);
}

struct Sender {
  HWND window;
  long count;
};

DWORD WINAPI SendAll(void* argument) {
  const Sender& sender = *static_cast<Sender*>(argument);
  for (long i = 0; i < sender.count; ++i) SendMessageW(sender.window, WM_APP, 0, 0);
  return 0;
}

bool RunSend(long count) {
  WNDCLASSW window_class{};
  window_class.lpfnWndProc = &CountMessages;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.lpszClassName = L"WfBenchSendTarget";
  if (!RegisterClassW(&window_class)) return false;
  HWND window = CreateWindowExW(0, window_class.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                window_class.hInstance, nullptr);
  if (window == nullptr) return false;
  long received = 0;
  SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&received));
  Sender sender{window, count};
  const double begun = Now();
  HANDLE thread = CreateThread(nullptr, 0, &SendAll, &sender, 0, nullptr);
  if (thread == nullptr) return false;
  // The pumping wait of a request: sent messages are delivered inside it.
  while (MsgWaitForMultipleObjects(1, &thread, FALSE, INFINITE, QS_ALLINPUT) != WAIT_OBJECT_0) {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
  }
  const double seconds = Now() - begun;
  CloseHandle(thread);
  DestroyWindow(window);
  std::printf("send messages %ld %.6f\n", received, seconds);
  return received == count;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 7) {
    std::fprintf(stderr, "usage: %s HOST PORT USER PASSWORD MAILBOX com|com-sink|send [N]\n", argv[0]);
    return 2;
  }
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  const std::string peer = argv[6];
  bool ok = false;
  if (peer == "com" || peer == "com-sink") {
    ok = RunCom(argv, peer == "com-sink");
  } else if (peer == "send" && argc >= 8) {
    ok = RunSend(std::atol(argv[7]));
  }
  CoUninitialize();
  return ok ? 0 : 1;
}
