// One TLS client connection over a TCP socket, through the system's
// security package (Schannel through SSPI): what the secure-channel table's
// entries do (channel_table.h turns them into the table).
//
// Contract (the engine's, imap/imap_socket.h):
// - Connect: 0, a Winsock code when the TCP connection fails or the
//   handshake gets no answer in time (10060; LastError 0 for both),
//   or kChannelFailed when the handshake or the certificate check fails,
//   with the reason in LastError: the certificate-trust code (CERT_E_...,
//   TRUST_E_...) or the SSPI status. Nothing is sent to the server before
//   both succeeded. The whole handshake is bounded by the time-out.
// - Receive / ReceiveLine: a positive count, NUL-terminated behind the
//   bytes (the buffer holds length + 1); 0 when the server ended the
//   connection (close_notify, or a close between records); -1 with the
//   Winsock code in WSAGetLastError otherwise (10035 would-block on a
//   non-blocking socket when no whole record has arrived, 10060 after the
//   receive time-out, which is the connect time-out).
// - Send: length, or -1.
// - WaitReadable / PollReadable: 1 when a receive will not wait for the
//   network (decrypted bytes or a whole record are held, or the connection
//   ended), else the socket's readiness; 0 time-out, -1 failure. The poll
//   right after a receive that handed out all the connection held (its
//   last system receive had room to spare, or the server had ended the
//   connection) answers 0 without asking the system, as the engine's
//   plain reader does after a draining receive; so the end of a
//   connection shows only after its last bytes.
//
// Records are bounded by what TLS allows (kMaxRecord): a header that
// announces more fails the read at once. Calls may come from several
// threads (never two reads at once); SocketHandle and IsConnected never
// wait for a running call.
#pragma once

#include <winsock2.h>
#include <windows.h>
#define SECURITY_WIN32
#include <security.h>
#include <schannel.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/sync.h"

namespace wfsecure {

// What a caller can read about the last connection.
struct ConnectionFacts {
  std::wstring protocol;  // "TLS 1.2"
  std::wstring cipher;    // "AES 256"
  std::wstring subject;   // of the server certificate
  std::wstring issuer;
  FILETIME expiry{};      // its NotAfter; zero before a connection
};

class TlsChannel {
 public:
  // Entry 13's result for a failed handshake or certificate check (the
  // engine's "secure channel failed").
  static constexpr int kChannelFailed = 20;
  // The largest TLS record: a 5-byte header and 2^14 + 2048 bytes.
  static constexpr size_t kMaxRecordBody = 16384 + 2048;
  static constexpr size_t kRecordHeader = 5;

  TlsChannel();
  ~TlsChannel();
  TlsChannel(const TlsChannel&) = delete;
  TlsChannel& operator=(const TlsChannel&) = delete;

  // Settings, for the next Connect. An empty server name checks the host
  // given to Connect. The thumbprint: 20 bytes (SHA-1) or empty.
  void SetServerName(const std::wstring& name);
  std::wstring ServerName();
  void SetPinnedThumbprint(const std::vector<unsigned char>& sha1);
  std::vector<unsigned char> PinnedThumbprint();
  ConnectionFacts Facts();

  int Connect(const char* host, int timeout_ms, int port);
  int Send(const char* buffer, int length);
  int Receive(char* buffer, int length);
  int ReceiveLine(char* buffer, int length);
  int WaitReadable(int seconds);
  int PollReadable();
  bool IsConnected() const { return connected_.load(); }
  void SetNonBlocking(bool on);
  intptr_t SocketHandle() const { return handle_.load(); }
  // Sends close_notify (when the handshake had completed) and closes.
  void Close();
  int LastError();

 private:
  int ConnectLocked(const char* host, int timeout_ms, int port);
  int OpenSocket(const char* host, int timeout_ms, int port);
  // SEC_E_OK or the failing status; the server's first bytes after the
  // handshake stay in raw_.
  SECURITY_STATUS Handshake(const std::wstring& sni, DWORD deadline);
  // Reads more raw bytes within the deadline for the handshake: > 0 the
  // count, 0 the server closed, -1 failure or time-out.
  int ReceiveRawUntil(DWORD deadline);
  bool SendAll(const char* data, size_t length);
  SECURITY_STATUS QueryFacts();
  // Decrypts every whole record held in raw_ into plain_. 0, or -1 with
  // last_error_ and the Winsock code set.
  int DecryptHeld();
  // Whether raw_ holds a whole record (its header already checked).
  bool HoldsWholeRecord() const;
  // The record header at the front of raw_ announces too much: -1 and the
  // connection fails.
  bool HeaderTooLong() const;
  // One read step for Receive/ReceiveLine: 1 plain_ has bytes, 0 the end,
  // -1 failure.
  int FillPlain();
  int TakePlain(char* buffer, int length, bool to_line_end);
  // Receive (one take of what is decrypted) and ReceiveLine (takes until
  // a line end, the buffer is full or the stream pauses with bytes in hand).
  int ReceiveInto(char* buffer, int length, bool whole_line);
  int Fail(SECURITY_STATUS status, int winsock_error);
  // A broken record: fails now when nothing decrypted is held, else
  // after that has been handed out.
  int FailAfterHeld(SECURITY_STATUS status);
  void SendCloseNotify();
  void CloseLocked();
  bool Readable() const;
  // After a receive: whether it handed out all the connection held (the
  // last system receive had room to spare, or the server ended it).
  void NoteHandedOut();

  platform::Lock lock_;
  // Settings.
  std::wstring server_name_;
  std::vector<unsigned char> pinned_;
  // The connection.
  SOCKET socket_ = INVALID_SOCKET;
  std::atomic<intptr_t> handle_{0};
  std::atomic<bool> connected_{false};
  bool non_blocking_ = false;
  CredHandle credentials_{};
  bool have_credentials_ = false;
  CtxtHandle context_{};
  bool have_context_ = false;
  bool established_ = false;
  bool peer_closed_ = false;
  bool handed_out_last_ = false;  // the next poll answers 0 once
  bool last_receive_short_ = false;  // the last recv left room unused
  SECURITY_STATUS pending_failure_ = 0;  // a broken record behind plain_
  SecPkgContext_StreamSizes sizes_{};
  std::vector<char> raw_;  // received, not yet decrypted
  size_t raw_length_ = 0;
  std::vector<char> plain_;  // decrypted, not yet handed out
  size_t plain_start_ = 0;
  std::vector<char> send_buffer_;
  int last_error_ = 0;
  ConnectionFacts facts_;
};

}  // namespace wfsecure
