/*
 * Exposes a TlsChannel as a table of plain functions and a context value. MakeChannelTable stores
 * the channel's address as the context; the engine hands it back as the first argument, and From
 * turns it into the channel again. Calls that go through Guarded turn an exception into a fixed
 * failure value. The table holds no state of its own, so copies of it act on the same channel.
 */
#include "secure/channel_table.h"

namespace wfsecure {
namespace {

// The cast is valid only for the value stored in the kContext entry; nothing here can detect
// another one or a channel that is gone.
TlsChannel* From(intptr_t context) { return reinterpret_cast<TlsChannel*>(context); }

// No exception may reach the engine: a failing entry answers as a failed
// socket call does.
template <class Body>
auto Guarded(Body&& body, decltype(body()) failed) noexcept {
  // The failure value has the body's own return type, so each entry chooses what its caller sees:
  // -1 for the transfer and wait calls, kChannelFailed for Connect.
  try {
    return body();
  } catch (...) {
    return failed;
  }
}

int WF_SECURE_CALL Send(intptr_t ctx, const char* buffer, int length) {
  return Guarded([&] { return From(ctx)->Send(buffer, length); }, -1);
}
int WF_SECURE_CALL WaitReadable(intptr_t ctx, int seconds) {
  return Guarded([&] { return From(ctx)->WaitReadable(seconds); }, -1);
}
int WF_SECURE_CALL ReceiveLine(intptr_t ctx, char* buffer, int length) {
  return Guarded([&] { return From(ctx)->ReceiveLine(buffer, length); }, -1);
}
int WF_SECURE_CALL Receive(intptr_t ctx, char* buffer, int length) {
  return Guarded([&] { return From(ctx)->Receive(buffer, length); }, -1);
}
int WF_SECURE_CALL PollReadable(intptr_t ctx) {
  return Guarded([&] { return From(ctx)->PollReadable(); }, -1);
}
int WF_SECURE_CALL IsConnected(intptr_t ctx) { return From(ctx)->IsConnected() ? 1 : 0; }
void WF_SECURE_CALL SetNonBlocking(intptr_t ctx, int flag) {
  // Guarded needs a value to return, so the body ends with a dummy 0 that is then dropped. An
  // exception is swallowed, as this entry has no result to report it with.
  Guarded([&] { From(ctx)->SetNonBlocking(flag != 0); return 0; }, 0);
}
intptr_t WF_SECURE_CALL SocketHandle(intptr_t ctx) { return From(ctx)->SocketHandle(); }
void WF_SECURE_CALL Close(intptr_t ctx) {
  Guarded([&] { From(ctx)->Close(); return 0; }, 0);
}
// The two unnamed arguments are ignored, but they must stay in the list because the engine calls
// through a fixed signature.
int WF_SECURE_CALL Connect(intptr_t ctx, const char* host, int timeout_ms, intptr_t, int port, intptr_t) {
  return Guarded([&] { return From(ctx)->Connect(host, timeout_ms, port); }, TlsChannel::kChannelFailed);
}
// The engine gives the table up: the connection goes, the channel (owned
// by the add-on object) stays.
void WF_SECURE_CALL Release(intptr_t ctx) { Close(ctx); }
int WF_SECURE_CALL LastError(intptr_t ctx) {
  // An exception here yields 0, not the -1 of the transfer calls.
  return Guarded([&] { return From(ctx)->LastError(); }, 0);
}

// Callers name the function type explicitly, so the compiler checks each function against its
// slot's signature before the cast to an integer erases the type.
template <class Fn>
intptr_t Address(Fn fn) {
  return reinterpret_cast<intptr_t>(fn);
}

}  // namespace

SecureChannelTable MakeChannelTable(TlsChannel* channel) {
  // The braces zero the whole table, so an entry that is not assigned below stays 0.
  SecureChannelTable table{};
  table.entry[SecureChannelTable::kSend] = Address<SecureChannelTable::SendFn>(&Send);
  table.entry[SecureChannelTable::kWaitReadable] = Address<SecureChannelTable::WaitReadableFn>(&WaitReadable);
  table.entry[SecureChannelTable::kReceiveLine] = Address<SecureChannelTable::ReceiveFn>(&ReceiveLine);
  table.entry[SecureChannelTable::kReceive] = Address<SecureChannelTable::ReceiveFn>(&Receive);
  table.entry[SecureChannelTable::kPollReadable] = Address<SecureChannelTable::PollReadableFn>(&PollReadable);
  table.entry[SecureChannelTable::kIsConnected] = Address<SecureChannelTable::IsConnectedFn>(&IsConnected);
  table.entry[SecureChannelTable::kSetNonBlocking] = Address<SecureChannelTable::SetNonBlockingFn>(&SetNonBlocking);
  table.entry[SecureChannelTable::kSocketHandle] = Address<SecureChannelTable::SocketHandleFn>(&SocketHandle);
  table.entry[SecureChannelTable::kClose] = Address<SecureChannelTable::CloseFn>(&Close);
  table.entry[SecureChannelTable::kConnect] = Address<SecureChannelTable::ConnectFn>(&Connect);
  table.entry[SecureChannelTable::kRelease] = Address<SecureChannelTable::ReleaseFn>(&Release);
  table.entry[SecureChannelTable::kLastError] = Address<SecureChannelTable::LastErrorFn>(&LastError);
  // Stored as a bare address without taking ownership. It must be the same TlsChannel pointer type
  // that From casts back to.
  table.entry[SecureChannelTable::kContext] = reinterpret_cast<intptr_t>(channel);
  return table;
}

}  // namespace wfsecure
