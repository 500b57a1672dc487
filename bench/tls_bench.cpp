// The cost of TLS through the secure-channel add-on (Windows build, under
// Wine): in one run, against one Dovecot,
//   handshake  connect + TLS handshake + greeting through the engine with
//              the add-on's table, against a plain engine connect
//   noop       NOOP round trips, TLS and plain, through the engine, and
//              over the bare SSPI loop below against a raw plain socket
//   literal    FETCH 1 RFC822 of a large message: the engine over the
//              add-on, the plain engine, and a bare SSPI loop (its own
//              handshake, then recv + DecryptMessage in place, counting
//              bytes): the system's own TLS cost, which the add-on should
//              add little to
//
//   tls_bench HOST PLAIN_PORT TLS_PORT USER PASSWORD MAILBOX
//
// Prints "<peer> <what> <count> <seconds>" lines (bench/tls.sh takes the
// medians). The test CA must be trusted in the prefix (bench/tls.sh does).
#include <winsock2.h>
#include <windows.h>
#define SECURITY_WIN32
#include <security.h>
#include <schannel.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "imap/envelope_record.h"
#include "imap/imap_client.h"
#include "imap_bench_support.h"
#include "secure/channel_table.h"
#include "secure/tls_channel.h"

namespace {

using wfbench::Clock;
using wfbench::SecondsSince;

constexpr int kNoops = 200;

struct Args {
  const char* host;
  int plain_port;
  int tls_port;
  const char* user;
  const char* password;
  const char* mailbox;
};

// An engine client, over the add-on's table when channel is given.
class Client {
 public:
  explicit Client(wfsecure::TlsChannel* channel) {
    ImapClientConfig config{};
    client_ = ImapCreateClient(&config);
    ImapSetTimeout(client_, 60);
    if (channel != nullptr) {
      table_ = wfsecure::MakeChannelTable(channel);
      const intptr_t values[2] = {1, 0};
      ImapSetSecureChannel(client_, &table_, values);
    }
  }
  ~Client() { ImapDestroyClient(client_); }
  ImapHandle get() const { return client_; }

 private:
  SecureChannelTable table_{};
  ImapHandle client_ = nullptr;
};

bool Check(uint32_t result, const char* what) {
  if (result != 0) std::fprintf(stderr, "tls_bench: %s failed: %u\n", what, static_cast<unsigned>(result));
  return result == 0;
}

// handshake, noop and literal for one peer of the engine.
bool EnginePeer(const Args& a, bool tls) {
  const char* peer = tls ? "tls" : "plain";
  wfsecure::TlsChannel channel;
  Client client(tls ? &channel : nullptr);
  Clock::time_point start = Clock::now();
  if (!Check(ImapConnect(client.get(), a.host, tls ? a.tls_port : a.plain_port), "connect")) return false;
  std::printf("%s handshake 1 %.6f\n", peer, SecondsSince(start));
  if (!Check(ImapLogin(client.get(), a.user, a.password), "login")) return false;
  if (!Check(ImapExamine(client.get(), a.mailbox), "examine")) return false;
  start = Clock::now();
  for (int i = 0; i < kNoops; ++i) {
    if (!Check(ImapNoop(client.get()), "noop")) return false;
  }
  std::printf("%s noop %d %.6f\n", peer, kNoops, SecondsSince(start));
  EnvelopeRecord* record = nullptr;
  start = Clock::now();
  if (!Check(ImapFetch(client.get(), "1", "RFC822", &record, 0), "fetch")) return false;
  std::printf("%s literal %zu %.6f\n", peer, record->message.length(), SecondsSince(start));
  ImapLogout(client.get());
  return true;
}

// The bare SSPI peer: nothing of the add-on, the fewest calls that carry
// the same FETCH.
class BareSspi {
 public:
  ~BareSspi() {
    if (have_context_) DeleteSecurityContext(&context_);
    if (have_credentials_) FreeCredentialsHandle(&credentials_);
    if (socket_ != INVALID_SOCKET) closesocket(socket_);
  }

  bool Connect(const char* host, int port) {
    socket_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<u_short>(port));
    address.sin_addr.s_addr = inet_addr(host);
    if (connect(socket_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) return false;
    SCHANNEL_CRED cred{};
    cred.dwVersion = SCHANNEL_CRED_VERSION;
    cred.grbitEnabledProtocols = SP_PROT_TLS1_2_CLIENT;
    cred.dwFlags = SCH_CRED_MANUAL_CRED_VALIDATION | SCH_CRED_NO_DEFAULT_CREDS;
    if (AcquireCredentialsHandleW(nullptr, const_cast<wchar_t*>(UNISP_NAME_W), SECPKG_CRED_OUTBOUND, nullptr, &cred,
                                  nullptr, nullptr, &credentials_, nullptr) != SEC_E_OK) {
      return false;
    }
    have_credentials_ = true;
    raw_.resize(1 << 20);
    const DWORD flags = ISC_REQ_CONFIDENTIALITY | ISC_REQ_ALLOCATE_MEMORY | ISC_REQ_STREAM |
                        ISC_REQ_MANUAL_CRED_VALIDATION;
    for (bool first = true;; first = false) {
      SecBuffer in[2] = {{static_cast<unsigned long>(held_), SECBUFFER_TOKEN, raw_.data()},
                         {0, SECBUFFER_EMPTY, nullptr}};
      SecBufferDesc in_desc{SECBUFFER_VERSION, 2, in};
      SecBuffer out[1] = {{0, SECBUFFER_TOKEN, nullptr}};
      SecBufferDesc out_desc{SECBUFFER_VERSION, 1, out};
      DWORD got_flags = 0;
      SECURITY_STATUS status =
          InitializeSecurityContextW(&credentials_, first ? nullptr : &context_, nullptr, flags, 0, 0,
                                     first ? nullptr : &in_desc, 0, first ? &context_ : nullptr, &out_desc,
                                     &got_flags, nullptr);
      have_context_ = true;
      if (out[0].cbBuffer > 0) send(socket_, static_cast<char*>(out[0].pvBuffer), out[0].cbBuffer, 0);
      if (out[0].pvBuffer != nullptr) FreeContextBuffer(out[0].pvBuffer);
      if (status == SEC_E_INCOMPLETE_MESSAGE) {
        if (!ReceiveRaw()) return false;
        continue;
      }
      if (status != SEC_E_OK && status != SEC_I_CONTINUE_NEEDED) return false;
      const size_t extra = in[1].BufferType == SECBUFFER_EXTRA ? in[1].cbBuffer : 0;
      memmove(raw_.data(), raw_.data() + held_ - extra, extra);
      held_ = extra;
      if (status == SEC_E_OK) break;
      if (held_ == 0 && !ReceiveRaw()) return false;
    }
    return QueryContextAttributesW(&context_, SECPKG_ATTR_STREAM_SIZES, &sizes_) == SEC_E_OK;
  }

  bool Send(const std::string& text) {
    std::vector<char> record(sizes_.cbHeader + text.size() + sizes_.cbTrailer);
    memcpy(record.data() + sizes_.cbHeader, text.data(), text.size());
    SecBuffer b[4] = {{sizes_.cbHeader, SECBUFFER_STREAM_HEADER, record.data()},
                      {static_cast<unsigned long>(text.size()), SECBUFFER_DATA, record.data() + sizes_.cbHeader},
                      {sizes_.cbTrailer, SECBUFFER_STREAM_TRAILER, record.data() + sizes_.cbHeader + text.size()},
                      {0, SECBUFFER_EMPTY, nullptr}};
    SecBufferDesc desc{SECBUFFER_VERSION, 4, b};
    if (EncryptMessage(&context_, 0, &desc, 0) != SEC_E_OK) return false;
    const int total = static_cast<int>(b[0].cbBuffer + b[1].cbBuffer + b[2].cbBuffer);
    return send(socket_, record.data(), total, 0) == total;
  }

  // Decrypts until the decrypted bytes end with `end`; their count, or 0.
  size_t ReadUntil(const std::string& end) {
    size_t total = 0;
    std::string tail;
    for (;;) {
      while (held_ >= 5) {
        const unsigned char* h = reinterpret_cast<unsigned char*>(raw_.data());
        const size_t record = 5 + ((static_cast<size_t>(h[3]) << 8) | h[4]);
        if (held_ < record) break;
        SecBuffer b[4] = {{static_cast<unsigned long>(record), SECBUFFER_DATA, raw_.data()},
                          {0, SECBUFFER_EMPTY, nullptr}, {0, SECBUFFER_EMPTY, nullptr},
                          {0, SECBUFFER_EMPTY, nullptr}};
        SecBufferDesc desc{SECBUFFER_VERSION, 4, b};
        if (DecryptMessage(&context_, &desc, 0, nullptr) != SEC_E_OK) return 0;
        for (const SecBuffer& x : b) {
          if (x.BufferType != SECBUFFER_DATA) continue;
          total += x.cbBuffer;
          tail.append(static_cast<char*>(x.pvBuffer), x.cbBuffer);
        }
        memmove(raw_.data(), raw_.data() + record, held_ - record);
        held_ -= record;
        // The tagged line may follow a long untagged one (CAPABILITY).
        if (tail.find(end) != std::string::npos) return total;
        if (tail.size() > 4096) tail.erase(0, tail.size() - 4096);
      }
      if (!ReceiveRaw()) return 0;
    }
  }

 private:
  bool ReceiveRaw() {
    const int got = recv(socket_, raw_.data() + held_, static_cast<int>(raw_.size() - held_), 0);
    if (got <= 0) return false;
    held_ += static_cast<size_t>(got);
    return true;
  }

  SOCKET socket_ = INVALID_SOCKET;
  CredHandle credentials_{};
  CtxtHandle context_{};
  bool have_credentials_ = false;
  bool have_context_ = false;
  SecPkgContext_StreamSizes sizes_{};
  std::vector<char> raw_;
  size_t held_ = 0;
};

bool BarePeer(const Args& a) {
  BareSspi tls;
  if (!tls.Connect(a.host, a.tls_port) || tls.ReadUntil("\r\n") == 0) return false;
  const std::string login = std::string("a LOGIN \"") + a.user + "\" \"" + a.password + "\"\r\n";
  if (!tls.Send(login) || tls.ReadUntil("a OK") == 0) return false;
  if (!tls.Send(std::string("b EXAMINE \"") + a.mailbox + "\"\r\n") || tls.ReadUntil("b OK") == 0) return false;
  Clock::time_point start = Clock::now();
  for (int i = 0; i < kNoops; ++i) {
    if (!tls.Send("n NOOP\r\n") || tls.ReadUntil("n OK") == 0) return false;
  }
  std::printf("sspi noop %d %.6f\n", kNoops, SecondsSince(start));
  start = Clock::now();
  if (!tls.Send("c FETCH 1 RFC822\r\n")) return false;
  const size_t bytes = tls.ReadUntil("c OK");
  if (bytes == 0) return false;
  std::printf("sspi literal %zu %.6f\n", bytes, SecondsSince(start));
  tls.Send("d LOGOUT\r\n");
  return true;
}

// The raw plain peer of the NOOP: the same exchange as the bare SSPI loop
// without TLS, so that the two show what TLS itself costs a round trip.
bool RawPeer(const Args& a) {
  wfbench::RawSocket raw;
  if (!raw.Connect(a.host, a.plain_port)) return false;
  std::string got;
  char buffer[8192];
  auto read_until = [&](const char* end) {
    for (;;) {
      if (got.find(end) != std::string::npos) {
        got.clear();
        return true;
      }
      const int n = raw.Receive(buffer, sizeof(buffer));
      if (n <= 0) return false;
      got.append(buffer, static_cast<size_t>(n));
      if (got.size() > 4096) got.erase(0, got.size() - 4096);
    }
  };
  if (!read_until("\r\n")) return false;
  if (!raw.Send(std::string("a LOGIN \"") + a.user + "\" \"" + a.password + "\"\r\n") || !read_until("a OK")) {
    return false;
  }
  const Clock::time_point start = Clock::now();
  for (int i = 0; i < kNoops; ++i) {
    if (!raw.Send("n NOOP\r\n") || !read_until("n OK")) return false;
  }
  std::printf("raw noop %d %.6f\n", kNoops, SecondsSince(start));
  raw.Send("z LOGOUT\r\n");
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 7) {
    std::fprintf(stderr, "usage: tls_bench HOST PLAIN_PORT TLS_PORT USER PASSWORD MAILBOX\n");
    return 2;
  }
  const Args a{argv[1], std::atoi(argv[2]), std::atoi(argv[3]), argv[4], argv[5], argv[6]};
  WSADATA data;
  WSAStartup(MAKEWORD(2, 2), &data);
  const bool ok = EnginePeer(a, true) && EnginePeer(a, false) && BarePeer(a) && RawPeer(a);
  std::fflush(stdout);
  WSACleanup();
  return ok ? 0 : 1;
}
