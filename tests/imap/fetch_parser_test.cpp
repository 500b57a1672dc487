// ParseFetch into the EnvelopeRecord: items, flags, envelopes with their
// address lists and decoded texts, accumulation per message number, the
// literals (from the scripted server), and the fetch-complete routing.
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine_test_util.h"
#include "imap/client_record.h"
#include "imap/address_list.h"
#include "imap/envelope_record.h"
#include "imap/fetch_parser.h"
#include "imap/memory_source.h"
#include "imap/response_reader.h"
#include "support/fake_imap_server.h"

namespace {

using wfbase::ByteText;
using wftest::EngineTest;
using wftest::FakeImapServer;
using wftest::RecordedEvent;

// Keeps a null text apart from an empty one: null prints as "<null>", so a check against "" passes
// only for a value that was set and is empty. The copy goes by length and not by terminator, so
// NUL bytes inside a value survive into the comparison.
std::string Text(const ByteText& text) { return text ? std::string(text.get(), text.length()) : "<null>"; }

// Records the fetch callback's calls in three parallel vectors, where index i in each belongs to
// the same call. It takes no lock, unlike EventRecorder, because the tests expect these calls on
// their own thread.
struct FetchCalls {
  std::vector<uint32_t> numbers;
  std::vector<uint32_t> items;
  std::vector<uint32_t> threads;
  // What the callback returns to the engine. With 0 a command's fetch stays with the callback
  // alone; with 100 event 9 is raised for it as well.
  int answer = 0;
  static int Callback(uint32_t number, EnvelopeRecord*, uint32_t items, intptr_t user) {
    FetchCalls* self = reinterpret_cast<FetchCalls*>(user);
    self->numbers.push_back(number);
    self->items.push_back(items);
    self->threads.push_back(platform::CurrentThreadId());
    return self->answer;
  }
};

class FetchParserTest : public EngineTest {
 protected:
  // The base must run first, since it creates the client that the callback is installed on. The
  // client keeps the address of calls_, which stays valid because TearDown destroys the client
  // before the fixture's members go.
  void SetUp() override {
    EngineTest::SetUp();
    ImapSetFetchCallback(client_, &FetchCalls::Callback, reinterpret_cast<intptr_t>(&calls_));
  }
  // A response without literals: the source is never asked for anything.
  int Parse(const std::string& text) {
    // Holds zero bytes and is there because ParseFetch wants a source for literals. Text passed to
    // Parse must therefore carry no {n} literal; those cases use the scripted server or a filled
    // MemorySource.
    wfimap::MemorySource nothing(nullptr, 0, client_);
    ByteText line = ByteText::TryCopy(text.c_str());
    return wfimap::ParseFetch(client_, &line, line.length(), &nothing);
  }
  // Valid only once a response has been parsed: current_record is a pointer that can be empty, as
  // it is after reset(), so tests that reset it check it before calling this.
  EnvelopeRecord& Record() { return *client_->current_record; }
  FetchCalls calls_;
};

TEST_F(FetchParserTest, UidFlagsAndSize) {
  ASSERT_EQ(Parse("* 12 FETCH (UID 4711 FLAGS (\\Seen \\Flagged) RFC822.SIZE 2048)"), 0);
  EXPECT_EQ(Record().number, 12u);
  EXPECT_EQ(Record().uid, 4711u);
  // The flags are a bit set: \Seen is 1 and \Flagged is 4, which together give 5.
  EXPECT_EQ(Record().flags, 5u);
  EXPECT_EQ(Record().size, 2048u);
  // One bit for each item received: 0x2 for UID, 0x4 for FLAGS and 0x20 for RFC822.SIZE add up to
  // 0x26. The callback is given the same value.
  EXPECT_EQ(Record().items_present, 0x26u);
  EXPECT_EQ(calls_.numbers, (std::vector<uint32_t>{12}));
  EXPECT_EQ(calls_.items, (std::vector<uint32_t>{0x26}));
}

TEST_F(FetchParserTest, FlagNamesInAnyCaseAndOthersIgnored) {
  // The first row gives 1 + 2 + 4 = 7 for \Seen, \Deleted and \Flagged; the second gives 56, the
  // sum of the three other bits 8, 16 and 32. Keywords and unknown names add nothing.
  const struct {
    const char* list;
    uint32_t flags;
  } rows[] = {
      {"(\\seen \\DELETED \\Flagged)", 7},
      {"(\\Answered \\Recent \\Draft)", 56},
      {"($Forwarded \\Seen NonJunk \\Unknown)", 1},
      {"()", 0},
      {"(\\Seen) \\Draft", 1},  // stops at the ")"
  };
  for (size_t i = 0; i < sizeof(rows) / sizeof(rows[0]); ++i) {
    // Starts at a value no row expects, so the "()" row passes only if ParseFlagList writes the 0
    // itself.
    uint32_t flags = 99;
    // The parser takes the text after the opening parenthesis, hence the + 1.
    wfimap::ParseFlagList(rows[i].list + 1, &flags);
    EXPECT_EQ(flags, rows[i].flags) << "row " << i << ": " << rows[i].list;
  }
}

TEST_F(FetchParserTest, AnEnvelopeWithAddressListsAndADecodedSubject) {
  // The ten fields stand in fixed order: date, subject, from, sender, reply-to, to, cc, bcc,
  // in-reply-to, message-id. A NIL still takes its place, so one field missed would shift all
  // those after it.
  ASSERT_EQ(Parse("* 1 FETCH (ENVELOPE (\"Mon, 3 Mar 2025 09:15:00 +0100\" "
                  "\"=?UTF-8?Q?Gr=C3=BC=C3=9Fe?= aus Bern\" "
                  "((\"=?ISO-8859-1?Q?J=F6rg?= Example\" NIL \"joerg\" \"example.com\")) "
                  "((NIL NIL \"sender\" \"example.com\")) NIL "
                  "((\"To One\" NIL \"one\" \"example.org\")(NIL NIL \"two\" \"example.org\")) "
                  "NIL NIL \"<parent@example.com>\" \"<id@example.com>\") UID 9)"),
            0);
  const EnvelopeRecord& r = Record();
  EXPECT_EQ(r.items_present, 0x12u);
  EXPECT_EQ(Text(r.date), "Mon, 3 Mar 2025 09:15:00 +0100");
  EXPECT_EQ(Text(r.subject), "Gr\xC3\xBC\xC3\x9F" "e aus Bern");
  // The decoded subject is shorter than its encoded form. The stored length must be that of the
  // decoded text, or callers that go by length would read past its end.
  EXPECT_EQ(r.subject.length(), std::strlen(r.subject.get()));
  ASSERT_TRUE(r.from);
  // The encoded word is undone but the bytes keep their own charset: \xF6 is the ISO-8859-1
  // letter, not its two-byte UTF-8 form.
  EXPECT_EQ(Text(r.from->personal_name), "J\xF6rg Example");
  EXPECT_EQ(Text(r.from->mailbox_name), "joerg");
  EXPECT_EQ(Text(r.from->host_name), "example.com");
  EXPECT_FALSE(r.from->source_route);
  EXPECT_FALSE(r.from->next);
  ASSERT_TRUE(r.sender);
  EXPECT_EQ(Text(r.sender->mailbox_name), "sender");
  EXPECT_FALSE(r.reply_to);  // NIL
  ASSERT_TRUE(r.to);
  EXPECT_EQ(Text(r.to->personal_name), "To One");
  ASSERT_TRUE(r.to->next);
  EXPECT_EQ(Text(r.to->next->mailbox_name), "two");
  EXPECT_FALSE(r.to->next->next);
  EXPECT_FALSE(r.cc);
  EXPECT_FALSE(r.bcc);
  EXPECT_EQ(Text(r.in_reply_to), "<parent@example.com>");
  EXPECT_EQ(Text(r.message_id), "<id@example.com>");
  EXPECT_EQ(r.uid, 9u);  // the scan goes on after the envelope
}

TEST_F(FetchParserTest, GroupSyntaxGivesOrdinaryRecords) {
  // In IMAP an address without a host opens a group, with the group's name as its mailbox, and one
  // of four NILs closes it. Both stay in the list as records, so the one real address here yields
  // three. Code that walks a list must expect a null host_name and a null mailbox_name.
  ASSERT_EQ(Parse("* 1 FETCH (ENVELOPE (NIL NIL ((NIL NIL \"team\" NIL)(\"A\" NIL \"a\" \"x.org\")(NIL NIL NIL NIL)) "
                  "NIL NIL NIL NIL NIL NIL NIL))"),
            0);
  const AddressRecord* a = Record().from.get();
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(Text(a->mailbox_name), "team");
  EXPECT_FALSE(a->host_name);
  ASSERT_NE(a->next, nullptr);
  EXPECT_EQ(Text(a->next->mailbox_name), "a");
  ASSERT_NE(a->next->next, nullptr);
  EXPECT_FALSE(a->next->next->mailbox_name);
  EXPECT_FALSE(a->next->next->next);
}

TEST_F(FetchParserTest, ResponsesForOneMessageAccumulateAndAnotherNumberClears) {
  // The second response adds to the record because its number is again 3: 0x2 for UID and 0x4 for
  // FLAGS make 0x6. Number 4 then starts from an empty record, so the UID 30 cannot pass for the
  // new message's.
  Parse("* 3 FETCH (UID 30)");
  Parse("* 3 FETCH (FLAGS (\\Seen))");
  EXPECT_EQ(Record().uid, 30u);
  EXPECT_EQ(Record().flags, 1u);
  EXPECT_EQ(Record().items_present, 0x6u);
  Parse("* 4 FETCH (RFC822.SIZE 10)");
  EXPECT_EQ(Record().number, 4u);
  EXPECT_EQ(Record().uid, 0u);
  EXPECT_EQ(Record().flags, 0u);
  EXPECT_EQ(Record().items_present, 0x20u);
  EXPECT_EQ(calls_.numbers, (std::vector<uint32_t>{3, 3, 4}));
  // The callback runs once per response and gets the bits gathered so far, not just those of the
  // latest response: the second call reports 0x6 although it brought only FLAGS.
  EXPECT_EQ(calls_.items, (std::vector<uint32_t>{0x2, 0x6, 0x20}));
}

TEST_F(FetchParserTest, InternalDateAndQuotedValues) {
  Parse("* 2 FETCH (INTERNALDATE \"04-Mar-2025 10:00:00 +0000\" BODY[1] \"short\" RFC822.HEADER NIL)");
  EXPECT_EQ(Text(Record().internal_date), "04-Mar-2025 10:00:00 +0000");
  EXPECT_EQ(Text(Record().section), "1");
  EXPECT_EQ(Text(Record().section_content), "short");
  EXPECT_FALSE(Record().header);
  // All three bits are set although RFC822.HEADER was NIL: here the bit says that the item was
  // answered, and the null header says that there was no value. RFC822 itself behaves differently,
  // as TheMessageBitOnlyWithTheMessage shows.
  EXPECT_EQ(Record().items_present, 0x8u | 0x800u | 0x40u);
}

TEST_F(FetchParserTest, ABodyStructureItemBecomesTheTree) {
  Parse("* 1 FETCH (BODYSTRUCTURE ((\"text\" \"plain\" (\"charset\" \"us-ascii\") NIL NIL \"7bit\" 65 5 NIL NIL NIL NIL)"
        "(\"text\" \"html\" NIL NIL NIL \"quoted-printable\" 300 9 NIL NIL NIL NIL) \"alternative\" "
        "(\"boundary\" \"b1\") NIL NIL NIL) UID 5)");
  const BodyStructureNode* root = Record().body_structure.get();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->multipart, 1u);
  EXPECT_EQ(Text(root->subtype), "alternative");
  ASSERT_NE(root->first_child, nullptr);
  EXPECT_EQ(Text(root->first_child->part_number), "1");
  EXPECT_EQ(Text(root->first_child->next_sibling->subtype), "html");
  // 0x100 for BODYSTRUCTURE and 0x2 for the UID after it, which is reached only if the scan finds
  // the structure's real end.
  EXPECT_EQ(Record().items_present, 0x102u);
  // BODY without brackets is the structure again, under its own bit 0x200. The message number is
  // unchanged, so the record is not cleared, yet the new tree takes the place of the multipart
  // one.
  Parse("* 1 FETCH (BODY (\"text\" \"plain\" NIL NIL NIL \"7bit\" 5 1))");
  EXPECT_EQ(Record().items_present & 0x200u, 0x200u);
  EXPECT_EQ(Text(Record().body_structure->type), "text");
}

TEST_F(FetchParserTest, TheMonitorsFetchRaisesEvent9AndACommandsGoesToTheFetchCallback) {
  FakeImapServer server;
  // The first FETCH comes right after the greeting with no command running, so the monitor thread
  // reads it. Commands are tagged from 100 upwards, which is why the script can name 100 and 101
  // in advance.
  server.Send("* OK\r\n")
      .Send("* 7 FETCH (FLAGS (\\Seen))\r\n")
      .Expect("100 FETCH 8 (FLAGS)")
      .Send("* 8 FETCH (FLAGS (\\Deleted))\r\n100 OK\r\n")
      .Expect("101 FETCH 9 (FLAGS)")
      .Send("* 9 FETCH (FLAGS (\\Draft))\r\n101 OK\r\n")
      .HoldSilent();
  ConnectTo(server);
  // The monitor works on a thread of its own, so the event has to be waited for before it can be
  // counted.
  ASSERT_TRUE(events_.WaitFor(9, 1));
  std::vector<RecordedEvent> nines = events_.events(9);
  ASSERT_EQ(nines.size(), 1u);
  // For event 9 the second value is the message number and the first is the address of the record.
  EXPECT_EQ(nines[0].value2, 7);
  EXPECT_TRUE(calls_.numbers.empty());  // read by the monitor: no fetch callback

  EnvelopeRecord* record = nullptr;
  ASSERT_EQ(ImapFetch(client_, "8", "(FLAGS)", &record, 0), 0u);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->number, 8u);
  EXPECT_EQ(record->flags, 2u);
  EXPECT_EQ(calls_.numbers, (std::vector<uint32_t>{8}));
  // The callback runs inside ImapFetch, on the thread that made the call.
  EXPECT_EQ(calls_.threads[0], platform::CurrentThreadId());
  EXPECT_EQ(events_.events(9).size(), 1u);  // not raised for the command's own

  calls_.answer = 100;  // the owner also wants event 9
  ASSERT_EQ(ImapFetch(client_, "9", "(FLAGS)", &record, 0), 0u);
  nines = events_.events(9);
  ASSERT_EQ(nines.size(), 2u);
  // The event carries the same address that ImapFetch hands out, so event and caller see one
  // record and not two copies.
  EXPECT_EQ(nines[1], (RecordedEvent{9, reinterpret_cast<intptr_t>(record), 9}));
  ImapDisconnect(client_);
  server.Stop();
  // The text after << is evaluated only when the check fails, so an empty list is not indexed. The
  // server is stopped before its list is read.
  EXPECT_TRUE(server.mismatches().empty()) << server.mismatches()[0];
}

TEST_F(FetchParserTest, TheRecordHandedOutIsNotTouchedByTheMonitor) {
  FakeImapServer server;
  // The pause separates the completion of command 100 from the response for message 2. The latter
  // then arrives when no command is waiting and falls to the monitor.
  server.Send("* OK\r\n")
      .Expect("100 FETCH 1 RFC822")
      .Send("* 1 FETCH (RFC822 {5}\r\nhello)\r\n100 OK\r\n")
      .Pause(50)
      .Send("* 2 FETCH (FLAGS (\\Seen))\r\n")  // another message: would clear a shared record
      .HoldSilent();
  ConnectTo(server);
  EnvelopeRecord* record = nullptr;
  ASSERT_EQ(ImapFetch(client_, "1", "RFC822", &record, 0), 0u);
  ASSERT_NE(record, nullptr);
  ASSERT_TRUE(events_.WaitFor(9, 1));
  // The monitor filled a record of its own. Had it used the one handed out, the change of number
  // from 1 to 2 would have cleared the message the caller is still reading.
  EXPECT_NE(events_.events(9)[0].value1, reinterpret_cast<intptr_t>(record));
  EXPECT_EQ(events_.events(9)[0].value2, 2);
  EXPECT_EQ(record->number, 1u);
  EXPECT_EQ(Text(record->message), "hello");
  ImapDisconnect(client_);
  server.Stop();
}

TEST_F(FetchParserTest, LiteralsOfEveryKindFromTheNetwork) {
  // 14 bytes of header and blank line, 9000 of body and 2 for the last line break: 9016 in all,
  // the size announced in the literal.
  const std::string message = "Subject: m\r\n\r\n" + std::string(9000, 'z') + "\r\n";
  const std::string size = std::to_string(message.size());
  FakeImapServer server;
  // The pieces break the large literal at 4000 bytes, so it has to be put together from several
  // reads. The other items follow on the rest of the line after a literal, and two literals stand
  // inside the envelope. The "\0ab\0" string needs its explicit length, since it would otherwise
  // end at the first NUL.
  server.Send("* OK\r\n")
      .Expect("100 FETCH 1 (RFC822 RFC822.HEADER RFC822.TEXT BODY[2] ENVELOPE)")
      .SendPieces({"* 1 FETCH (RFC822 {" + size + "}\r\n", message.substr(0, 4000), message.substr(4000),
                   " RFC822.HEADER {12}\r\nSubject: m\r\n RFC822.TEXT {3}\r\nxyz BODY[2] {4}\r\n",
                   std::string("\0ab\0", 4) +
                       " ENVELOPE (NIL {7}\r\nLiteral (({3}\r\nBob NIL \"b\" \"x.org\")) NIL NIL NIL NIL NIL NIL NIL)"
                       " BINARY[3] {8}\r\n100 NO x\r\n)\r\n",
                   "100 OK done\r\n"},
                  20)
      .HoldSilent();
  ConnectTo(server);
  EnvelopeRecord* record = nullptr;
  ASSERT_EQ(ImapFetch(client_, "1", "(RFC822 RFC822.HEADER RFC822.TEXT BODY[2] ENVELOPE)", &record, 0), 0u);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(Text(record->message), message);
  // The response holds no RFC822.SIZE; the size comes from the length of the message literal. The
  // size bit 0x20 stays clear all the same, as the check of items_present below shows.
  EXPECT_EQ(record->size, message.size());
  EXPECT_EQ(Text(record->header), "Subject: m\r\n");
  EXPECT_EQ(Text(record->text), "xyz");
  EXPECT_EQ(Text(record->section), "2");
  EXPECT_EQ(record->section_content.length(), 4u);  // NUL bytes kept
  EXPECT_EQ(std::string(record->section_content.get(), 4), std::string("\0ab\0", 4));
  EXPECT_EQ(Text(record->subject), "Literal");
  ASSERT_TRUE(record->from);
  EXPECT_EQ(Text(record->from->personal_name), "Bob");
  EXPECT_EQ(record->items_present, 0x80u | 0x40u | 0x400u | 0x800u | 0x10u);
  EXPECT_TRUE(log_.Contains("Getting " + size + " Bytes.\r\n"));
  const std::vector<RecordedEvent> progress = events_.events(10);
  ASSERT_GE(progress.size(), 2u);
  // Event 10 reports progress: the first one carries the announced size, 9016, and the last one is
  // all zeros to mark the end.
  EXPECT_EQ(progress.front(), (RecordedEvent{10, static_cast<intptr_t>(message.size()), 0}));
  EXPECT_EQ(progress.back(), (RecordedEvent{10, 0, 0}));
  // The unknown item's literal ("100 NO x") was read as data: the command
  // completed on the real line.
  EXPECT_EQ(ImapGetLastErrorText(client_), nullptr);
  ImapDisconnect(client_);
  server.Stop();
  EXPECT_TRUE(server.mismatches().empty()) << server.mismatches()[0];
}

TEST_F(FetchParserTest, APartialFetchsOriginIsSteppedOver) {
  FakeImapServer server;
  // The request names origin and length, <0.5>, but the answer only the origin, <0>. It stands
  // between the section and its literal and must be skipped for the {5} to be found. The five
  // bytes "100 O" look like the start of the command's completion, so reading them as a line would
  // go wrong.
  server.Send("* OK\r\n")
      .Expect("100 FETCH 1 BODY[]<0.5>")
      .Send("* 1 FETCH (BODY[]<0> {5}\r\n100 O UID 3)\r\n100 OK\r\n")
      .HoldSilent();
  ConnectTo(server);
  EnvelopeRecord* record = nullptr;
  ASSERT_EQ(ImapFetch(client_, "1", "BODY[]<0.5>", &record, 0), 0u);
  ASSERT_NE(record, nullptr);
  // Empty and not "<null>": BODY[] names the whole message, and the section is stored as an empty
  // text without the origin.
  EXPECT_EQ(Text(record->section), "");
  EXPECT_EQ(Text(record->section_content), "100 O");
  EXPECT_EQ(record->uid, 3u);
  ImapDisconnect(client_);
  server.Stop();
}

TEST_F(FetchParserTest, AnRfc822WithoutTheLineAfterItEndsTheResponse) {
  FakeImapServer server;
  // The literal is complete with its four bytes, but the connection closes before the rest of the
  // response line, which should hold at least the closing parenthesis.
  server.Send("* OK\r\n").Expect("100 FETCH 1 RFC822").Send("* 1 FETCH (RFC822 {4}\r\nabcd").Close();
  ConnectTo(server);
  EnvelopeRecord* record = nullptr;
  EXPECT_NE(ImapFetch(client_, "1", "RFC822", &record, 0), 0u);
  EXPECT_TRUE(log_.Contains("Next Line was not sent.\r\n"));
  // The command failed, so the test looks at the client's own record rather than the one from
  // ImapFetch. The message that did arrive is kept there.
  ASSERT_TRUE(client_->current_record);
  EXPECT_EQ(Text(client_->current_record->message), "abcd");
  EXPECT_EQ(calls_.numbers, (std::vector<uint32_t>{1}));  // the handler still ran
  server.Stop();
}

TEST_F(FetchParserTest, AFetchCommandClearsTheRecordFirst) {
  // Leaves UID 55 in the record for message 5. The command below asks for the same number, so a
  // change of number cannot be what clears it; only the start of the command can.
  Parse("* 5 FETCH (UID 55)");
  FakeImapServer server;
  server.Send("* OK\r\n").Expect("100 FETCH 5 (FLAGS)").Send("* 5 FETCH (FLAGS (\\Seen))\r\n100 OK\r\n").HoldSilent();
  ConnectTo(server);
  EnvelopeRecord* record = nullptr;
  ASSERT_EQ(ImapFetch(client_, "5", "(FLAGS)", &record, 0), 0u);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->uid, 0u);  // not carried over from before the command
  EXPECT_EQ(record->items_present, 0x4u);
  ImapDisconnect(client_);
  server.Stop();
}

// Messages fetched one after another: each is received into the buffer
// of the one before (the record's old message, handed on when the record
// is cleared), and each record holds exactly its own message, whether the
// next comes with the next FETCH or in the same one.
TEST_F(FetchParserTest, EachMessageIsReceivedIntoTheBufferOfTheOneBefore) {
  // The sizes fall from one message to the next, 9016, 7016 and 6016 bytes, so the first buffer is
  // large enough for the two after it. The last has only 17.
  const std::string first = "Subject: 1\r\n\r\n" + std::string(9000, 'a') + "\r\n";
  const std::string second = "Subject: 2\r\n\r\n" + std::string(7000, 'b') + "\r\n";
  const std::string third = "Subject: 3\r\n\r\n" + std::string(6000, 'c') + "\r\n";
  const std::string tiny = "Subject: 4\r\n\r\nd\r\n";
  auto response = [](int number, const std::string& message) {
    return "* " + std::to_string(number) + " FETCH (RFC822 {" + std::to_string(message.size()) + "}\r\n";
  };
  // Copies the text and notes the buffer's address during the call. A FETCH of 2:3 returns one
  // record, which by then holds message 3, so message 2 can be seen only from inside the callback.
  struct Copies {
    std::vector<std::string> messages;
    std::vector<const char*> buffers;
    static int Callback(uint32_t, EnvelopeRecord* record, uint32_t, intptr_t user) {
      Copies* self = reinterpret_cast<Copies*>(user);
      self->messages.push_back(Text(record->message));
      self->buffers.push_back(record->message.get());
      return 0;
    }
  } copies;
  // Replaces the callback the fixture installed, so calls_ stays empty here. The struct lives on
  // this function's stack and must outlast the last fetch.
  ImapSetFetchCallback(client_, &Copies::Callback, reinterpret_cast<intptr_t>(&copies));
  FakeImapServer server;
  server.Send("* OK\r\n")
      .Expect("100 FETCH 1 RFC822")
      .Send(response(1, first) + first + ")\r\n100 OK\r\n")
      .Expect("101 FETCH 2:3 RFC822")
      // Part of the literal comes with its line, the rest in pieces.
      .SendPieces({response(2, second) + second.substr(0, 3000), second.substr(3000, 2000), second.substr(5000),
                   ")\r\n" + response(3, third) + third + ")\r\n101 OK\r\n"},
                  40)
      .Expect("102 FETCH 4 RFC822")
      .Send(response(4, tiny) + tiny + ")\r\n102 OK\r\n")
      .HoldSilent();
  ConnectTo(server);
  EnvelopeRecord* record = nullptr;
  ASSERT_EQ(ImapFetch(client_, "1", "RFC822", &record, 0), 0u);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(Text(record->message), first);
  ASSERT_EQ(ImapFetch(client_, "2:3", "RFC822", &record, 0), 0u);
  EXPECT_EQ(Text(record->message), third);
  // The buffer still has bytes of the longer message 2 beyond this point, 7016 against 6016, so
  // the terminator must be written anew. The comparison above goes by length and would not notice
  // a missing one.
  EXPECT_EQ(record->message.get()[third.size()], '\0');
  ASSERT_EQ(ImapFetch(client_, "4", "RFC822", &record, 0), 0u);
  EXPECT_EQ(Text(record->message), tiny);  // too small for the big buffer: its own
  EXPECT_EQ(copies.messages, (std::vector<std::string>{first, second, third, tiny}));
  ASSERT_EQ(copies.buffers.size(), 4u);
  EXPECT_EQ(copies.buffers[1], copies.buffers[0]);
  EXPECT_EQ(copies.buffers[2], copies.buffers[0]);
  ImapDisconnect(client_);
  server.Stop();
  EXPECT_TRUE(server.mismatches().empty()) << server.mismatches()[0];
}

TEST_F(FetchParserTest, HostileShapesEndCleanly) {
  // Responses cut off in the middle of an item, one without a message number, and one whose
  // numbers do not fit 32 bits: 4294967296 is 2 to the power of 32. Only the return value is
  // checked: ParseFetch gives 0 for damaged input too, so 0 does not mean that the items were
  // filled.
  const char* const lines[] = {
      "* 1 FETCH (ENVELOPE (",
      "* 1 FETCH (ENVELOPE NIL)",
      "* 1 FETCH (ENVELOPE (NIL NIL ((((((((",
      "* 1 FETCH (ENVELOPE (NIL NIL (NIL",
      "* 1 FETCH (UID",
      "* 1 FETCH (RFC822.SIZE",
      "* 1 FETCH (BODY[",
      "* 1 FETCH (BODY[1]<0",
      "* 1 FETCH (BODYSTRUCTURE",
      "* 1 FETCH (FLAGS",
      "* FETCH",
      "* 99999999999999 FETCH (UID 4294967296)",
  };
  for (const char* line : lines) {
    EXPECT_EQ(Parse(line), 0) << line;
  }
  // 20000 addresses in one list: the parser stops adding records at kMaxAddressesPerList, which
  // bounds what a server can make the client allocate.
  std::string many = "* 1 FETCH (ENVELOPE (NIL NIL (";
  for (int i = 0; i < 20000; ++i) many += "(NIL NIL \"a\" \"b\")";
  many += ") NIL NIL NIL NIL NIL NIL NIL))";
  EXPECT_EQ(Parse(many), 0);
  size_t count = 0;
  for (const AddressRecord* a = Record().from.get(); a != nullptr; a = a->next.get()) ++count;
  EXPECT_EQ(count, wfimap::kMaxAddressesPerList);
}

// Whole FETCH responses as servers send them, replayed from memory: the
// structure's fields where they stand.
struct ServerResponseRow {
  const char* name;
  const char* stream;  // the responses and the completion
  // The checks are lambdas without captures, which convert to this pointer type. They return void
  // as ASSERT_ needs; a failed ASSERT_ leaves only that check, and the loop goes on with the next
  // row.
  void (*check)(const EnvelopeRecord& record);
};

// Counts from 1, like IMAP part numbers, so Nth(first_child, 2) is the second part. It returns a
// reference and so has no null to give back; a part that is missing, or an empty list, throws
// instead, which gtest reports as a failure.
const BodyStructureNode& Nth(const BodyStructureNode* node, int index) {
  for (int i = 1; i < index && node != nullptr; ++i) node = node->next_sibling.get();
  if (node == nullptr) throw std::runtime_error("no such part");
  return *node;
}

const ServerResponseRow kServerResponseRows[] = {
    {"Dovecot: a forwarded multipart message with a CSV file in it",
     "* 1 FETCH (UID 1 BODYSTRUCTURE ((\"text\" \"plain\" (\"charset\" \"us-ascii\") NIL NIL \"7bit\" 15 0 NIL NIL "
     "NIL NIL)(\"message\" \"rfc822\" NIL NIL NIL \"7bit\" 353 (NIL \"figures\" ((\"Carol\" NIL \"carol\" "
     "\"example.net\")) ((\"Carol\" NIL \"carol\" \"example.net\")) ((\"Carol\" NIL \"carol\" \"example.net\")) "
     "((NIL NIL \"sender\" \"example.com\")) NIL NIL NIL NIL) ((\"text\" \"plain\" (\"charset\" \"us-ascii\") NIL "
     "NIL \"7bit\" 12 0 NIL NIL NIL NIL)(\"text\" \"csv\" (\"name\" \"q1.csv\" \"charset\" \"us-ascii\") NIL NIL "
     "\"7bit\" 24 1 NIL (\"attachment\" (\"filename\" \"q1.csv\")) NIL NIL) \"mixed\" (\"boundary\" \"inner\") NIL "
     "NIL NIL) 17 NIL (\"attachment\" (\"filename\" \"figures.eml\")) NIL NIL) \"mixed\" (\"boundary\" \"outer\") "
     "NIL NIL NIL))\r\n100 OK Fetch completed.\r\n",
     [](const EnvelopeRecord& r) {
       ASSERT_TRUE(r.body_structure);
       // After the size, 353, part 2 carries the inner envelope and the inner structure, and only
       // then its line count. Reading 17 shows that both were stepped over whole. Its first child
       // is the inner multipart, which adds no number of its own: the parts below are 2.1 and 2.2,
       // not 2.1.1 and 2.1.2.
       const BodyStructureNode& forwarded = Nth(r.body_structure->first_child.get(), 2);
       EXPECT_EQ(Text(forwarded.part_number), "2");
       EXPECT_EQ(Text(forwarded.lines), "17");
       EXPECT_EQ(Text(forwarded.disposition), "attachment");
       ASSERT_TRUE(forwarded.first_child);
       const BodyStructureNode& csv = Nth(forwarded.first_child->first_child.get(), 2);
       EXPECT_EQ(Text(Nth(forwarded.first_child->first_child.get(), 1).part_number), "2.1");
       EXPECT_EQ(Text(csv.part_number), "2.2");
       EXPECT_EQ(Text(csv.lines), "1");
       EXPECT_EQ(Text(csv.disposition), "attachment");
       ASSERT_TRUE(csv.disposition_parameters);
       EXPECT_EQ(Text(csv.disposition_parameters->value), "q1.csv");
       // The parameters of a multipart are kept as they stood in the list, quotes included, while
       // disposition parameters are split into records with plain values.
       EXPECT_EQ(Text(r.body_structure->multipart_parameters), "\"boundary\" \"outer\"");
     }},
    {"Gmail: a forwarded single-part message, upper case, with an encoded subject in its envelope",
     "* 7 FETCH (X-GM-MSGID 1278455344230334865 UID 88 BODYSTRUCTURE ((\"TEXT\" \"PLAIN\" (\"CHARSET\" \"UTF-8\") "
     "NIL NIL \"7BIT\" 40 2 NIL NIL NIL)(\"MESSAGE\" \"RFC822\" (\"NAME\" \"Re: plan.eml\") NIL NIL \"7BIT\" 812 "
     "(\"Tue, 4 Mar 2025 10:00:00 +0000\" \"=?UTF-8?Q?Re=3A_plan_=E2=9C=93?=\" ((\"Eve \\\"E\\\" Example\" NIL "
     "\"eve\" \"example.com\")) NIL NIL NIL NIL NIL NIL \"<plan@example.com>\") (\"TEXT\" \"PLAIN\" (\"CHARSET\" "
     "\"UTF-8\") NIL NIL \"QUOTED-PRINTABLE\" 300 11 NIL NIL NIL) 24 NIL (\"ATTACHMENT\" (\"FILENAME\" "
     "\"Re: plan.eml\")) NIL) \"MIXED\" (\"BOUNDARY\" \"000000000000a1b2c3\") NIL NIL))\r\n100 OK Success\r\n",
     [](const EnvelopeRecord& r) {
       // The item ahead of the UID is not one the record knows. It has to be skipped together with
       // its 19-digit value for the UID to be found.
       EXPECT_EQ(r.uid, 88u);
       ASSERT_TRUE(r.body_structure);
       const BodyStructureNode& forwarded = Nth(r.body_structure->first_child.get(), 2);
       // 24 counts the lines of the whole attached message, 11 further down those of its text
       // part. The extension fields here end one NIL earlier than in the Dovecot row, so the
       // parser cannot count on a fixed number of them.
       EXPECT_EQ(Text(forwarded.lines), "24");
       // Values keep the server's letter case, so code that tests for an attachment must compare
       // without regard to it.
       EXPECT_EQ(Text(forwarded.disposition), "ATTACHMENT");
       ASSERT_TRUE(forwarded.first_child);
       EXPECT_EQ(Text(forwarded.first_child->part_number), "2.1");
       EXPECT_EQ(Text(forwarded.first_child->lines), "11");
       EXPECT_EQ(Text(forwarded.first_child->encoding), "QUOTED-PRINTABLE");
       EXPECT_FALSE(forwarded.next_sibling);
     }},
    {"Exchange: a text attachment with language, an envelope with escaped quotes",
     "* 3 FETCH (ENVELOPE (\"Wed, 5 Mar 2025 08:15:00 +0000\" \"Minutes \\\"draft\\\" \\\\ v2\" ((\"Smith, Ann\" NIL "
     "\"ann\" \"contoso.com\")) NIL NIL ((\"Team \\\"Blue\\\"\" NIL \"blue\" \"contoso.com\")) NIL NIL NIL "
     "\"<m1@contoso.com>\") BODYSTRUCTURE ((\"text\" \"html\" (\"charset\" \"utf-8\") NIL NIL \"quoted-printable\" "
     "2048 40 NIL NIL \"en-US\" NIL)(\"text\" \"plain\" (\"name\" \"minutes.txt\") NIL \"minutes.txt\" \"base64\" "
     "512 7 NIL (\"attachment\" (\"filename\" \"minutes.txt\" \"size\" \"372\")) NIL NIL) \"mixed\" (\"boundary\" "
     "\"_002_\") NIL \"en-US\"))\r\n100 OK FETCH completed.\r\n",
     [](const EnvelopeRecord& r) {
       // On the wire the subject has a backslash before each quote and before the backslash
       // itself. The escapes are removed, and an escaped quote must not end the string.
       EXPECT_EQ(Text(r.subject), "Minutes \"draft\" \\ v2");
       ASSERT_TRUE(r.from);
       EXPECT_EQ(Text(r.from->personal_name), "Smith, Ann");
       ASSERT_TRUE(r.to);
       EXPECT_EQ(Text(r.to->personal_name), "Team \"Blue\"");
       ASSERT_TRUE(r.body_structure);
       const BodyStructureNode& html = Nth(r.body_structure->first_child.get(), 1);
       EXPECT_EQ(Text(html.lines), "40");
       // The disposition is NIL and the language "en-US" follows it; the string must not slip into
       // the disposition's place.
       EXPECT_FALSE(html.disposition);
       const BodyStructureNode& text = Nth(r.body_structure->first_child.get(), 2);
       EXPECT_EQ(Text(text.description), "minutes.txt");
       EXPECT_EQ(Text(text.lines), "7");
       EXPECT_EQ(Text(text.disposition), "attachment");
       ASSERT_TRUE(text.disposition_parameters);
       ASSERT_TRUE(text.disposition_parameters->next);
       EXPECT_EQ(Text(text.disposition_parameters->next->value), "372");
     }},
};

TEST_F(FetchParserTest, StructuresAsServersSendThemFromMemory) {
  for (size_t i = 0; i < sizeof(kServerResponseRows) / sizeof(kServerResponseRows[0]); ++i) {
    const ServerResponseRow& row = kServerResponseRows[i];
    SCOPED_TRACE(testing::Message() << "row " << i << ": " << row.name);
    // Dropping the record makes sure that what the check sees was built from this row alone.
    client_->current_record.reset();
    wfimap::MemorySource source(row.stream, std::strlen(row.stream), client_);
    char completion[wfimap::kCompletionLineSize + 1];
    // 100 is the tag that ends each stream. The wait reads the untagged response on the way to
    // that line, so this path covers reading and parsing together.
    ASSERT_EQ(wfimap::WaitForCompletion(client_, &source, 100, completion), kImapOk);
    // Nothing left over means the completion was found at the true end of the stream.
    EXPECT_EQ(source.unread(), 0u);
    ASSERT_TRUE(client_->current_record);
    row.check(Record());
  }
}

// An RFC822 value that is not read leaves the message bit clear: the
// owner must not take a missing message for one.
TEST_F(FetchParserTest, TheMessageBitOnlyWithTheMessage) {
  struct Row {
    const char* stream;  // the response, then the completion
    uint32_t items;
    const char* message;
  };
  // The first three rows give no usable value, and where the UID stands after the item it must
  // still be read. An empty quoted string does count as a message: the bit is set and the text is
  // "" rather than null. The size in the last row is 1000 times 2 to the power of 32, which would
  // become 0 if cut to 32 bits.
  const Row rows[] = {
      {"* 1 FETCH (UID 3 RFC822 {-1})\r\n100 OK\r\n", kItemUid, "<null>"},
      {"* 1 FETCH (RFC822 {} UID 3)\r\n100 OK\r\n", kItemUid, "<null>"},
      {"* 1 FETCH (RFC822 NIL UID 3)\r\n100 OK\r\n", kItemUid, "<null>"},
      {"* 1 FETCH (UID 3 RFC822 {5}\r\nhello)\r\n100 OK\r\n", kItemUid | kItemMessage, "hello"},
      {"* 1 FETCH (UID 3 RFC822 \"\")\r\n100 OK\r\n", kItemUid | kItemMessage, ""},
      // Refused as too large: the stream cannot be followed past it.
      {"* 1 FETCH (UID 3 RFC822 {4294967296000}\r\nxx)\r\n100 OK\r\n", kItemUid, "<null>"},
  };
  for (size_t i = 0; i < sizeof(rows) / sizeof(rows[0]); ++i) {
    SCOPED_TRACE(testing::Message() << "row " << i << ": " << rows[i].stream);
    // The rows all use message number 1, so without the reset the bits and the message of one row
    // would carry over into the next.
    client_->current_record.reset();
    log_.Clear();
    wfimap::MemorySource source(rows[i].stream, std::strlen(rows[i].stream), client_);
    char completion[wfimap::kCompletionLineSize + 1];
    // The result is left unchecked because the rows differ in it: after the refused literal the
    // stream cannot be followed to its completion.
    wfimap::WaitForCompletion(client_, &source, 100, completion);
    ASSERT_TRUE(client_->current_record);
    EXPECT_EQ(Record().items_present, rows[i].items);
    EXPECT_EQ(Text(Record().message), rows[i].message);
    EXPECT_EQ(Record().uid, 3u);
  }
}

TEST_F(FetchParserTest, ABodyStructureCutAtItsBoundSaysSo) {
  const std::string part = "(\"text\" \"plain\" NIL NIL NIL \"7bit\" 1 1 NIL NIL NIL NIL)";
  // Wraps the single part in the given number of multiparts: one level gives ((part) "mixed" NIL
  // NIL NIL NIL), written here with the part's own parentheses.
  const auto nested = [&part](int levels) {
    std::string structure = part;
    for (int i = 0; i < levels; ++i) structure = "(" + structure + " \"mixed\" NIL NIL NIL NIL)";
    return "* 1 FETCH (UID 4 BODYSTRUCTURE " + structure + ")";
  };
  // A structure exactly at the bound must pass without the message. It has to come before the
  // deeper one, because the log is not cleared between the two.
  Parse(nested(wfimap::kMaxBodyStructureDepth));
  EXPECT_FALSE(log_.Contains(wfimap::kStructureTooDeepMessage));
  ASSERT_TRUE(Record().body_structure);

  Parse(nested(wfimap::kMaxBodyStructureDepth + 3));
  EXPECT_TRUE(log_.Contains(wfimap::kStructureTooDeepMessage));
  EXPECT_EQ(Record().uid, 4u);
  EXPECT_TRUE(Record().body_structure);  // the parts above the bound
}

}  // namespace
