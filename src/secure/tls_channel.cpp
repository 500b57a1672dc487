// TlsChannel.
//
// Where the system's TLS under Wine needs care (each checked there):
// - DecryptMessage is given whole records only: with fewer than 5 bytes in
//   hand Wine reads the record length past the valid data, and its
//   missing count is not to be trusted. The record length is read from
//   the header here, which also bounds it.
// - The server's close_notify comes back as SEC_E_OK with no data (not
//   SEC_I_CONTEXT_EXPIRED as on Windows): an alert record that decrypts to
//   nothing is taken as the end.
// - The first application bytes (the IMAP greeting) often arrive in the
//   last handshake token's SECBUFFER_EXTRA: they stay in the raw buffer.
// - A target name is sent as SNI even when it is an IP address: for an
//   address none is given.
#include "secure/tls_channel.h"

#include <ws2tcpip.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "secure/certificate_check.h"

namespace wfsecure {
namespace {

constexpr unsigned char kAlertRecord = 0x15;
// Handshake's status when the server did not answer in time (Connect turns
// it into the socket time-out, 10060).
constexpr SECURITY_STATUS kHandshakeTimedOut = HRESULT_FROM_WIN32(WSAETIMEDOUT);
// Raw bytes are read in pieces this large: several records per receive.
constexpr size_t kRawCapacity = 64 * 1024 + TlsChannel::kRecordHeader + TlsChannel::kMaxRecordBody;

// ISC_REQ_ALLOCATE_MEMORY makes the system allocate the output tokens, which is why they are freed
// through ContextBuffer. Manual validation leaves the certificate to ConnectLocked.
constexpr DWORD kContextRequest = ISC_REQ_SEQUENCE_DETECT | ISC_REQ_REPLAY_DETECT | ISC_REQ_CONFIDENTIALITY |
                                  ISC_REQ_EXTENDED_ERROR | ISC_REQ_ALLOCATE_MEMORY | ISC_REQ_STREAM |
                                  ISC_REQ_MANUAL_CRED_VALIDATION;

// Milliseconds left until deadline (a GetTickCount value), 0 when past.
DWORD Left(DWORD deadline) {
  const DWORD now = GetTickCount();
  // The unsigned difference read as signed survives the tick counter's wrap: now 0xFFFFFF00 and
  // deadline 0x00000100 give 0x200, so 512 ms are left. A deadline 256 ms ago gives -256 and so 0.
  return static_cast<LONG>(deadline - now) > 0 ? deadline - now : 0;
}

// select() on one socket: 1 ready, 0 time-out, -1 failure. timeout_ms
// below 0 waits without limit.
int WaitSocket(SOCKET socket, bool for_write, long timeout_ms) {
  fd_set set;
  FD_ZERO(&set);
  FD_SET(socket, &set);
  // 1500 ms becomes 1 s and 500000 microseconds. For a negative time-out this value is computed
  // but not passed on.
  timeval limit{timeout_ms / 1000, (timeout_ms % 1000) * 1000};
  int ready = select(0, for_write ? nullptr : &set, for_write ? &set : nullptr, nullptr,
                     timeout_ms < 0 ? nullptr : &limit);
  return ready == SOCKET_ERROR ? -1 : (ready > 0 ? 1 : 0);
}

std::wstring Widen(const char* text) {
  if (text == nullptr || *text == 0) return std::wstring();
  // With length -1 the count includes the terminator: "abc" gives 4, and the final resize to 3
  // drops it.
  int n = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
  if (n <= 1) return std::wstring();
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_ACP, 0, text, -1, &wide[0], n);
  wide.resize(static_cast<size_t>(n - 1));
  return wide;
}

// The same rule as the engine's: a text with a letter is a host name.
bool IsNumericHost(const char* host) {
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(host); *p != 0; ++p) {
    if (*p >= 0x80 || (*p >= 'A' && *p <= 'Z') || (*p >= 'a' && *p <= 'z')) return false;
  }
  return true;
}

std::wstring ProtocolText(DWORD protocol) {
  if (protocol & SP_PROT_TLS1_3_CLIENT) return L"TLS 1.3";
  if (protocol & SP_PROT_TLS1_2_CLIENT) return L"TLS 1.2";
  // The empty text is more than a display value: QueryFacts refuses the connection when it gets
  // one.
  return L"";
}

std::wstring CipherText(ALG_ID cipher, DWORD strength) {
  const wchar_t* name = L"";
  switch (cipher) {
    case CALG_AES_128: case CALG_AES_192: case CALG_AES_256: case CALG_AES: name = L"AES"; break;
    case CALG_3DES: name = L"3DES"; break;
    case CALG_RC4: name = L"RC4"; break;
    default: break;
  }
  // An unlisted algorithm gives an empty text, without the strength. CALG_AES_256 with strength
  // 256 gives "AES 256".
  if (*name == 0) return L"";
  return std::wstring(name) + L" " + std::to_wstring(strength);
}

std::wstring NameText(PCERT_NAME_BLOB name) {
  wchar_t text[512];
  DWORD n = CertNameToStrW(X509_ASN_ENCODING, name, CERT_X500_NAME_STR | CERT_NAME_STR_REVERSE_FLAG, text,
                           ARRAYSIZE(text));
  // The returned count includes the terminator, so 1 means an empty name. A name too long for the
  // array is cut to fit.
  return n > 1 ? std::wstring(text, n - 1) : std::wstring();
}

// Deleter for tokens the system allocated; they must go back through FreeContextBuffer, not
// delete.
struct ContextBuffer {
  void operator()(void* p) const {
    if (p != nullptr) FreeContextBuffer(p);
  }
};

}  // namespace

TlsChannel::TlsChannel() = default;

TlsChannel::~TlsChannel() { Close(); }

// Takes the lock that Connect and the receive calls hold while they block, so a setter can wait
// for them. The methods named Locked, and helpers such as Fail, expect the lock to be held
// already.
void TlsChannel::SetServerName(const std::wstring& name) {
  platform::LockGuard guard(lock_);
  server_name_ = name;
}

std::wstring TlsChannel::ServerName() {
  platform::LockGuard guard(lock_);
  return server_name_;
}

void TlsChannel::SetPinnedThumbprint(const std::vector<unsigned char>& sha1) {
  platform::LockGuard guard(lock_);
  pinned_ = sha1;
}

std::vector<unsigned char> TlsChannel::PinnedThumbprint() {
  platform::LockGuard guard(lock_);
  return pinned_;
}

ConnectionFacts TlsChannel::Facts() {
  platform::LockGuard guard(lock_);
  return facts_;
}

int TlsChannel::LastError() {
  platform::LockGuard guard(lock_);
  return last_error_;
}

// Returns 0, a Winsock code when the socket could not be opened or time ran out, or kChannelFailed
// with the reason in last_error_. Exceptions stop here, and a half-built connection is torn down
// first.
int TlsChannel::Connect(const char* host, int timeout_ms, int port) {
  platform::LockGuard guard(lock_);
  try {
    return ConnectLocked(host, timeout_ms, port);
  } catch (...) {
    CloseLocked();
    last_error_ = SEC_E_INSUFFICIENT_MEMORY;
    return kChannelFailed;
  }
}

// Works in a fixed order: drop the old connection, open the socket, shake hands, read the facts,
// check the certificate. connected_ is set last, so Send refuses to carry data until the
// certificate has passed.
int TlsChannel::ConnectLocked(const char* host, int timeout_ms, int port) {
  CloseLocked();
  last_error_ = 0;
  facts_ = ConnectionFacts();
  if (host == nullptr) host = "";
  if (timeout_ms <= 0) timeout_ms = 30000;
  // One deadline is fixed before the lookup and the TCP connect, so the handshake gets only what
  // they leave: 4000 ms spent of 30000 leaves 26000.
  const DWORD deadline = GetTickCount() + static_cast<DWORD>(timeout_ms);

  int error = OpenSocket(host, timeout_ms, port);
  if (error != 0) {
    CloseLocked();
    // Set after CloseLocked, because closing the socket can overwrite the thread's Winsock error.
    WSASetLastError(error);
    return error;
  }
  const std::wstring host_name = Widen(host);
  // A configured server name takes precedence over the host dialled. The certificate is checked
  // against this name even when no SNI is sent.
  const std::wstring check_name = server_name_.empty() ? host_name : server_name_;
  const bool numeric = IsNumericHost(host) || !ParseIpAddress(check_name).empty();
  SECURITY_STATUS status = Handshake(numeric ? std::wstring() : check_name, deadline);
  // Comes before the certificate step because it refuses old protocol versions and sizes the
  // buffer that Send needs.
  if (status == SEC_E_OK) status = QueryFacts();
  if (status == SEC_E_OK) {
    PCCERT_CONTEXT certificate = nullptr;
    status = QueryContextAttributesW(&context_, SECPKG_ATTR_REMOTE_CERT_CONTEXT, &certificate);
    if (status == SEC_E_OK) {
      // Stored before the check, and CloseLocked leaves facts_ alone, so a user can still read
      // whose certificate was refused.
      facts_.subject = NameText(&certificate->pCertInfo->Subject);
      facts_.issuer = NameText(&certificate->pCertInfo->Issuer);
      facts_.expiry = certificate->pCertInfo->NotAfter;
      status = CheckServerCertificate(certificate, check_name, pinned_);
      CertFreeCertificateContext(certificate);
    } else {
      status = CERT_E_CHAINING;  // no certificate at all
    }
  }
  // A time-out is reported as a plain socket error. last_error_ stays 0, since no TLS status
  // explains it.
  if (status == kHandshakeTimedOut) {
    CloseLocked();
    WSASetLastError(WSAETIMEDOUT);
    return WSAETIMEDOUT;
  }
  if (status != SEC_E_OK) {
    // A failed check still ends the session properly (close_notify).
    CloseLocked();
    last_error_ = status;
    WSASetLastError(WSAECONNABORTED);
    return kChannelFailed;
  }
  connected_ = true;
  return 0;
}

// Returns 0 or a Winsock code. On failure a socket may already be open in socket_; the caller's
// CloseLocked closes it. Only IPv4 is used.
int TlsChannel::OpenSocket(const char* host, int timeout_ms, int port) {
  if (port <= 0 || port > 65535) return WSAEADDRNOTAVAIL;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<u_short>(port));
  if (IsNumericHost(host)) {
    if (InetPtonA(AF_INET, host, &address.sin_addr) != 1) return WSAEADDRNOTAVAIL;
  } else {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    int error = getaddrinfo(host, nullptr, &hints, &found);
    if (error != 0 || found == nullptr) return error != 0 ? error : WSAHOST_NOT_FOUND;
    // Only the first address found is tried; there is no fallback to later ones.
    address.sin_addr = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr;
    freeaddrinfo(found);
  }
  socket_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (socket_ == INVALID_SOCKET) return WSAGetLastError();
  handle_ = static_cast<intptr_t>(socket_);
  DWORD timeout = static_cast<DWORD>(timeout_ms);
  BOOL no_delay = TRUE;
  // These limits outlive the connect: the receive limit bounds each blocking recv in FillPlain,
  // and SendAll reads the send limit back for non-blocking sockets.
  if (setsockopt(socket_, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), sizeof(timeout)) != 0 ||
      setsockopt(socket_, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&timeout), sizeof(timeout)) != 0 ||
      setsockopt(socket_, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&no_delay), sizeof(no_delay)) != 0) {
    return WSAGetLastError();
  }
  if (connect(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) return WSAGetLastError();
  return 0;
}

// Trades tokens with the server until the context is complete. On success raw_ may already hold
// application records, which DecryptHeld picks up later. On failure the caller cleans up with
// CloseLocked, guided by the have_ flags.
SECURITY_STATUS TlsChannel::Handshake(const std::wstring& sni, DWORD deadline) {
  SCHANNEL_CRED cred{};
  cred.dwVersion = SCHANNEL_CRED_VERSION;
  cred.grbitEnabledProtocols = SP_PROT_TLS1_2_CLIENT | SP_PROT_TLS1_3_CLIENT;
  // The add-on checks the certificate itself (certificate_check.h); no
  // client certificate is offered.
  cred.dwFlags = SCH_CRED_MANUAL_CRED_VALIDATION | SCH_CRED_NO_DEFAULT_CREDS | SCH_USE_STRONG_CRYPTO;
  SECURITY_STATUS status =
      AcquireCredentialsHandleW(nullptr, const_cast<wchar_t*>(UNISP_NAME_W), SECPKG_CRED_OUTBOUND, nullptr, &cred,
                                nullptr, nullptr, &credentials_, nullptr);
  if (status != SEC_E_OK) {
    // Where this credential form cannot offer TLS 1.3 (Wine takes the bit
    // and negotiates 1.2; some Windows versions refuse it here), 1.2 alone.
    cred.grbitEnabledProtocols = SP_PROT_TLS1_2_CLIENT;
    status = AcquireCredentialsHandleW(nullptr, const_cast<wchar_t*>(UNISP_NAME_W), SECPKG_CRED_OUTBOUND, nullptr,
                                       &cred, nullptr, nullptr, &credentials_, nullptr);
  }
  if (status != SEC_E_OK) return status;
  have_credentials_ = true;

  // raw_ keeps this size for the whole connection; raw_length_ alone says how many bytes at its
  // front are valid.
  raw_.resize(kRawCapacity);
  raw_length_ = 0;
  wchar_t* target = sni.empty() ? nullptr : const_cast<wchar_t*>(sni.c_str());
  bool first = true;
  for (;;) {
    // The empty second buffer is where the system reports bytes it did not use, by turning it into
    // SECBUFFER_EXTRA.
    SecBuffer in[2] = {{static_cast<unsigned long>(raw_length_), SECBUFFER_TOKEN, raw_.data()},
                       {0, SECBUFFER_EMPTY, nullptr}};
    SecBufferDesc in_desc{SECBUFFER_VERSION, 2, in};
    SecBuffer out[1] = {{0, SECBUFFER_TOKEN, nullptr}};
    SecBufferDesc out_desc{SECBUFFER_VERSION, 1, out};
    DWORD flags = 0;
    // The first call has no context and no input, and creates context_. Later calls pass that
    // context in together with the bytes received.
    status = InitializeSecurityContextW(&credentials_, first ? nullptr : &context_, target, kContextRequest, 0, 0,
                                        first ? nullptr : &in_desc, 0, first ? &context_ : nullptr, &out_desc,
                                        &flags, nullptr);
    // The flag records that context_ holds a real handle. A first call that failed leaves nothing
    // for CloseLocked to delete.
    if (first && (status == SEC_E_OK || status == SEC_I_CONTINUE_NEEDED || status == SEC_E_INCOMPLETE_MESSAGE)) {
      have_context_ = true;
    }
    first = false;
    // Owned before the first return below, so each way out of this round frees the token.
    std::unique_ptr<void, ContextBuffer> token(out[0].pvBuffer);
    if (status == SEC_E_INCOMPLETE_MESSAGE) {
      if (raw_length_ >= kRecordHeader && HeaderTooLong()) return SEC_E_ILLEGAL_MESSAGE;
      // With no room left, recv would be asked for 0 bytes, and its 0 would look like a close by
      // the server.
      if (raw_length_ == raw_.size()) return SEC_E_ILLEGAL_MESSAGE;
      const int got = ReceiveRawUntil(deadline);
      if (got <= 0) return got == 0 ? SEC_E_INCOMPLETE_MESSAGE : kHandshakeTimedOut;
      // The held bytes stay in place; the next round offers them again together with what was just
      // added.
      continue;
    }
    if (status != SEC_E_OK && status != SEC_I_CONTINUE_NEEDED) return status;
    if (out[0].cbBuffer > 0 && out[0].pvBuffer != nullptr &&
        !SendAll(static_cast<const char*>(out[0].pvBuffer), out[0].cbBuffer)) {
      return SEC_E_INTERNAL_ERROR;
    }
    // What the server sent beyond this token: the next token, or (at the
    // end) the first application records.
    size_t extra = in[1].BufferType == SECBUFFER_EXTRA ? in[1].cbBuffer : 0;
    if (extra > raw_length_) extra = 0;
    // Unused bytes sit at the end of the input: with 600 held and 100 extra, bytes 500 to 599 move
    // to the front. The ranges can overlap, hence memmove.
    if (extra > 0) std::memmove(raw_.data(), raw_.data() + raw_length_ - extra, extra);
    raw_length_ = extra;
    if (status == SEC_E_OK) {
      established_ = true;
      return SEC_E_OK;
    }
    // Read only when nothing is left over. Leftover bytes may already be the whole next token, and
    // waiting for more could then stall until the deadline.
    if (raw_length_ == 0) {
      const int got = ReceiveRawUntil(deadline);
      if (got <= 0) return got == 0 ? SEC_E_INCOMPLETE_MESSAGE : kHandshakeTimedOut;
    }
  }
}

// Appends one receive to raw_. Returns the byte count, 0 when the server closed, or -1 on time-out
// or failure; the remaining time is worked out anew for each call.
int TlsChannel::ReceiveRawUntil(DWORD deadline) {
  const DWORD left = Left(deadline);
  if (left == 0 || WaitSocket(socket_, false, static_cast<long>(left)) <= 0) return -1;
  const int got = recv(socket_, raw_.data() + raw_length_, static_cast<int>(raw_.size() - raw_length_), 0);
  if (got > 0) raw_length_ += static_cast<size_t>(got);
  return got < 0 ? -1 : got;
}

SECURITY_STATUS TlsChannel::QueryFacts() {
  SECURITY_STATUS status = QueryContextAttributesW(&context_, SECPKG_ATTR_STREAM_SIZES, &sizes_);
  if (status != SEC_E_OK) return status;
  SecPkgContext_ConnectionInfo info{};
  status = QueryContextAttributesW(&context_, SECPKG_ATTR_CONNECTION_INFO, &info);
  if (status != SEC_E_OK) return status;
  // Nothing older than TLS 1.2, whatever the credentials allowed.
  facts_.protocol = ProtocolText(info.dwProtocol);
  if (facts_.protocol.empty()) return SEC_E_UNSUPPORTED_FUNCTION;
  facts_.cipher = CipherText(info.aiCipher, info.dwCipherStrength);
  // Room for one record of the largest size, so Send can reuse the buffer for each piece without
  // allocating.
  send_buffer_.resize(sizes_.cbHeader + sizes_.cbMaximumMessage + sizes_.cbTrailer);
  return SEC_E_OK;
}

// Loops because send may take only part of the data. Returns false with the Winsock error set;
// some bytes may have gone out by then.
bool TlsChannel::SendAll(const char* data, size_t length) {
  while (length > 0) {
    // The cap of 1 MiB per call keeps the length within an int.
    const int sent = send(socket_, data, static_cast<int>(std::min<size_t>(length, 1 << 20)), 0);
    if (sent == SOCKET_ERROR) {
      // A non-blocking socket whose buffer is full: wait for room within
      // the send time-out, like a blocking send would.
      if (WSAGetLastError() != WSAEWOULDBLOCK) return false;
      DWORD timeout = 0;
      int size = sizeof(timeout);
      getsockopt(socket_, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<char*>(&timeout), &size);
      // A stored send time-out of 0 means no limit, which WaitSocket expects as -1.
      if (WaitSocket(socket_, true, timeout == 0 ? -1 : static_cast<long>(timeout)) <= 0) {
        WSASetLastError(WSAETIMEDOUT);
        return false;
      }
      continue;
    }
    data += sent;
    length -= static_cast<size_t>(sent);
  }
  return true;
}

// Returns the full length or -1, never a partial count. A length of 0 sends nothing and returns 0.
int TlsChannel::Send(const char* buffer, int length) {
  platform::LockGuard guard(lock_);
  // A reply may now be on its way, so the next poll must look at the socket again.
  handed_out_last_ = false;
  if (!connected_ || !established_) {
    WSASetLastError(WSAENOTCONN);
    return -1;
  }
  if (buffer == nullptr || length < 0) {
    WSASetLastError(WSAEFAULT);
    return -1;
  }
  size_t done = 0;
  while (done < static_cast<size_t>(length)) {
    // One record per piece: with a maximum of 16384, 40000 bytes go out as 16384, 16384 and 7232.
    const size_t piece = std::min<size_t>(static_cast<size_t>(length) - done, sizes_.cbMaximumMessage);
    char* header = send_buffer_.data();
    char* body = header + sizes_.cbHeader;
    // EncryptMessage works in place, so the text is copied; the caller's buffer stays unchanged.
    std::memcpy(body, buffer + done, piece);
    SecBuffer buffers[4] = {{sizes_.cbHeader, SECBUFFER_STREAM_HEADER, header},
                            {static_cast<unsigned long>(piece), SECBUFFER_DATA, body},
                            {sizes_.cbTrailer, SECBUFFER_STREAM_TRAILER, body + piece},
                            {0, SECBUFFER_EMPTY, nullptr}};
    SecBufferDesc desc{SECBUFFER_VERSION, 4, buffers};
    const SECURITY_STATUS status = EncryptMessage(&context_, 0, &desc, 0);
    if (status != SEC_E_OK) return Fail(status, WSAECONNABORTED);
    // Uses the sizes EncryptMessage wrote back, because the trailer can come out shorter than the
    // space reserved for it.
    const size_t total = buffers[0].cbBuffer + buffers[1].cbBuffer + buffers[2].cbBuffer;
    if (!SendAll(header, total)) {
      // Saved before closing, which can change it. The connection goes because a record may have
      // been cut off halfway, and nothing valid can follow that.
      const int error = WSAGetLastError();
      CloseLocked();
      WSASetLastError(error);
      return -1;
    }
    done += piece;
  }
  return length;
}

// The caller must hold a full header. The length is big-endian in bytes 3 and 4: 0x40 0x01 gives
// 16385. Reading through unsigned char keeps bytes from 0x80 up from turning negative.
bool TlsChannel::HeaderTooLong() const {
  const unsigned char* h = reinterpret_cast<const unsigned char*>(raw_.data());
  const size_t body = (static_cast<size_t>(h[3]) << 8) | h[4];
  return body > kMaxRecordBody;
}

bool TlsChannel::HoldsWholeRecord() const {
  if (raw_length_ < kRecordHeader) return false;
  const unsigned char* h = reinterpret_cast<const unsigned char*>(raw_.data());
  const size_t body = (static_cast<size_t>(h[3]) << 8) | h[4];
  // A header announcing 100 bytes needs kRecordHeader + 100 in hand; more is fine, as the rest
  // belongs to later records.
  return raw_length_ >= kRecordHeader + body;
}

// Ends the connection and returns -1, so callers can return its result directly. Decrypted text
// not yet handed out is lost; FailAfterHeld exists for the case where it must be kept.
int TlsChannel::Fail(SECURITY_STATUS status, int winsock_error) {
  last_error_ = status;
  CloseLocked();
  WSASetLastError(winsock_error);
  return -1;
}

int TlsChannel::FailAfterHeld(SECURITY_STATUS status) {
  if (plain_start_ == plain_.size()) return Fail(status, WSAECONNABORTED);
  // What was decrypted before the broken record is the server's; it is
  // handed out first, the failure comes with the next read.
  pending_failure_ = status;
  return 0;
}

// Decrypts each whole record in raw_ and appends the text to plain_. A return of 0 means only that
// nothing failed outright: the caller must still look at plain_, peer_closed_ and
// pending_failure_.
int TlsChannel::DecryptHeld() {
  while (raw_length_ >= kRecordHeader && pending_failure_ == 0) {
    if (HeaderTooLong()) return FailAfterHeld(SEC_E_ILLEGAL_MESSAGE);
    if (!HoldsWholeRecord()) return 0;
    // Read now, because decryption works inside raw_ and the move below overwrites the record.
    const unsigned char type = static_cast<unsigned char>(raw_[0]);
    const size_t record = kRecordHeader + ((static_cast<size_t>(static_cast<unsigned char>(raw_[3])) << 8) |
                                           static_cast<unsigned char>(raw_[4]));
    SecBuffer buffers[4] = {{static_cast<unsigned long>(record), SECBUFFER_DATA, raw_.data()},
                            {0, SECBUFFER_EMPTY, nullptr},
                            {0, SECBUFFER_EMPTY, nullptr},
                            {0, SECBUFFER_EMPTY, nullptr}};
    SecBufferDesc desc{SECBUFFER_VERSION, 4, buffers};
    const SECURITY_STATUS status = DecryptMessage(&context_, &desc, 0, nullptr);
    if (status == SEC_I_CONTEXT_EXPIRED) {
      peer_closed_ = true;
      raw_length_ = 0;
      return 0;
    }
    if (status != SEC_E_OK) {
      // Renegotiation is not offered; anything else is a broken stream.
      return FailAfterHeld(status);
    }
    size_t data_length = 0;
    // Picks the text by buffer type, since DecryptMessage rewrites the array. The text lies inside
    // raw_, so it is copied out before the remaining bytes move forward.
    for (const SecBuffer& b : buffers) {
      if (b.BufferType == SECBUFFER_DATA && b.pvBuffer != nullptr && b.cbBuffer > 0) {
        const size_t old = plain_.size();
        plain_.resize(old + b.cbBuffer);
        std::memcpy(plain_.data() + old, b.pvBuffer, b.cbBuffer);
        data_length += b.cbBuffer;
      }
    }
    std::memmove(raw_.data(), raw_.data() + record, raw_length_ - record);
    raw_length_ -= record;
    // Other records without data are simply skipped, and the loop goes on to the next one.
    if (data_length == 0 && type == kAlertRecord) {
      peer_closed_ = true;
      raw_length_ = 0;
      return 0;
    }
  }
  return 0;
}

// Returns 1 when plain_ has text, 0 at the end of the stream, -1 on failure. Held text comes
// before the end or a pending failure, so what arrived ahead of either is still delivered.
int TlsChannel::FillPlain() {
  for (;;) {
    if (plain_start_ < plain_.size()) return 1;
    plain_.clear();
    plain_start_ = 0;
    if (peer_closed_) return 0;
    if (pending_failure_ != 0) return Fail(pending_failure_, WSAECONNABORTED);
    if (!established_ || socket_ == INVALID_SOCKET) {
      WSASetLastError(WSAENOTCONN);
      return -1;
    }
    if (DecryptHeld() < 0) return -1;
    if (plain_start_ < plain_.size()) return 1;
    if (peer_closed_) return 0;
    if (pending_failure_ != 0) return Fail(pending_failure_, WSAECONNABORTED);
    // Always above 0: after DecryptHeld less than one whole record is left, and raw_ holds 64 KiB
    // more than the largest record. A recv of 0 bytes would otherwise pass for a close.
    const int room = static_cast<int>(raw_.size() - raw_length_);
    const int got = recv(socket_, raw_.data() + raw_length_, room, 0);
    // A receive that did not fill the room suggests the socket is drained for now; NoteHandedOut
    // relies on this.
    last_receive_short_ = got < room;
    if (got == 0) {
      // A close between records ends the stream; one inside a record
      // cut it short.
      if (raw_length_ > 0) return Fail(SEC_E_INCOMPLETE_MESSAGE, WSAECONNRESET);
      peer_closed_ = true;
      return 0;
    }
    if (got < 0) {
      const int error = WSAGetLastError();
      // An empty non-blocking socket is no error, so it is not recorded. The connection stays open
      // after a failed recv, unlike after Fail.
      if (error != WSAEWOULDBLOCK) last_error_ = error;
      WSASetLastError(error);
      return -1;
    }
    raw_length_ += static_cast<size_t>(got);
  }
}

// Expects text in plain_ and a positive length. With "* OK\r\nA1" held and line mode on, the line
// feed is at index 5, so 6 bytes go out and "A1" waits.
int TlsChannel::TakePlain(char* buffer, int length, bool to_line_end) {
  size_t available = plain_.size() - plain_start_;
  size_t n = std::min<size_t>(available, static_cast<size_t>(length));
  if (to_line_end) {
    const char* start = plain_.data() + plain_start_;
    const void* lf = std::memchr(start, '\n', n);
    if (lf != nullptr) n = static_cast<size_t>(static_cast<const char*>(lf) - start) + 1;
  }
  std::memcpy(buffer, plain_.data() + plain_start_, n);
  plain_start_ += n;
  if (plain_start_ == plain_.size()) {
    plain_.clear();
    plain_start_ = 0;
  }
  return static_cast<int>(n);
}

int TlsChannel::Receive(char* buffer, int length) { return ReceiveInto(buffer, length, false); }

int TlsChannel::ReceiveLine(char* buffer, int length) { return ReceiveInto(buffer, length, true); }

int TlsChannel::ReceiveInto(char* buffer, int length, bool whole_line) {
  platform::LockGuard guard(lock_);
  if (buffer == nullptr || length <= 0) {
    WSASetLastError(WSAEFAULT);
    return -1;
  }
  try {
    int total = 0;
    while (total < length) {
      const int state = FillPlain();
      if (state <= 0) {
        if (total > 0) break;  // the part already here is kept
        return state;
      }
      total += TakePlain(buffer + total, length - total, whole_line);
      // In line mode the loop runs on across records until a line feed arrives, the length is used
      // up or FillPlain has no more. Otherwise one piece is enough.
      if (!whole_line || buffer[total - 1] == '\n') break;
    }
    // The terminator is not part of the count: the caller's buffer needs length + 1 bytes for a
    // full read.
    buffer[total] = '\0';
    NoteHandedOut();
    return total;
  } catch (...) {
    return Fail(SEC_E_INSUFFICIENT_MEMORY, WSAENOBUFS);
  }
}

void TlsChannel::NoteHandedOut() {
  // All three must hold: no text left, no whole record waiting, and a last receive that came up
  // short or a closed peer. PollReadable then answers 0 once.
  handed_out_last_ = plain_start_ == plain_.size() && !HoldsWholeRecord() && (peer_closed_ || last_receive_short_);
}

bool TlsChannel::Readable() const {
  // The end of the stream and a failure count as readable, so that the caller reads and learns of
  // them. Part of a record does not count, as no text can come from it yet.
  return plain_start_ < plain_.size() || peer_closed_ || pending_failure_ != 0 || (raw_length_ >= kRecordHeader && (HeaderTooLong() || HoldsWholeRecord()));
}

int TlsChannel::WaitReadable(int seconds) {
  platform::LockGuard guard(lock_);
  handed_out_last_ = false;
  if (socket_ == INVALID_SOCKET) {
    WSASetLastError(WSAENOTSOCK);
    return -1;
  }
  if (Readable()) return 1;
  // Seconds of 0 or less wait without limit. Ready means bytes on the socket, perhaps only part of
  // a record, so a receive that follows can still block.
  return WaitSocket(socket_, false, seconds <= 0 ? -1 : static_cast<long>(seconds) * 1000);
}

int TlsChannel::PollReadable() {
  platform::LockGuard guard(lock_);
  if (socket_ == INVALID_SOCKET) {
    WSASetLastError(WSAENOTSOCK);
    return -1;
  }
  if (handed_out_last_) {
    // As a plain socket's reader does after a receive that took all there
    // was: nothing is "already here", asked once, without asking the
    // system (a readiness test per line costs a server round trip under
    // Wine). A reader that reads on after the server's last line (the
    // completion before its close) also must not see the end before it
    // has seen that line; the next poll looks again.
    handed_out_last_ = false;
    return 0;
  }
  if (Readable()) return 1;
  // Only asks and does not wait; as above, a 1 promises bytes, not a complete record.
  return WaitSocket(socket_, false, 0);
}

void TlsChannel::SetNonBlocking(bool on) {
  platform::LockGuard guard(lock_);
  if (socket_ == INVALID_SOCKET || non_blocking_ == on) return;
  u_long mode = on ? 1 : 0;
  // The flag follows only a successful switch, so a failed one is tried again at the next call.
  if (ioctlsocket(socket_, FIONBIO, &mode) == 0) non_blocking_ = on;
}

// Needs an established context and an open socket. The control token only marks the context for
// shutdown; the InitializeSecurityContextW call after it produces the alert to send.
void TlsChannel::SendCloseNotify() {
  DWORD type = SCHANNEL_SHUTDOWN;
  SecBuffer control[1] = {{sizeof(type), SECBUFFER_TOKEN, &type}};
  SecBufferDesc control_desc{SECBUFFER_VERSION, 1, control};
  if (ApplyControlToken(&context_, &control_desc) != SEC_E_OK) return;
  SecBuffer out[1] = {{0, SECBUFFER_TOKEN, nullptr}};
  SecBufferDesc out_desc{SECBUFFER_VERSION, 1, out};
  DWORD flags = 0;
  const SECURITY_STATUS status = InitializeSecurityContextW(&credentials_, &context_, nullptr, kContextRequest, 0, 0,
                                                            nullptr, 0, nullptr, &out_desc, &flags, nullptr);
  std::unique_ptr<void, ContextBuffer> token(out[0].pvBuffer);
  if ((status == SEC_E_OK || status == SEC_I_CONTEXT_EXPIRED) && out[0].cbBuffer > 0 && out[0].pvBuffer != nullptr) {
    // Best effort, and never a long wait: the connection goes either way.
    u_long mode = 1;
    ioctlsocket(socket_, FIONBIO, &mode);
    send(socket_, static_cast<const char*>(out[0].pvBuffer), static_cast<int>(out[0].cbBuffer), 0);
  }
}

void TlsChannel::Close() {
  platform::LockGuard guard(lock_);
  CloseLocked();
}

// Can run at any stage and repeatedly, since flags and handle values guard each release. It leaves
// last_error_, facts_ and the settings alone, so they can be read after a failure.
void TlsChannel::CloseLocked() {
  // Must come first: the alert needs the socket, the context and the credentials that are released
  // below. It is skipped when the peer has already closed.
  if (established_ && socket_ != INVALID_SOCKET && !peer_closed_) SendCloseNotify();
  connected_ = false;
  handle_ = 0;
  if (socket_ != INVALID_SOCKET) closesocket(socket_);
  socket_ = INVALID_SOCKET;
  non_blocking_ = false;
  // The context goes before the credentials it was made from.
  if (have_context_) DeleteSecurityContext(&context_);
  have_context_ = false;
  established_ = false;
  if (have_credentials_) FreeCredentialsHandle(&credentials_);
  have_credentials_ = false;
  peer_closed_ = false;
  handed_out_last_ = false;
  last_receive_short_ = false;
  pending_failure_ = 0;
  raw_.clear();
  // clear keeps the capacity; this asks for the memory back, so an idle channel does not hold the
  // large receive buffer.
  raw_.shrink_to_fit();
  raw_length_ = 0;
  plain_.clear();
  plain_.shrink_to_fit();
  plain_start_ = 0;
}

}  // namespace wfsecure
