// The handle interface: creation, destruction, handle
// validation, setters, and the engine's event handlers.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "engine_test_util.h"
#include "imap/client_record.h"
#include "imap/client_registry.h"
#include "imap/imap_client.h"

namespace {

using wftest::EngineTest;
using wftest::EventRecorder;
using wftest::RecordedEvent;

// A failed create answers with all bits set and not with null, so callers have to compare with
// InvalidImapHandle(); a plain null test would take the failure for a client.
TEST(ImapCreateClient, NullRecordGivesAllBitsSet) {
  ImapHandle handle = ImapCreateClient(nullptr);
  EXPECT_EQ(handle, InvalidImapHandle());
  EXPECT_EQ(reinterpret_cast<uintptr_t>(handle), ~uintptr_t(0));
}

TEST(ImapCreateClient, WritesStaticIntoTheNameAndNoError) {
  ImapClientConfig config;
  std::memset(&config, 0, sizeof(config));
  // The 'x' bytes from index 8 on show how far the create writes. "STATIC:" is seven characters
  // and its NUL the eighth, so indexes 0 to 7 change and index 8 must still hold its 'x'.
  std::memset(config.name + 8, 'x', sizeof(config.name) - 8);
  ImapHandle client = ImapCreateClient(&config);
  ASSERT_NE(client, InvalidImapHandle());
  ASSERT_NE(client, nullptr);
  EXPECT_EQ(std::memcmp(config.name, "STATIC:", 8), 0);  // with its NUL
  EXPECT_EQ(config.name[8], 'x');                          // nothing more written
  EXPECT_EQ(config.error, 0u);
  EXPECT_EQ(ImapDestroyClient(client), 0u);
}

// The starting state that other tests build on. The first tag is 100, which is why expected
// command lines begin with "100 ", and the time-out is 30 seconds, so tests that wait for it to
// run out set a shorter one first.
TEST(ImapCreateClient, InitialRecord) {
  ImapClientConfig config{};
  config.log_user = 1234;
  ImapHandle client = ImapCreateClient(&config);
  ASSERT_NE(client, InvalidImapHandle());
  EXPECT_EQ(client->next_tag, 100u);
  EXPECT_EQ(client->timeout_seconds.load(), 30);
  EXPECT_EQ(client->busy.Get(), 0);
  EXPECT_EQ(client->log_user, 1234);
  EXPECT_EQ(client->log, nullptr);
  EXPECT_EQ(client->search_result.get(), nullptr);
  EXPECT_EQ(client->status_mailbox.get(), nullptr);
  EXPECT_EQ(client->last_error_text.get(), nullptr);
  EXPECT_TRUE(client->mailbox_list.empty());
  // A vector may reserve more than it was asked for, so the capacity is checked as a lower bound.
  EXPECT_GE(client->mailbox_list.capacity(), 5u);
  EXPECT_FALSE(client->monitor_running.load());
  EXPECT_TRUE(client->pause_acknowledged.IsCreated());
  EXPECT_TRUE(client->monitor_exit.IsCreated());
  EXPECT_EQ(client->engine_event_handler, &wfimap::EngineEventHandler);
  EXPECT_EQ(client->fetch_complete_handler, &wfimap::FetchCompleteHandler);
  // The index equals the constant itself, so the buffer has room for at least one byte beyond
  // kCommandBufferSize, and that byte starts out as a NUL.
  EXPECT_EQ(client->command_buffer[wfimap::kCommandBufferSize], '\0');

  EXPECT_EQ(ImapIsConnected(client), 0u);
  EXPECT_EQ(ImapGetSocketHandle(client), 0);
  EXPECT_EQ(ImapGetLastErrorText(client), nullptr);
  EXPECT_EQ(ImapGetSecureError(client), 0u);
  EXPECT_EQ(ImapDestroyClient(client), 0u);
}

// All twenty clients exist at the same time, so no address can be reused and equal handles would
// be a real fault of the create.
TEST(ImapCreateClient, ManyClientsAreDistinctAndLive) {
  std::vector<ImapHandle> clients;
  std::set<ImapHandle> distinct;
  for (int i = 0; i < 20; ++i) {
    ImapClientConfig config{};
    ImapHandle client = ImapCreateClient(&config);
    ASSERT_NE(client, InvalidImapHandle());
    clients.push_back(client);
    distinct.insert(client);
  }
  // The set drops duplicates, so two equal handles would make it smaller than the vector.
  EXPECT_EQ(distinct.size(), clients.size());
  for (ImapHandle client : clients) EXPECT_TRUE(wfimap::IsLiveClient(client));
  for (ImapHandle client : clients) EXPECT_EQ(ImapDestroyClient(client), 0u);
  // These clients are gone by now, so the answer has to come from the registry and not from
  // reading the record.
  for (ImapHandle client : clients) EXPECT_FALSE(wfimap::IsLiveClient(client));
}

// The second call gets the same 5 as a handle that was never made. No client may be created
// between the two calls, since a new one could land at the old address and make the old value a
// valid handle again.
TEST(ImapDestroyClient, SecondDestroyIsABadHandle) {
  ImapClientConfig config{};
  ImapHandle client = ImapCreateClient(&config);
  ASSERT_NE(client, InvalidImapHandle());
  EXPECT_EQ(ImapDestroyClient(client), 0u);
  EXPECT_EQ(ImapDestroyClient(client), 5u);
}

// Every operation with a handle the engine did not make (or no longer
// has) answers 5 or its neutral value, and never reads through it.
void ExpectRejected(ImapHandle bad, const char* what) {
  // Several tests share these checks; the label tells which bad handle a failure belongs to.
  SCOPED_TRACE(what);
  // The table and the values are real objects, so the 5 from ImapSetSecureChannel can't be put
  // down to a missing argument.
  SecureChannelTable table{};
  intptr_t values[2] = {1, 2};
  EXPECT_EQ(ImapConnect(bad, "127.0.0.1", 143), 5u);
  ImapDisconnect(bad);  // nothing happens
  // The 5 is not zero, so a caller that takes any non-zero answer as "connected" would be wrong
  // for a bad handle; a live client that is not connected answers 0.
  EXPECT_EQ(ImapIsConnected(bad), 5u);
  ImapSetTimeout(bad, 5);  // nothing happens
  // Null and 0 are also what a new, unconnected client gives, so these two getters can't tell a
  // bad handle from an idle client.
  EXPECT_EQ(ImapGetLastErrorText(bad), nullptr);
  EXPECT_EQ(ImapGetSocketHandle(bad), 0);
  EXPECT_EQ(ImapSetStatusCallback(bad, &EventRecorder::Callback, 0), 5u);
  EXPECT_EQ(ImapSetFetchCallback(bad, nullptr, 0), 5u);
  EXPECT_EQ(ImapSetFullCommandLog(bad, 1), 5u);
  EXPECT_EQ(ImapSetSecureChannel(bad, &table, values), 5u);
  EXPECT_EQ(ImapGetSecureError(bad), 5u);
  EXPECT_EQ(ImapDestroyClient(bad), 5u);
}

TEST(HandleValidation, NullHandle) { ExpectRejected(nullptr, "null"); }

// This is the value a failed create returns, so a caller that goes on without checking it ends up
// here.
TEST(HandleValidation, AllBitsSet) { ExpectRejected(InvalidImapHandle(), "-1"); }

// The pointer was a valid handle a moment ago and is neither null nor all bits set, so no test of
// the value alone can refuse it.
TEST(HandleValidation, DestroyedHandle) {
  ImapClientConfig config{};
  ImapHandle client = ImapCreateClient(&config);
  ASSERT_NE(client, InvalidImapHandle());
  ASSERT_EQ(ImapDestroyClient(client), 0u);
  ExpectRejected(client, "destroyed");
}

TEST(HandleValidation, RandomPointers) {
  // Readable memory that is no client, and addresses that are not mapped.
  char bytes[sizeof(void*) * 64] = {};
  ExpectRejected(reinterpret_cast<ImapHandle>(bytes), "stack bytes");
  // Reading through an unmapped address would normally end the process, so getting past these
  // calls is part of the check.
  ExpectRejected(reinterpret_cast<ImapHandle>(uintptr_t(0x1234)), "0x1234");
  ExpectRejected(reinterpret_cast<ImapHandle>(uintptr_t(0x7ffe1230)), "0x7ffe1230");
  // With a live client in place, the next pointer lies four bytes past a valid handle. Only an
  // exact match refuses it; a check by address range would let it through.
  ImapClientConfig config{};
  ImapHandle client = ImapCreateClient(&config);
  ASSERT_NE(client, InvalidImapHandle());
  // A pointer into a live client is not its handle.
  ExpectRejected(reinterpret_cast<ImapHandle>(reinterpret_cast<char*>(client) + 4), "inside a client");
  EXPECT_EQ(ImapDestroyClient(client), 0u);
}

TEST_F(EngineTest, SettersStoreAndAnswerZero) {
  // ImapSetTimeout returns nothing, so the stored field is the only sign that the value arrived.
  ImapSetTimeout(client_, 7);
  EXPECT_EQ(client_->timeout_seconds.load(), 7);
  EXPECT_EQ(ImapSetFullCommandLog(client_, 1), 0u);
  EXPECT_EQ(client_->full_command_log, 1u);
  // The lambda captures nothing, which lets it convert to a plain function pointer. The cast in
  // the comparison below makes the same conversion.
  auto fetch = [](uint32_t, EnvelopeRecord*, uint32_t, intptr_t) -> int { return 0; };
  EXPECT_EQ(ImapSetFetchCallback(client_, fetch, 99), 0u);
  EXPECT_EQ(client_->fetch_callback, static_cast<ImapFetchCallback>(fetch));
  EXPECT_EQ(client_->fetch_user, 99);
  // Null is accepted as a callback and the user value is stored all the same; the 5 here is that
  // user value, not an error.
  EXPECT_EQ(ImapSetStatusCallback(client_, nullptr, 5), 0u);
  EXPECT_EQ(client_->status_callback, nullptr);
  EXPECT_EQ(client_->status_user, 5);
}

TEST_F(EngineTest, DisconnectOfANewClientIsHarmless) {
  // Raised by hand to look like a command in progress. If the disconnect left the count up, later
  // commands on this client would be refused as busy.
  client_->busy.Increment();
  ImapDisconnect(client_);
  EXPECT_EQ(client_->busy.Get(), 0);
  EXPECT_EQ(ImapIsConnected(client_), 0u);
}

// The record passes to the client's mailbox_list, so it has to come from new and the test must not
// delete it.
TEST_F(EngineTest, EventOneForwardsTheRecordAndKeepsIt) {
  MailboxRecord* record = new MailboxRecord;
  // Five letters and the NUL.
  record->fields.name = new char[6];
  std::memcpy(record->fields.name, "INBOX", 6);
  wfimap::RaiseEvent(client_, kImapEventMailbox, reinterpret_cast<intptr_t>(record), 0);
  std::vector<RecordedEvent> seen = events_.events();
  ASSERT_EQ(seen.size(), 1u);
  // The callback gets the very pointer the list keeps, not a copy.
  EXPECT_EQ(seen[0], (RecordedEvent{1, reinterpret_cast<intptr_t>(record), 0}));
  ASSERT_EQ(client_->mailbox_list.size(), 1u);
  EXPECT_EQ(client_->mailbox_list[0].get(), record);  // freed with the client
}

TEST_F(EngineTest, EventSevenReplacesTheSearchResultSilently) {
  wfimap::RaiseEvent(client_, kImapEventSearch, reinterpret_cast<intptr_t>("1 2 3"), 0);
  ASSERT_NE(client_->search_result.get(), nullptr);
  EXPECT_STREQ(client_->search_result.get(), "1 2 3");
  wfimap::RaiseEvent(client_, kImapEventSearch, reinterpret_cast<intptr_t>(""), 0);
  EXPECT_STREQ(client_->search_result.get(), "1 2 3");  // an empty text leaves it
  // The new text replaces the old one; had it been appended, the result would read "1 2 34".
  wfimap::RaiseEvent(client_, kImapEventSearch, reinterpret_cast<intptr_t>("4"), 0);
  EXPECT_STREQ(client_->search_result.get(), "4");
  EXPECT_TRUE(events_.events().empty());  // never forwarded
}

TEST_F(EngineTest, OtherEventsAreForwardedUnchanged) {
  wfimap::RaiseEvent(client_, kImapEventExists, 0, 5);
  wfimap::RaiseEvent(client_, kImapEventLiteral, 100, 40);
  wfimap::RaiseEvent(client_, kImapEventExpunge, 0, 3);
  // Each row holds the event number and its two values. Exists, literal and expunge arrive as 2,
  // 10 and 12, in the order they were raised.
  std::vector<RecordedEvent> expected = {{2, 0, 5}, {10, 100, 40}, {12, 0, 3}};
  EXPECT_EQ(events_.events(), expected);
}

// Carries data both ways between a test and RecordFetch: the answer to give goes in, the last
// number and items and the count of calls come out.
struct FetchCalls {
  int calls = 0;
  int answer = 0;
  uint32_t number = 0;
  uint32_t items = 0;
};

// The user value registered with the callback is the address of the test's FetchCalls, so the cast
// back is valid only with such a registration.
int RecordFetch(uint32_t number, EnvelopeRecord*, uint32_t items, intptr_t user) {
  FetchCalls* calls = reinterpret_cast<FetchCalls*>(user);
  ++calls->calls;
  calls->number = number;
  calls->items = items;
  return calls->answer;
}

TEST_F(EngineTest, FetchCompleteCallsTheFetchCallbackDuringACommand) {
  FetchCalls calls;
  ASSERT_EQ(ImapSetFetchCallback(client_, &RecordFetch, reinterpret_cast<intptr_t>(&calls)), 0u);
  EnvelopeRecord record;
  // The handler is called straight through the client's pointer, without a server. An answer of 0
  // from the callback means that no event follows.
  EXPECT_EQ(client_->fetch_complete_handler(7, &record, 0x11, client_), 0);
  EXPECT_EQ(calls.calls, 1);
  EXPECT_EQ(calls.number, 7u);
  EXPECT_EQ(calls.items, 0x11u);
  EXPECT_TRUE(events_.events().empty());

  calls.answer = 100;  // the owner also wants event 9
  // The callback's 100 only decides whether the event is raised; the handler itself still returns
  // 0.
  EXPECT_EQ(client_->fetch_complete_handler(8, &record, 0x11, client_), 0);
  EXPECT_EQ(calls.calls, 2);
  // Event 9 carries the record's address first and the message number second. The list has one row
  // because the earlier call, answered with 0, raised nothing.
  std::vector<RecordedEvent> expected = {{9, reinterpret_cast<intptr_t>(&record), 8}};
  EXPECT_EQ(events_.events(), expected);
}

TEST_F(EngineTest, FetchCompleteWithAPauseRequestCallsTheFetchCallback) {
  FetchCalls calls;
  ASSERT_EQ(ImapSetFetchCallback(client_, &RecordFetch, reinterpret_cast<intptr_t>(&calls)), 0u);
  // Set by hand, without a real pause. The request must not keep a finished record from reaching
  // the callback.
  client_->pause_request = true;
  EnvelopeRecord record;
  EXPECT_EQ(client_->fetch_complete_handler(3, &record, 1, client_), 0);
  client_->pause_request = false;
  EXPECT_EQ(calls.calls, 1);
}

}  // namespace
