// TLS through the component: the same COM calls a client makes, on one
// object with the secure-channel add-on set as its SSL and on one without,
// against the same Dovecot:
//
//   com-tls    Connect (TCP, the TLS handshake, the certificate check and
//              the greeting) and NOOP round trips over TLS
//   com-plain  the same over plain TCP
//
// The peers take turns (one Connect each, then blocks of NOOPs), so a
// noisy moment of the machine falls on both alike. Prints
// "<peer> handshake|noop <count> <seconds>"; a peer that cannot run prints
// "<peer> unavailable <reason>" and makes the exit code 1.
//
//   com_tls_bench HOST PLAIN_PORT TLS_HOST TLS_PORT USER PASSWORD
//
// A CMake target of -DWF_BENCH=ON in the Windows build; bench/tls.sh builds
// it, registers wfimap4.dll and wfsecure.dll and trusts the fixture's test
// CA in the tree's prefix, and runs it.
#include <windows.h>
#include <objbase.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "automation/wfimap4.h"
#include "com/com_ptr.h"
#include "com/unique_handles.h"
#include "com_apartment.h"

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

constexpr int kConnects = 20;
constexpr int kNoops = 1000;
constexpr int kBlock = 100;

wfcom::unique_bstr Text(const std::string& text) {
  return wfcom::unique_bstr(SysAllocStringLen(std::wstring(text.begin(), text.end()).c_str(),
                                              static_cast<UINT>(text.size())));
}

// One main object of the component, over TLS or plain.
struct Peer {
  const char* name;
  std::string host;
  long port;
  wfcom::com_ptr<IWFIMAP4> object;
  wfcom::com_ptr<IDispatch> secure;
  std::string failure;
  double connect_seconds = 0;
  double noop_seconds = 0;

  void Fail(const char* what, HRESULT hr, long code) {
    if (!failure.empty()) return;
    char text[96];
    std::snprintf(text, sizeof(text), "%s: HRESULT 0x%08lX, result %ld", what, static_cast<unsigned long>(hr), code);
    failure = text;
  }

  bool Create(bool tls) {
    CLSID clsid;
    HRESULT hr = CLSIDFromProgID(L"Wrenfold.IMAP4", &clsid);
    if (SUCCEEDED(hr)) hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IWFIMAP4, object.put_void());
    if (FAILED(hr)) return Fail("create Wrenfold.IMAP4", hr, 0), false;
    if (tls) {
      hr = CLSIDFromProgID(L"Wrenfold.SecureChannel", &clsid);
      if (SUCCEEDED(hr)) hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, secure.put_void());
      VARIANT channel;
      VariantInit(&channel);
      channel.vt = VT_DISPATCH;
      channel.pdispVal = secure.get();
      if (SUCCEEDED(hr)) hr = object->putref_SSL(channel);
      if (FAILED(hr)) return Fail("set Wrenfold.SecureChannel as SSL", hr, 0), false;
    }
    hr = object->put_MailPort(port);
    if (FAILED(hr)) return Fail("MailPort", hr, 0), false;
    return true;
  }

  bool Connect() {
    const wfcom::unique_bstr server = Text(host);
    long code = -1;
    const Clock::time_point start = Clock::now();
    const HRESULT hr = object->Connect(server.get(), &code);
    connect_seconds += SecondsSince(start);
    if (FAILED(hr) || code != 0) return Fail("Connect", hr, code), false;
    return true;
  }

  void Disconnect() {
    long code = 0;
    object->Disconnect(&code);
  }

  bool Login(const std::string& user, const std::string& password) {
    const wfcom::unique_bstr u = Text(user);
    const wfcom::unique_bstr p = Text(password);
    long code = -1;
    const HRESULT hr = object->Login(u.get(), p.get(), &code);
    if (FAILED(hr) || code != 0) return Fail("Login", hr, code), false;
    return true;
  }

  bool Noops(int count) {
    long code = 0;
    HRESULT hr = S_OK;
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < count; ++i) {
      code = -1;
      hr = object->Noop(&code);
      if (FAILED(hr) || code != 0) break;
    }
    noop_seconds += SecondsSince(start);
    if (FAILED(hr) || code != 0) return Fail("Noop", hr, code), false;
    return true;
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 7) {
    std::fprintf(stderr, "usage: com_tls_bench HOST PLAIN_PORT TLS_HOST TLS_PORT USER PASSWORD\n");
    return 2;
  }
  const wfmail::ComApartment com;
  if (FAILED(com.result())) return 1;
  Peer peers[2] = {{"com-tls", argv[3], std::atol(argv[4])}, {"com-plain", argv[1], std::atol(argv[2])}};
  peers[0].Create(true);
  peers[1].Create(false);

  // A warm-up connection each (the DLLs loaded, the first handshake's
  // one-time costs), then the timed ones in turn.
  for (Peer& peer : peers) {
    if (peer.failure.empty() && peer.Connect()) peer.Disconnect();
    peer.connect_seconds = 0;
  }
  for (int i = 0; i < kConnects; ++i) {
    for (Peer& peer : peers) {
      if (peer.failure.empty() && peer.Connect()) peer.Disconnect();
    }
  }

  for (Peer& peer : peers) {
    if (peer.failure.empty() && peer.Connect() && peer.Login(argv[5], argv[6])) peer.Noops(kBlock);
    peer.noop_seconds = 0;
  }
  for (int done = 0; done < kNoops; done += kBlock) {
    for (Peer& peer : peers) {
      if (peer.failure.empty()) peer.Noops(kBlock);
    }
  }

  int exit_code = 0;
  for (Peer& peer : peers) {
    if (!peer.failure.empty()) {
      std::printf("%s unavailable %s\n", peer.name, peer.failure.c_str());
      exit_code = 1;
      continue;
    }
    std::printf("%s handshake %d %.6f\n", peer.name, kConnects, peer.connect_seconds);
    std::printf("%s noop %d %.6f\n", peer.name, kNoops, peer.noop_seconds);
    long code = 0;
    peer.object->Logout(&code);
    peer.Disconnect();
  }
  return exit_code;
}
