// DownloadMessage, DownloadMessageHeaders, LoadMessage and the message
// object through COM: against the scripted server (the exact commands,
// the notification order, the body choice, the guarded getters, the
// failures), from files, and against Dovecot's seeded INBOX; after every
// step the listing of TempDirectory shows what the component keeps.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "com_test_config.h"
#include "com_test_support.h"
#include "dovecot_session.h"
#include "event_sink.h"
#include "log_file.h"
#include "message_test_support.h"
#include "scripted_server_test.h"
#include "support/dovecot_env.h"
#include "support/fake_imap_server.h"

namespace comtest {
namespace {

using wftest::FakeImapServer;

const char kAlternative[] =
    "From: Ann Example <ann@example.com>\r\n"
    "To: Bob <bob@example.org>, carol@example.org\r\n"
    "Cc: Dan <dan@example.net>\r\n"
    "Subject: Two ways\r\n"
    "Date: Tue, 04 Mar 2025 10:00:00 +0000\r\n"
    "Message-ID: <alt-1@example.com>\r\n"
    "X-Priority: 1 (Highest)\r\n"
    "MIME-Version: 1.0\r\n"
    "Content-Type: multipart/alternative; boundary=\"b\"\r\n"
    "\r\n"
    "--b\r\n"
    "Content-Type: text/plain; charset=us-ascii\r\n"
    "\r\n"
    "Plain words.\r\n"
    "--b\r\n"
    "Content-Type: text/html; charset=us-ascii\r\n"
    "\r\n"
    "<p>Plain words.</p>\r\n"
    "--b--\r\n";

// Builds an IMAP literal, the byte count in braces and CRLF followed by the bytes: "ab" becomes
// {2}, CRLF, ab. Counting here keeps the scripts right when a message text changes.
std::string Literal(const char* message) {
  return "{" + std::to_string(std::string(message).size()) + "}\r\n" + message;
}

// The script of one download: the greeting, then message 1 as kAlternative.
void ServeOneDownload(FakeImapServer& server) {
  // No login is scripted. The FETCH carries tag 100 and a second command would carry 101, so an
  // extra command before it would not match.
  server.Send("* OK\r\n")
      .Expect("100 FETCH 1 RFC822")
      .Send("* 1 FETCH (RFC822 " + Literal(kAlternative) + ")\r\n100 OK done\r\n")
      .HoldSilent(3000);
}

class MessageDownloadTest : public ScriptedServerTest {
 protected:
  void SetUp() override {
    // The base set-up runs first, as the lines below already use object_.
    ScriptedServerTest::SetUp();
    Bstr dir(Widen(temp_.path()));
    ASSERT_EQ(S_OK, object_->put_TempDirectory(dir.get()));
    Bstr log(Widen(log_.path()));
    ASSERT_EQ(S_OK, object_->put_LogFile(log.get()));
  }
  void TearDown() override {
    // The base tear-down has to run before the listing: LoadMessageFromFiles ends with two part
    // files still present, so the directory can be empty only once the object has gone.
    ScriptedServerTest::TearDown();
    EXPECT_EQ(std::set<std::string>{}, temp_.Names()) << "left in TempDirectory";
  }
  TempDirectory temp_;
  TempLogFile log_;
};

TEST_F(MessageDownloadTest, ADownloadFillsTheMessageWithItsNotificationsInOrder) {
  FakeImapServer server;
  // Three exchanges: a whole message, headers by UID, and an OK without any data. The literal of
  // 34 bytes is 24 for the Subject line, 8 for the X-A line and 2 for the blank line, CRLFs
  // included.
  server.Send("* OK\r\n")
      .Expect("100 FETCH 3 RFC822")
      .Send("* 3 FETCH (RFC822 " + Literal(kAlternative) + ")\r\n100 OK done\r\n")
      .Expect("101 UID FETCH 77 RFC822.HEADER")
      .Send("* 3 FETCH (UID 77 RFC822.HEADER {34}\r\nSubject: Only the head\r\nX-A: b\r\n\r\n)\r\n101 OK done\r\n")
      .Expect("102 FETCH 99 RFC822")
      .Send("102 OK nothing\r\n")
      .HoldSilent(3000);
  ConnectTo(server);
  std::vector<HRESULT> inside;
  // Runs on each notification and tries to fetch the message while the request is still going on.
  // One refusal per event is expected further down.
  sink_.hook = [&](const SinkEvent&) {
    Variant m;
    inside.push_back(object_->get_Message(m.get()));
  };
  long result = -1;
  ASSERT_EQ(S_OK, object_->DownloadMessage(3, 0, &result));
  EXPECT_EQ(0, result);
  sink_.hook = nullptr;
  // Progress of the literal first, then the two download notifications.
  const std::vector<SinkEvent>& events = sink_.events();
  // Makes sure that two events exist, since size() - 2 would wrap around on a shorter list.
  ASSERT_LE(2u, events.size());
  // Written as i + 2 < size() because the sizes are unsigned. With five events it checks 0, 1 and
  // 2 and leaves the last two to the lines below.
  for (size_t i = 0; i + 2 < events.size(); ++i) EXPECT_EQ(100, events[i].event) << i;
  EXPECT_EQ(Status(102, 1, 0), events[events.size() - 2]);
  EXPECT_EQ(Status(102, 0, 0), events.back());
  EXPECT_EQ(inside, std::vector<HRESULT>(events.size(), E_ACCESSDENIED));

  Ptr<IWFIMAP4Message> message = MessageOf(object_.get());
  ASSERT_TRUE(message);
  EXPECT_EQ(L"Two ways", TextOf(message.get(), L"Subject"));
  EXPECT_EQ(L"Ann Example", TextOf(message.get(), L"From"));
  EXPECT_EQ(L"ann@example.com", TextOf(message.get(), L"FromAddr"));
  EXPECT_EQ(L"alt-1@example.com", TextOf(message.get(), L"MessageID"));
  EXPECT_EQ(L"multipart", TextOf(message.get(), L"ContentType"));
  EXPECT_EQ(L"alternative", TextOf(message.get(), L"ContentSubType"));
  // Position 0 means the text begins with these words; what follows them is left open.
  EXPECT_EQ(0u, TextOf(message.get(), L"BodyText").find(L"Plain words."));
  EXPECT_EQ(L"", TextOf(message.get(), L"HTMLPartsDirectory"));
  Ptr<IDispatch> parts = ObjectOf(message.get(), L"MIMEParts");
  EXPECT_EQ(2, NumberOf(parts.get(), L"Count"));
  Ptr<IDispatch> attachments = ObjectOf(message.get(), L"Attachments");
  // Of the two alternatives the plain text becomes the body, which leaves the HTML part as the one
  // attachment.
  ASSERT_EQ(1, NumberOf(attachments.get(), L"Count"));
  // The further body part is an attachment. Its file name is its own
  // (the extraction names every part), so "att.txt" is never needed here.
  Ptr<IDispatch> html = ItemOf(attachments.get(), 1);
  EXPECT_NE(L"", TextOf(html.get(), L"FileName"));
  EXPECT_EQ(TextOf(html.get(), L"Name"), TextOf(html.get(), L"FileName"));
  EXPECT_EQ(L"html", TextOf(html.get(), L"ContentSubType"));
  Ptr<IDispatch> recipients = ObjectOf(message.get(), L"Recipients");
  // The two To addresses come first and the Cc address after them: item 2 is carol with type 1,
  // item 3 is Dan with type 2.
  ASSERT_EQ(3, NumberOf(recipients.get(), L"Count"));
  EXPECT_EQ(1, NumberOf(ItemOf(recipients.get(), 2).get(), L"Type"));
  EXPECT_EQ(2, NumberOf(ItemOf(recipients.get(), 3).get(), L"Type"));
  // The text as received, in TempDirectory, beside the two part files.
  const std::wstring source = TextOf(message.get(), L"TempMsgSourceFile");
  EXPECT_EQ(0u, source.find(Widen(temp_.path()))) << Narrow(source);
  // The source file must match the served text byte for byte, headers and boundaries included.
  EXPECT_EQ(kAlternative, FileContent(Narrow(source)));
  EXPECT_EQ(3u, temp_.Names().size());

  // The record for other programs, read by its offsets.
  long address = 0;
  // The record's address comes back as a long, and the texts inside it are 32-bit addresses too,
  // so reading it this way needs a 32-bit process.
  ASSERT_EQ(S_OK, message->CreateMessageHandle(&address));
  ASSERT_NE(0, address);
  const char* record = reinterpret_cast<const char*>(static_cast<intptr_t>(address));
  auto word = [&](int offset) { return *reinterpret_cast<const uint32_t*>(record + offset); };
  // Follows the address stored at an offset and turns a null one into a marker, so that an absent
  // text can't be dereferenced.
  auto text = [&](int offset) {
    const char* p = reinterpret_cast<const char*>(static_cast<intptr_t>(word(offset)));
    return p ? std::string(p) : std::string("<null>");
  };
  EXPECT_EQ(1u, word(0));
  // The same number of bytes is read for this record in the dialog test.
  EXPECT_EQ(92u, word(4));
  EXPECT_NE(0u, word(8));
  EXPECT_EQ("Two ways", text(12));
  EXPECT_EQ("Ann Example", text(16));
  EXPECT_EQ("ann@example.com", text(20));
  EXPECT_EQ(0u, text(24).find("Plain words."));
  EXPECT_EQ("Tue, 04 Mar 2025 10:00:00 +0000", text(28));
  EXPECT_EQ(1u, word(32));  // "1 (Highest)"
  EXPECT_EQ(0u, word(36));
  // Only the To recipients, joined by a semicolon. The name is quoted before its address, and an
  // address without a name stands alone in angle brackets.
  EXPECT_EQ("\"Bob\" <bob@example.org>;<carol@example.org>", text(40));
  EXPECT_EQ(0u, word(44));
  EXPECT_EQ(0u, word(48));
  // With a single attachment both fields hold the address of the same entry.
  EXPECT_EQ(word(52), word(56));
  EXPECT_EQ(1u, word(60));
  EXPECT_EQ(0u, word(64));
  EXPECT_EQ(16u, word(72));
  EXPECT_EQ(1u, word(80));
  const char* entry = reinterpret_cast<const char*>(static_cast<intptr_t>(word(52)));
  ASSERT_NE(nullptr, entry);
  EXPECT_EQ(3u, *reinterpret_cast<const uint32_t*>(entry + 4));  // first and last
  // The path of the copy starts at 16 and the display name at 276, which is 16 + 260, the width of
  // the path field.
  const std::string copy = entry + 16;
  EXPECT_EQ(Narrow(TextOf(html.get(), L"Name")), std::string(entry + 276));
  EXPECT_EQ(0u, copy.find(temp_.path())) << copy;
  // The line break before the closing boundary is part of the copied content.
  EXPECT_EQ("<p>Plain words.</p>\r\n", FileContent(copy));
  // The source file, two part files and the copy made for the record.
  EXPECT_EQ(4u, temp_.Names().size());
  // The next record replaces it and its copy (the new copy may take the
  // freed name).
  ASSERT_EQ(S_OK, message->CreateMessageHandle(&address));
  EXPECT_EQ(4u, temp_.Names().size());
  // Without the dialog library: the platform's module-not-found code.
  long shown = -1;
  Bstr caption(L"A message");
  ASSERT_EQ(S_OK, message->DoViewDlg(0, caption.get(), 0, &shown));
  EXPECT_EQ(126, shown);
  // The failed dialog call leaves no copy of its own and doesn't disturb the one that belongs to
  // the record.
  EXPECT_EQ(4u, temp_.Names().size());

  // The headers alone: the same object, refilled; the old files are gone.
  sink_.Clear();
  ASSERT_EQ(S_OK, object_->DownloadMessageHeaders(77, 1, &result));
  EXPECT_EQ(0, result);
  // The object is refilled and not replaced, so pointers taken before a download show the new
  // message afterwards. The attachments collection held from the first download now counts 0.
  EXPECT_EQ(message.get(), MessageOf(object_.get()).get());
  EXPECT_EQ(L"Only the head", TextOf(message.get(), L"Subject"));
  EXPECT_EQ(0, NumberOf(attachments.get(), L"Count"));
  // Compares content instead of expecting a missing file, because the new download may have been
  // given the freed name.
  EXPECT_FALSE(FileContent(Narrow(source)) == kAlternative);

  // Beyond the mailbox: 10, no (102, 1, 0), the message left empty and
  // no file kept.
  sink_.Clear();
  // The server answers OK but sends no FETCH data; result 10 reports that, although the command
  // itself succeeded.
  ASSERT_EQ(S_OK, object_->DownloadMessage(99, 0, &result));
  EXPECT_EQ(10, result);
  EXPECT_TRUE(sink_.events().empty());
  EXPECT_EQ(L"", TextOf(message.get(), L"Subject"));
  EXPECT_EQ(L"", TextOf(message.get(), L"TempMsgSourceFile"));
  // Only the file of the part the client still holds.
  EXPECT_EQ(1u, temp_.Names().size());
  // Releasing the last reference to the part deletes its file, which empties the directory.
  html.reset();
  EXPECT_EQ(std::set<std::string>{}, temp_.Names());
  ExpectScriptRan(server);
}

TEST_F(MessageDownloadTest, PartsAClientKeepsOutliveTheNextDownloadAndTheObject) {
  FakeImapServer server;
  ServeOneDownload(server);
  ConnectTo(server);
  long result = -1;
  ASSERT_EQ(S_OK, object_->DownloadMessage(1, 0, &result));
  ASSERT_EQ(0, result);
  Ptr<IWFIMAP4Message> message = MessageOf(object_.get());
  // Keeps only the attachment; the collection it came from is a temporary and is released at the
  // end of this statement.
  Ptr<IDispatch> kept = ItemOf(ObjectOf(message.get(), L"Attachments").get(), 1);
  ExpectScriptRan(server);
  // The sink, the main object and the message are let go in turn, so that kept is the only
  // reference left.
  sink_.Disconnect();
  object_.reset();
  message.reset();
  // The attachment still shows its part, whose file alone is left.
  EXPECT_EQ(L"html", TextOf(kept.get(), L"ContentSubType"));
  // The source file and the other part's file went with the message; one file remains for the held
  // attachment.
  EXPECT_EQ(1u, temp_.Names().size());
  kept.reset();
  EXPECT_EQ(std::set<std::string>{}, temp_.Names());
}

TEST_F(MessageDownloadTest, LoadMessageFromFiles) {
  // An empty name and a missing file give different results, and both leave the HRESULT at S_OK.
  const struct {
    std::wstring name;
    long result;
  } rows[] = {
      {L"", 5},
      {Widen(temp_.path()) + L"missing.eml", 11},
  };
  for (const auto& row : rows) {
    Bstr name(row.name);
    long result = -1;
    EXPECT_EQ(S_OK, object_->LoadMessage(name.get(), 0, &result)) << Narrow(row.name);
    EXPECT_EQ(row.result, result) << Narrow(row.name);
  }
  long result = -1;
  // A null BSTR counts as an empty name and gives the same 5.
  EXPECT_EQ(S_OK, object_->LoadMessage(nullptr, 0, &result));
  EXPECT_EQ(5, result);
  // 2 is the Windows code for a file that wasn't found. One entry is expected from the missing
  // file, and none from the empty or null names, which fail before any open.
  EXPECT_EQ(1, CountOf(log_.Content(), "Error Opening File: 2")) << log_.Content();
  {
    const std::string empty = temp_.path() + "empty.eml";
    // Creating and closing at once leaves a file of zero bytes, which opens but holds no message:
    // result 9.
    CloseHandle(CreateFileA(empty.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    Bstr name(Widen(empty));
    EXPECT_EQ(S_OK, object_->LoadMessage(name.get(), 0, &result));
    EXPECT_EQ(9, result);
    // Removed here because the count at the end of the test allows only the two part files.
    DeleteFileA(empty.c_str());
  }

  // The seeded message with its CSV attachment: no notifications and no
  // source file; the attachment saves its decoded content.
  // The seed file has bare LF line ends, as a mail store keeps them; the
  // message text a server sends, and a .eml file, has CRLF.
  TempDirectory saved;
  // Kept in a second directory, so the listing of temp_ shows only what the component itself
  // writes.
  std::string crlf;
  // Puts a CR before each LF, so "a", LF, "b" becomes "a", CR, LF, "b". The input must have bare
  // LF ends; a CRLF file would get its CR twice.
  for (char c : FileContent(std::string(WF_SEED_MAIL_DIR) + "inbox\\02-attachment.eml")) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  {
    HANDLE file = CreateFileA((saved.path() + "seed.eml").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0,
                              nullptr);
    DWORD written = 0;
    WriteFile(file, crlf.data(), static_cast<DWORD>(crlf.size()), &written, nullptr);
    CloseHandle(file);
  }
  Bstr seed(Widen(saved.path() + "seed.eml"));
  ASSERT_EQ(S_OK, object_->LoadMessage(seed.get(), 0, &result));
  EXPECT_EQ(0, result);
  // Loading from a file raises no notification, unlike a download, which reports 102.
  EXPECT_TRUE(sink_.events().empty());
  Ptr<IWFIMAP4Message> message = MessageOf(object_.get());
  EXPECT_EQ(L"Quarterly figures (attachment)", TextOf(message.get(), L"Subject"));
  EXPECT_EQ(L"", TextOf(message.get(), L"TempMsgSourceFile"));
  EXPECT_NE(std::wstring::npos, TextOf(message.get(), L"BodyText").find(L"quarterly figures are attached"));
  Ptr<IDispatch> attachments = ObjectOf(message.get(), L"Attachments");
  ASSERT_EQ(1, NumberOf(attachments.get(), L"Count"));
  Ptr<IWFIMAP4Attachment> csv;
  // Save and get_FileName are called through the attachment's own interface, so the late-bound
  // item is asked for it first.
  ItemOf(attachments.get(), 1)->QueryInterface(IID_IWFIMAP4Attachment, csv.put_void());
  Bstr file_name;
  ASSERT_EQ(S_OK, csv->get_FileName(file_name.put()));
  EXPECT_EQ(L"quarterly report.csv", file_name.str());
  Bstr target(Widen(saved.path()) + L"report.csv");
  ASSERT_EQ(S_OK, csv->Save(target.get(), 0, &result));
  EXPECT_EQ(0, result);
  EXPECT_EQ("quarter,revenue,cost\r\nQ1,1200,800\r\nQ2,1350,820\r\nQ3,990,870\r\n",
            FileContent(saved.path() + "report.csv"));
  // The folder "no" doesn't exist. Save doesn't create it, but returns 3 and logs one entry.
  Bstr missing(Widen(saved.path()) + L"no\\report.csv");
  ASSERT_EQ(S_OK, csv->Save(missing.get(), 0, &result));
  EXPECT_EQ(3, result);
  EXPECT_EQ(1, CountOf(log_.Content(), "File or Directory does not exist: ")) << log_.Content();
  // GetChunk on the decoded CSV part.
  Ptr<IDispatch> parts = ObjectOf(message.get(), L"MIMEParts");
  Ptr<IWFIMAP4MimePart> part;
  ItemOf(parts.get(), 2)->QueryInterface(IID_IWFIMAP4MimePart, part.put_void());
  Bstr chunk;
  // Offset 0 and length 7 cover exactly the first column name of the decoded text.
  ASSERT_EQ(S_OK, part->GetChunk(0, 7, chunk.put()));
  EXPECT_EQ(L"quarter", chunk.str());
  // A length of 65535 is rejected through the HRESULT, not through a result code or a shortened
  // chunk.
  EXPECT_EQ(E_INVALIDARG, part->GetChunk(0, 65535, chunk.put()));
  // Two part files in TempDirectory, nothing else.
  EXPECT_EQ(2u, temp_.Names().size());
}

// The HTML part refers to the image by cid:logo@x, which matches the image part's Content-ID
// without its angle brackets.
const char kRelated[] =
    "From: ann@example.com\r\n"
    "Subject: A page\r\n"
    "MIME-Version: 1.0\r\n"
    "Content-Type: multipart/related; boundary=\"r\"\r\n"
    "\r\n"
    "--r\r\n"
    "Content-Type: text/html; charset=us-ascii\r\n"
    "\r\n"
    "<p><img src=\"cid:logo@x\"></p>\r\n"
    "--r\r\n"
    "Content-Type: image/gif; name=\"logo.gif\"\r\n"
    "Content-ID: <logo@x>\r\n"
    "Content-Transfer-Encoding: base64\r\n"
    "\r\n"
    "R0lGODlhAQABAAAAACw=\r\n"
    "--r--\r\n";

TEST_F(MessageDownloadTest, TheHtmlPartsDirectoryComesWithBitOneAndGoesWithTheMessage) {
  FakeImapServer server;
  // The same message is served twice, under tags 100 and 101, so that the option set between the
  // downloads is the only difference.
  server.Send("* OK\r\n")
      .Expect("100 FETCH 1 RFC822")
      .Send("* 1 FETCH (RFC822 " + Literal(kRelated) + ")\r\n100 OK done\r\n")
      .Expect("101 FETCH 1 RFC822")
      .Send("* 1 FETCH (RFC822 " + Literal(kRelated) + ")\r\n101 OK done\r\n")
      .HoldSilent(3000);
  ConnectTo(server);
  long result = -1;
  ASSERT_EQ(S_OK, object_->DownloadMessage(1, 0, &result));
  ASSERT_EQ(0, result);
  Ptr<IWFIMAP4Message> message = MessageOf(object_.get());
  // With the option still off, the same message gets no directory.
  EXPECT_EQ(L"", TextOf(message.get(), L"HTMLPartsDirectory"));
  // Takes effect from the next download; the message already loaded is not reworked.
  ASSERT_EQ(S_OK, object_->put_OptionFlags(1));
  ASSERT_EQ(S_OK, object_->DownloadMessage(1, 0, &result));
  ASSERT_EQ(0, result);
  const std::string directory = Narrow(TextOf(message.get(), L"HTMLPartsDirectory"));
  EXPECT_EQ(0u, directory.find(temp_.path())) << directory;
  // The page is stored in the directory as index.htm.
  EXPECT_NE(std::string::npos, FileContent(directory + "\\index.htm").find("logo")) << directory;
  ExpectScriptRan(server);
  // The directory is the message's: it goes with the object.
  sink_.Disconnect();
  // The message is still held here, so both pointers have to go before the directory can be
  // expected to disappear.
  object_.reset();
  message.reset();
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(directory.c_str())) << directory;
}

TEST(MessageDovecotTest, DownloadsTheSeededMessageWithItsAttachment) {
  WF_REQUIRE_DOVECOT(env);
  TempDirectory temp;
  {
    // The object, sink and message live in this inner block, so they are released before the last
    // check that the directory is empty.
    Ptr<IWFIMAP4> object = DovecotSession(env, L"INBOX");
    ASSERT_TRUE(object);
    EventSink sink;
    ASSERT_TRUE(sink.Connect(object.get()));
    Bstr dir(Widen(temp.path()));
    ASSERT_EQ(S_OK, object->put_TempDirectory(dir.get()));
    long result = -1;
    ASSERT_EQ(S_OK, object->DownloadMessage(2, 0, &result));
    EXPECT_EQ(0, result);
    EXPECT_EQ(Status(102, 0, 0), sink.events().back());
    Ptr<IWFIMAP4Message> message = MessageOf(object.get());
    EXPECT_EQ(L"Quarterly figures (attachment)", TextOf(message.get(), L"Subject"));
    EXPECT_EQ(L"bob@example.org", TextOf(message.get(), L"FromAddr"));
    Ptr<IDispatch> attachments = ObjectOf(message.get(), L"Attachments");
    ASSERT_EQ(1, NumberOf(attachments.get(), L"Count"));
    // The decoded size, not the encoded one. The CSV text has lines of 22, 13, 13 and 12 bytes
    // with their CRLFs, which makes 60.
    EXPECT_EQ(60, NumberOf(ItemOf(attachments.get(), 1).get(), L"Size"));
    // The source file and the two part files.
    EXPECT_EQ(3u, temp.Names().size());
    ASSERT_EQ(S_OK, object->DownloadMessage(1, 0, &result));
    EXPECT_EQ(0, result);
    // The collection fetched for message 2 now follows message 1, which has no attachments.
    EXPECT_EQ(0, NumberOf(attachments.get(), L"Count"));
    // Two files replace the earlier three, so the previous message's files didn't pile up.
    EXPECT_EQ(2u, temp.Names().size());
    ASSERT_EQ(S_OK, object->Logout(&result));
  }
  EXPECT_EQ(std::set<std::string>{}, temp.Names());
}


// Every getter of the message, called from a Status handler during a
// download: the guarded ones fail fast, the rest answer; the download
// itself completes.
struct GetterCase {
  const char* name;
  std::function<HRESULT(IWFIMAP4Message*)> call;
  // The HRESULT expected while a download is running; afterwards the expected value is S_OK for
  // each row.
  HRESULT while_busy;
};

// Wraps a getter of any result type as a function that returns only the HRESULT, so getters with
// different out types fit in one table. Result is deduced from the member pointer.
template <class Result>
std::function<HRESULT(IWFIMAP4Message*)> Getter(HRESULT (STDMETHODCALLTYPE IWFIMAP4Message::*member)(Result*)) {
  return [member](IWFIMAP4Message* message) {
    // Zero-initialized, so a getter that refuses without writing leaves a null BSTR or an empty
    // VARIANT, and the clean-up below can still run on it.
    Result out{};
    const HRESULT hr = (message->*member)(&out);
    // BSTR and VARIANT results own memory and are released here; a plain number needs nothing.
    if constexpr (std::is_same_v<Result, BSTR>) SysFreeString(out);
    if constexpr (std::is_same_v<Result, VARIANT>) VariantClear(&out);
    return hr;
  };
}

// The first 17 rows read the message content, which a running download is replacing. The last
// three, Tag and the two path properties, answer at any time.
const GetterCase kGetters[] = {
    {"Recipients", Getter(&IWFIMAP4Message::get_Recipients), E_ACCESSDENIED},
    {"Attachments", Getter(&IWFIMAP4Message::get_Attachments), E_ACCESSDENIED},
    {"Subject", Getter(&IWFIMAP4Message::get_Subject), E_ACCESSDENIED},
    {"Date", Getter(&IWFIMAP4Message::get_Date), E_ACCESSDENIED},
    {"ContentType", Getter(&IWFIMAP4Message::get_ContentType), E_ACCESSDENIED},
    {"MessageID", Getter(&IWFIMAP4Message::get_MessageID), E_ACCESSDENIED},
    {"Priority", Getter(&IWFIMAP4Message::get_Priority), E_ACCESSDENIED},
    {"ReplyTo", Getter(&IWFIMAP4Message::get_ReplyTo), E_ACCESSDENIED},
    {"BodyText", Getter(&IWFIMAP4Message::get_BodyText), E_ACCESSDENIED},
    {"ReplyToAddr", Getter(&IWFIMAP4Message::get_ReplyToAddr), E_ACCESSDENIED},
    {"From", Getter(&IWFIMAP4Message::get_From), E_ACCESSDENIED},
    {"FromAddr", Getter(&IWFIMAP4Message::get_FromAddr), E_ACCESSDENIED},
    {"Headers", Getter(&IWFIMAP4Message::get_Headers), E_ACCESSDENIED},
    {"Size", Getter(&IWFIMAP4Message::get_Size), E_ACCESSDENIED},
    {"ContentSubType", Getter(&IWFIMAP4Message::get_ContentSubType), E_ACCESSDENIED},
    {"CharSet", Getter(&IWFIMAP4Message::get_CharSet), E_ACCESSDENIED},
    {"MIMEParts", Getter(&IWFIMAP4Message::get_MIMEParts), E_ACCESSDENIED},
    {"Tag", Getter(&IWFIMAP4Message::get_Tag), S_OK},
    {"TempMsgSourceFile", Getter(&IWFIMAP4Message::get_TempMsgSourceFile), S_OK},
    {"HTMLPartsDirectory", Getter(&IWFIMAP4Message::get_HTMLPartsDirectory), S_OK},
};

TEST_F(MessageDownloadTest, TheMessagesOwnGettersFailFastFromAStatusHandler) {
  FakeImapServer server;
  ServeOneDownload(server);
  ConnectTo(server);
  // Fetched before the download, because get_Message itself is refused inside a handler.
  Ptr<IWFIMAP4Message> message = MessageOf(object_.get());
  ASSERT_TRUE(message);
  std::vector<std::vector<HRESULT>> inside;
  // Adds one row of results per event, in the order of kGetters, so inside[event][i] belongs to
  // kGetters[i].
  sink_.hook = [&](const SinkEvent&) {
    std::vector<HRESULT> results;
    for (const GetterCase& getter : kGetters) results.push_back(getter.call(message.get()));
    inside.push_back(results);
  };
  long result = -1;
  ASSERT_EQ(S_OK, object_->DownloadMessage(1, 0, &result));
  // Cleared so that the hook, which refers to local variables, isn't called after this download.
  sink_.hook = nullptr;
  EXPECT_EQ(0, result);
  EXPECT_EQ(Status(102, 0, 0), sink_.events().back());
  // Without equal sizes the loop below could pass with events that were never probed.
  ASSERT_EQ(sink_.events().size(), inside.size());
  for (size_t event = 0; event < inside.size(); ++event) {
    for (size_t i = 0; i < std::size(kGetters); ++i) {
      EXPECT_EQ(kGetters[i].while_busy, inside[event][i]) << kGetters[i].name << " in event " << event;
    }
  }
  // Once the request is over every getter answers, with the new message.
  for (const GetterCase& getter : kGetters) EXPECT_EQ(S_OK, getter.call(message.get())) << getter.name;
  EXPECT_EQ(L"Two ways", TextOf(message.get(), L"Subject"));
  ExpectScriptRan(server);
}

// TempDirectory naming a directory that does not exist: no source file
// (logged with its empty path), and the extraction's own scratch file
// fails, so the request fails before any part file is wanted; nothing is
// left anywhere.
TEST_F(MessageDownloadTest, AMissingTempDirectoryFailsTheDownloadWithThePlatformError) {
  FakeImapServer server;
  ServeOneDownload(server);
  ConnectTo(server);
  // A name under the private directory that is never created, so the final listing of temp_ also
  // shows that the component didn't create it.
  Bstr gone(Widen(temp_.path()) + L"gone");
  ASSERT_EQ(S_OK, object_->put_TempDirectory(gone.get()));
  long result = -1;
  ASSERT_EQ(S_OK, object_->DownloadMessage(1, 0, &result));
  // The code is the platform's, whichever the failed file gives; never 0.
  EXPECT_NE(0, result);
  ASSERT_FALSE(sink_.events().empty());
  // On this failure the list ends with (102, 1, 0); the closing (102, 0, 0) of a successful
  // download doesn't come.
  EXPECT_EQ(Status(102, 1, 0), sink_.events().back());
  Ptr<IWFIMAP4Message> message = MessageOf(object_.get());
  EXPECT_EQ(L"", TextOf(message.get(), L"Subject"));
  EXPECT_EQ(L"", TextOf(message.get(), L"TempMsgSourceFile"));
  EXPECT_EQ(0, NumberOf(ObjectOf(message.get(), L"MIMEParts").get(), L"Count"));
  const std::string log = log_.Content();
  // The two blanks before the # surround the path, which is empty here.
  EXPECT_NE(std::string::npos, log.find("Error Creating File :  #")) << log;
  // This entry would mean that the extraction had got as far as creating a part file.
  EXPECT_EQ(std::string::npos, log.find("Error Creating Temp File in Directory")) << log;
  ExpectScriptRan(server);
}

TEST(MessageDialogTest, TheDialogLibraryBesideTheComponentGetsTheDisplayRecord) {
  TempDirectory temp;
  TempDirectory record_dir;
  const std::string record_path = record_dir.path() + "record.bin";
  ASSERT_TRUE(SetEnvironmentVariableA("WF_DIALOG_RECORD", record_path.c_str()));
  {
    Ptr<IWFIMAP4> object = CreatePrivateMain();
    ASSERT_TRUE(object);
    Bstr dir(Widen(temp.path()));
    ASSERT_EQ(S_OK, object->put_TempDirectory(dir.get()));
    FakeImapServer server;
    ServeOneDownload(server);
    ASSERT_TRUE(server.Start()) << server.error();
    ASSERT_EQ(0, ConnectToLoopback(object.get(), server.port()));
    long result = -1;
    ASSERT_EQ(S_OK, object->DownloadMessage(1, 0, &result));
    ASSERT_EQ(0, result);
    Ptr<IWFIMAP4Message> message = MessageOf(object.get());
    ASSERT_TRUE(message);
    // Read before the dialog as the expected entry name. The item is a temporary, so it doesn't
    // keep a part file alive.
    const std::string attachment_name =
        Narrow(TextOf(ItemOf(ObjectOf(message.get(), L"Attachments").get(), 1).get(), L"Name"));
    ASSERT_EQ(3u, temp.Names().size());

    long shown = -1;
    Bstr caption(L"A message");
    ASSERT_EQ(S_OK, message->DoViewDlg(0, caption.get(), 5, &shown));
    EXPECT_EQ(4321, shown);
    // The library is unloaded again and the attachment copy is gone.
    EXPECT_EQ(nullptr, GetModuleHandleA("wfdialog.dll"));
    // Back to the source and two part files. CreateMessageHandle, in contrast, leaves its copy
    // until the next record or the next download.
    EXPECT_EQ(3u, temp.Names().size());

    DialogRecord read(FileContent(record_path));
    // The reads below have to keep this order: 92 bytes of record, nine texts, one entry of 544
    // bytes, then the copy's length and content.
    const std::string record = read.Bytes(92);
    EXPECT_EQ(1u, WordOf(record, 0));
    EXPECT_EQ(92u, WordOf(record, 4));
    EXPECT_NE(0u, WordOf(record, 8));
    EXPECT_EQ(1u, WordOf(record, 32));  // "1 (Highest)"
    EXPECT_EQ(0u, WordOf(record, 36));
    EXPECT_NE(0u, WordOf(record, 52));
    EXPECT_EQ(WordOf(record, 52), WordOf(record, 56));
    EXPECT_EQ(1u, WordOf(record, 60));
    // The 5 passed to DoViewDlg arrives with 16 added: 21.
    EXPECT_EQ(5u | 16u, WordOf(record, 68));
    EXPECT_EQ(2u, WordOf(record, 72));
    // The call passed 0 as its first argument, and the record holds the desktop window in its
    // place.
    EXPECT_EQ(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(GetDesktopWindow())), WordOf(record, 76));
    EXPECT_EQ(1u, WordOf(record, 80));
    // The texts in field order (12, 16, 20, 24, 28, 40, 44, 48, 64); the
    // To text for display names each recipient by name, else address.
    const struct {
      // Used only to name the field when a check fails; the texts are read one after another, not
      // by offset.
      int offset;
      const char* expected;  // nullptr: starts with "Plain words."
    } texts[] = {
        {12, "Two ways"},
        {16, "Ann Example"},
        {20, "ann@example.com"},
        {24, nullptr},
        {28, "Tue, 04 Mar 2025 10:00:00 +0000"},
        {40, "Bob;carol@example.org"},
        {44, "<null>"},
        {48, "<null>"},
        {64, "A message"},
    };
    // Each pass takes exactly one text from the stream, even when a comparison fails, so the entry
    // after them is still read from the right place.
    for (const auto& field : texts) {
      bool on_heap = false;
      const std::string text = read.Text(&on_heap);
      if (field.expected == nullptr) {
        EXPECT_EQ(0u, text.find("Plain words.")) << field.offset << ": " << text;
      } else {
        EXPECT_EQ(field.expected, text) << field.offset;
      }
      // An absent text has no flag byte, so the heap check applies only to texts that are present.
      if (text != "<null>") {
        EXPECT_TRUE(on_heap) << field.offset;
      }
    }
    // The one file entry, then the copy it named while the dialog ran.
    const std::string entry = read.Bytes(544);
    EXPECT_EQ(0u, WordOf(entry, 0));
    EXPECT_EQ(3u, WordOf(entry, 4));  // first and last
    EXPECT_EQ(0u, WordOf(entry, 8));
    EXPECT_EQ(0u, WordOf(entry, 12));
    const std::string copy = CString(entry, 16, 260);
    EXPECT_EQ(0u, copy.find(temp.path())) << copy;
    EXPECT_EQ(attachment_name, CString(entry, 276, 260));
    EXPECT_EQ(0u, WordOf(entry, 536));
    EXPECT_EQ(0u, WordOf(entry, 540));
    const uint32_t copy_size = read.Word();
    // The library read the copy while the dialog ran, so this shows that the file existed then
    // with its decoded content.
    EXPECT_EQ("<p>Plain words.</p>\r\n", read.Bytes(copy_size));
    EXPECT_TRUE(read.complete()) << "the record holds more or less than one entry";
    // The path in the entry now names nothing, as the copy is deleted once the dialog returns.
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(copy.c_str())) << copy;
    EXPECT_TRUE(server.WaitDone(5000));
    for (const std::string& m : server.mismatches()) ADD_FAILURE() << m;
  }
  // The environment belongs to the whole process, so the variable is cleared for the tests that
  // follow.
  SetEnvironmentVariableA("WF_DIALOG_RECORD", nullptr);
  EXPECT_EQ(std::set<std::string>{}, temp.Names());
}

TEST(MessageDialogTest, ADialogLibraryInTheCurrentDirectoryIsNotLoaded) {
  TempDirectory planted;
  ASSERT_TRUE(CopyFileA(WF_PRIVATE_COMPONENT_DIR "wfdialog.dll", (planted.path() + "wfdialog.dll").c_str(), FALSE));
  const std::string record_path = planted.path() + "record.bin";
  ASSERT_TRUE(SetEnvironmentVariableA("WF_DIALOG_RECORD", record_path.c_str()));
  char previous[MAX_PATH];
  // The current directory also belongs to the whole process, so the old one is saved and put back
  // below.
  GetCurrentDirectoryA(MAX_PATH, previous);
  ASSERT_TRUE(SetCurrentDirectoryA(planted.path().c_str()));
  long shown = -1;
  {
    Ptr<IWFIMAP4> object = CreateMain();
    ASSERT_TRUE(object);
    // The object has a message before any download, which is enough to call the dialog.
    Ptr<IWFIMAP4Message> message = MessageOf(object.get());
    ASSERT_TRUE(message);
    Bstr caption(L"A message");
    EXPECT_EQ(S_OK, message->DoViewDlg(0, caption.get(), 0, &shown));
  }
  // The plant is where the default search path would have found it.
  HMODULE found = LoadLibraryA("wfdialog.dll");
  EXPECT_NE(nullptr, found);
  // Balances the load above; otherwise the module would still be found by the check at the end.
  if (found) FreeLibrary(found);
  // Windows won't remove a directory that is a process's current one, so this has to come before
  // planted is destroyed.
  SetCurrentDirectoryA(previous);
  SetEnvironmentVariableA("WF_DIALOG_RECORD", nullptr);
  // 126 is the module-not-found code, although a loadable library of that name stood in the
  // current directory.
  EXPECT_EQ(126, shown);
  EXPECT_EQ(nullptr, GetModuleHandleA("wfdialog.dll"));
  // No record.bin beside the library shows that the copy was never run as a dialog.
  EXPECT_EQ(std::set<std::string>{"wfdialog.dll"}, planted.Names());
}

}  // namespace
}  // namespace comtest
