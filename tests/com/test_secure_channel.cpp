/*
 * Stands in for a secure channel with plain Winsock calls, so tests can watch traffic that would
 * otherwise be encrypted. The constructor fills a table with the addresses of static functions
 * and, as context, the address of the object itself; the table's user passes that context back
 * with each call. Each entry turns the context into the object, counts the call and then works on
 * the object's one socket. A connect has to succeed before data can flow, and closing or
 * connecting again drops the old socket. The COM getters hand out the table, its two values and
 * the error object with results a test can set.
 */
#include "test_secure_channel.h"

#include <gtest/gtest.h>

#include <cstring>

namespace comtest {

// --- TestSslError ------------------------------------------------------

STDMETHODIMP TestSslError::get_Number(long* pVal) {
  *pVal = number_;
  return S_OK;
}
// The caller receives a copy of its own to free. Before the first SetError text_ is null, which
// gives an empty string.
STDMETHODIMP TestSslError::get_Description(BSTR* pVal) {
  *pVal = SysAllocStringLen(text_, SysStringLen(text_));
  return S_OK;
}
STDMETHODIMP TestSslError::get_Negative(short* pVal) {
  *pVal = negative_;
  return S_OK;
}
STDMETHODIMP TestSslError::SetError(short bNegative, long nNumber, BSTR strText) {
  // Recorded before the answer is chosen, so a call told to fail is still counted and its values
  // kept.
  ++calls_;
  negative_ = bNegative;
  number_ = nNumber;
  SysFreeString(text_);
  // strText stays the caller's, so it is copied. Copying by length keeps a null character inside
  // the text.
  text_ = SysAllocStringLen(strText, SysStringLen(strText));
  return set_error_result;
}

// --- the table's entries over a plain socket ---------------------------

struct TestSecureChannel::Entries {
  // ctx is the number stored in the table's kContext slot, so it is valid only while that
  // TestSecureChannel lives.
  static TestSecureChannel& Of(intptr_t ctx) { return *reinterpret_cast<TestSecureChannel*>(ctx); }

  static int WF_SECURE_CALL Send(intptr_t ctx, const char* buffer, int length) {
    TestSecureChannel& c = Of(ctx);
    c.Count(SecureChannelTable::kSend);
    int sent = 0;
    // send may take only part of the data: of 10 bytes it may accept 6, and the next turn sends
    // the 4 from offset 6. An error midway returns -1, even though some bytes have left.
    while (sent < length) {
      int n = send(c.socket_, buffer + sent, length - sent, 0);
      if (n <= 0) return -1;
      sent += n;
    }
    return sent;
  }
  static int WF_SECURE_CALL WaitReadable(intptr_t ctx, int seconds) {
    TestSecureChannel& c = Of(ctx);
    c.Count(SecureChannelTable::kWaitReadable);
    // Zero or fewer seconds means waiting without limit. The factor is a long long because 3000
    // seconds in microseconds would overflow an int.
    return Wait(c, seconds > 0 ? seconds * 1000000LL : -1);
  }
  static int WF_SECURE_CALL ReceiveLine(intptr_t ctx, char* buffer, int length) {
    TestSecureChannel& c = Of(ctx);
    c.Count(SecureChannelTable::kReceiveLine);
    int total = 0;
    // Gathers until a newline has arrived or length is reached. One recv may bring several lines,
    // so the result can hold more than one line or end in the middle of one.
    while (total < length) {
      int n = recv(c.socket_, buffer + total, length - total, 0);
      if (n <= 0) {
        // An end or error after some data returns that data first, and the next call meets the end
        // again. With nothing read, 0 means the peer closed and -1 an error.
        if (total == 0) return n == 0 ? 0 : -1;
        break;
      }
      total += n;
      if (total >= 2 && std::memchr(buffer, '\n', total) != nullptr) break;
    }
    buffer[total] = '\0';
    return total;
  }
  static int WF_SECURE_CALL Receive(intptr_t ctx, char* buffer, int length) {
    TestSecureChannel& c = Of(ctx);
    c.Count(SecureChannelTable::kReceive);
    int n = recv(c.socket_, buffer, length, 0);
    if (n > 0) buffer[n] = '\0';
    return n;
  }
  static int WF_SECURE_CALL PollReadable(intptr_t ctx) {
    TestSecureChannel& c = Of(ctx);
    c.Count(SecureChannelTable::kPollReadable);
    // Ten microseconds, so this is a look at the socket, not a wait.
    return Wait(c, 10);
  }
  static int WF_SECURE_CALL IsConnected(intptr_t ctx) {
    TestSecureChannel& c = Of(ctx);
    c.Count(SecureChannelTable::kIsConnected);
    return c.connected_.load() ? 1 : 0;
  }
  static void WF_SECURE_CALL SetNonBlocking(intptr_t ctx, int flag) {
    TestSecureChannel& c = Of(ctx);
    c.Count(SecureChannelTable::kSetNonBlocking);
    u_long mode = flag ? 1 : 0;
    if (c.socket_ != INVALID_SOCKET) ioctlsocket(c.socket_, FIONBIO, &mode);
  }
  static intptr_t WF_SECURE_CALL SocketHandle(intptr_t ctx) {
    TestSecureChannel& c = Of(ctx);
    c.Count(SecureChannelTable::kSocketHandle);
    // Callers see 0 for no socket, not Winsock's INVALID_SOCKET.
    return c.socket_ == INVALID_SOCKET ? 0 : static_cast<intptr_t>(c.socket_);
  }
  static void WF_SECURE_CALL Close(intptr_t ctx) {
    TestSecureChannel& c = Of(ctx);
    c.Count(SecureChannelTable::kClose);
    CloseSocket(c);
  }
  static int WF_SECURE_CALL Connect(intptr_t ctx, const char* host, int timeout_ms, intptr_t active,
                                    int port, intptr_t second) {
    TestSecureChannel& c = Of(ctx);
    c.Count(SecureChannelTable::kConnect);
    // The arguments are recorded before anything can fail, so a test can check them even for a
    // connect made to fail.
    c.connect_host_ = host ? host : "";
    c.connect_active_ = active;
    c.connect_second_ = second;
    c.connect_port_ = port;
    CloseSocket(c);
    if (int failure = c.connect_failure.load()) return failure;
    c.socket_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (c.socket_ == INVALID_SOCKET) return WSAGetLastError();
    DWORD timeout = static_cast<DWORD>(timeout_ms);
    // Limits each later recv, not the connect itself.
    setsockopt(c.socket_, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), sizeof timeout);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<u_short>(port));
    address.sin_addr.s_addr = inet_addr(host);
    if (connect(c.socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      // Saved first, because closing the socket may overwrite Winsock's last error.
      int error = WSAGetLastError();
      CloseSocket(c);
      return error;
    }
    c.connected_.store(true);
    return 0;
  }
  // Only counts. The object belongs to the test, and its socket is closed by Close or the
  // destructor.
  static void WF_SECURE_CALL Release(intptr_t ctx) { Of(ctx).Count(SecureChannelTable::kRelease); }
  static int WF_SECURE_CALL LastError(intptr_t ctx) {
    TestSecureChannel& c = Of(ctx);
    c.Count(SecureChannelTable::kLastError);
    return static_cast<int>(c.secure_error.load());
  }

  // Returns select's answer: 1 for readable, 0 for time over, -1 for an error or no socket. A
  // negative timeout waits without limit; 2500000 becomes 2 seconds and 500000 microseconds. A
  // peer's close also counts as readable.
  static int Wait(TestSecureChannel& c, long long timeout_us) {
    if (c.socket_ == INVALID_SOCKET) return -1;
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(c.socket_, &readable);
    timeval limit{static_cast<long>(timeout_us / 1000000), static_cast<long>(timeout_us % 1000000)};
    return select(0, &readable, nullptr, nullptr, timeout_us < 0 ? nullptr : &limit);
  }
  // May be called repeatedly, as resetting socket_ stops a second closesocket on the same handle.
  static void CloseSocket(TestSecureChannel& c) {
    c.connected_.store(false);
    if (c.socket_ != INVALID_SOCKET) closesocket(c.socket_);
    c.socket_ = INVALID_SOCKET;
  }
};

// --- TestSecureChannel -------------------------------------------------

TestSecureChannel::TestSecureChannel() : TestDispatch(&IID_IWFSecureChannel) {
  WSADATA data;
  WSAStartup(MAKEWORD(2, 2), &data);
  // A generic lambda, because the entries differ in signature while the table stores plain
  // integers. The caller must use the matching signature and calling convention for each slot.
  auto set = [&](SecureChannelTable::Entry entry, auto function) {
    table_.entry[entry] = reinterpret_cast<intptr_t>(function);
  };
  set(SecureChannelTable::kSend, &Entries::Send);
  set(SecureChannelTable::kWaitReadable, &Entries::WaitReadable);
  set(SecureChannelTable::kReceiveLine, &Entries::ReceiveLine);
  set(SecureChannelTable::kReceive, &Entries::Receive);
  set(SecureChannelTable::kPollReadable, &Entries::PollReadable);
  set(SecureChannelTable::kIsConnected, &Entries::IsConnected);
  set(SecureChannelTable::kSetNonBlocking, &Entries::SetNonBlocking);
  set(SecureChannelTable::kSocketHandle, &Entries::SocketHandle);
  set(SecureChannelTable::kClose, &Entries::Close);
  set(SecureChannelTable::kConnect, &Entries::Connect);
  set(SecureChannelTable::kRelease, &Entries::Release);
  set(SecureChannelTable::kLastError, &Entries::LastError);
  table_.entry[SecureChannelTable::kContext] = reinterpret_cast<intptr_t>(this);
}

TestSecureChannel::~TestSecureChannel() {
  // The socket has to be closed before WSACleanup ends this object's use of Winsock.
  Entries::CloseSocket(*this);
  WSACleanup();
}

STDMETHODIMP TestSecureChannel::get_ChannelActive(long* pVal) {
  ++member_calls_;
  *pVal = active_value;
  return active_result;
}
// The component never calls the add-on's second and fifth members.
STDMETHODIMP TestSecureChannel::get_Protocol(BSTR* pVal) {
  ADD_FAILURE() << "unexpected call of the second member";
  *pVal = nullptr;
  return E_UNEXPECTED;
}
STDMETHODIMP TestSecureChannel::get_Cipher(BSTR* pVal) {
  ADD_FAILURE() << "unexpected call of the fifth member";
  *pVal = nullptr;
  return E_UNEXPECTED;
}

// With offer_table off the value is 0 while the result is still table_result, so "no table" and
// "failed" can be tested apart.
STDMETHODIMP TestSecureChannel::get_ChannelTable(long* pVal) {
  ++member_calls_;
  *pVal = offer_table ? static_cast<long>(reinterpret_cast<intptr_t>(&table_)) : 0;
  return table_result;
}
STDMETHODIMP TestSecureChannel::get_ChannelParameter(long* pVal) {
  ++member_calls_;
  *pVal = parameter_value;
  return parameter_result;
}
STDMETHODIMP TestSecureChannel::get_SSLError(VARIANT* pVal) {
  // Done first, so a failure or kNone leaves the caller a valid empty VARIANT. Unlike the getters
  // above, this one is not counted in member_calls_.
  VariantInit(pVal);
  if (FAILED(error_object_result)) return error_object_result;
  IDispatch* object = nullptr;
  switch (error_object) {
    case ErrorObject::kSslError: object = &error; break;
    case ErrorObject::kPlainDispatch: object = &plain; break;
    case ErrorObject::kNone: return S_OK;
  }
  // The VARIANT owns this reference and the caller gives it back by clearing it.
  object->AddRef();
  V_VT(pVal) = VT_DISPATCH;
  V_DISPATCH(pVal) = object;
  return S_OK;
}

}  // namespace comtest
