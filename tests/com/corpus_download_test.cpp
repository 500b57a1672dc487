// DownloadMessage, LoadMessage, DownloadBodyStructure and
// DownloadMessagePart through COM against the corpus user's INBOX of the
// Dovecot fixture (tests/fixtures/corpus-mail/): real-world messages and
// a 5 MiB attachment. The body choice, the parts decoded byte for byte as
// Python decodes them, the record for other programs, the HTML parts
// directory, the notifications of a large literal, the structures and
// their part numbers; after every step the listing of TempDirectory shows
// what the component keeps.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "body_structure_walk.h"
#include "com_test_config.h"
#include "com_test_support.h"
#include "dovecot_session.h"
#include "event_sink.h"
#include "log_file.h"
#include "message_test_support.h"
#include "support/dovecot_env.h"

namespace comtest {
namespace {

// Message numbers in the corpus user's INBOX: the order of seed.list.
enum : long {
  kAlternative = 1,       // hunnysoft--m1002.eml
  kEmbedded = 2,          // mimekit--simple-embedded-message.eml
  kRelated = 3,           // hunnysoft--m1006.eml
  kUuencoded = 4,         // mimetools--uu-zeegee.eml
  kUuSignature = 5,       // mimetools--sig-uu.eml
  kBinHex = 6,            // handmade--binhex.eml
  kEncodedFileName = 7,   // hunnysoft--m1015.eml
  kEncodedPdfName = 8,    // rubymail--attachment_with_base64_encoded_name.eml
  kExtendedNames = 9,     // hunnysoft--m3004.eml
  kSinglePartQp = 10,     // mimetools--german-qp.eml
  kEmptyParts = 11,       // thunderbird--bodystructurebug244741.eml
  kHighest = 12,          // hunnysoft--m2014.eml
  kHigh = 13,             // hunnysoft--m2003.eml
  kLow = 14,              // handmade--priority-low.eml
  kLowest = 15,           // handmade--priority-lowest.eml
  kDescriptionOnly = 16,  // handmade--description-only.eml
  kLarge = 17,            // large_attachment.py
  kMessageCount = 17,
};

constexpr uint32_t kLargePayloadBytes = 5 * 1024 * 1024;

std::string CorpusFile(const std::string& name) { return std::string(WF_CORPUS_MAIL_DIR) + name; }
std::string Decoded(const std::string& name) { return FileContent(CorpusFile("decoded\\" + name)); }

// The attachment of the large message, made as large_attachment.py makes
// it: xorshift32 from 2463534242, each value little-endian.
std::string LargePayload() {
  std::string out(kLargePayloadBytes, '\0');
  uint32_t x = 2463534242u;
  for (size_t i = 0; i < out.size(); i += 4) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    for (int b = 0; b < 4; ++b) out[i + b] = static_cast<char>(x >> (8 * b));
  }
  return out;
}

// A text of the component as the bytes of the ANSI code page it came from.
std::string Ansi(const std::wstring& text) {
  if (text.empty()) return {};
  const int size = WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                       nullptr);
  std::string out(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), &out[0], size, nullptr, nullptr);
  return out;
}

// What GetChunk can return of bytes: a NUL ends the string.
std::string UpToNul(const std::string& bytes) { return bytes.substr(0, bytes.find('\0')); }

// The corpus files in the order of seed.list (the generated one left out).
std::vector<std::string> CorpusMessageFiles() {
  std::vector<std::string> files;
  const std::string list = FileContent(CorpusFile("seed.list"));
  size_t start = 0;
  while (start < list.size()) {
    size_t end = list.find('\n', start);
    if (end == std::string::npos) end = list.size();
    const std::string line = list.substr(start, end - start);
    start = end + 1;
    const std::string prefix = "message|INBOX|";
    if (line.compare(0, prefix.size(), prefix) == 0) {
      files.push_back(line.substr(prefix.size(), line.find('|', prefix.size()) - prefix.size()));
    }
  }
  return files;
}

// A main object logged in as the corpus user with INBOX examined, with a
// C++ sink, its own TempDirectory and log file; the listing must be empty
// once the object is gone.
class CorpusMailboxTest : public testing::Test {
 protected:
  void SetUp() override {
    const wftest::DovecotEnv* env = wftest::FindDovecot();
    const char* user = std::getenv("WF_IMAP_CORPUS_USER");
    const char* password = std::getenv("WF_IMAP_CORPUS_PASSWORD");
    if (env == nullptr || user == nullptr || password == nullptr) {
      if (wftest::DovecotRequired()) FAIL() << "no Dovecot fixture with a corpus user running";
      GTEST_SKIP() << "no Dovecot fixture with a corpus user running";
    }
    object_ = DovecotSession(NewObject(), *env, L"INBOX", user, password);
    ASSERT_TRUE(object_);
    ASSERT_TRUE(sink_.Connect(object_.get()));
    Bstr dir(Widen(temp_.path()));
    ASSERT_EQ(S_OK, object_->put_TempDirectory(dir.get()));
    Bstr log(Widen(log_.path()));
    ASSERT_EQ(S_OK, object_->put_LogFile(log.get()));
  }
  void TearDown() override {
    if (object_) {
      long result = -1;
      object_->Logout(&result);
    }
    sink_.Disconnect();
    object_.reset();
    EXPECT_EQ(std::set<std::string>{}, temp_.Names()) << "left in TempDirectory";
  }
  virtual Ptr<IWFIMAP4> NewObject() { return CreateMain(); }

  long Download(long number) {
    sink_.Clear();
    long result = -1;
    EXPECT_EQ(S_OK, object_->DownloadMessage(number, 0, &result)) << number;
    return result;
  }
  Ptr<IWFIMAP4Message> Message() { return MessageOf(object_.get()); }
  Ptr<IDispatch> Collection(const wchar_t* name) { return ObjectOf(Message().get(), name); }
  Ptr<IWFIMAP4MimePart> MimePart(long index) {
    return ItemOf(Collection(L"MIMEParts").get(), index).query<IWFIMAP4MimePart>(IID_IWFIMAP4MimePart);
  }

  TempDirectory temp_;
  TempLogFile log_;
  Ptr<IWFIMAP4> object_;
  EventSink sink_;
};

// The body choice on real messages: the first body part without
// attachment marking is the body text; every further one is also an
// attachment. The extraction names every part of a multipart (its file
// name, else the MIME database's name or "unkown.att"), so a further body
// part keeps that name; only one whose name cleans to nothing (the
// hand-made description of "***") is called "att.txt". Parts of size 0
// are MIME parts, never attachments.
TEST_F(CorpusMailboxTest, TheBodyChoiceOfRealMessages) {
  // An attachment's expected FileName; nullptr: the name the extraction
  // derived, which is also its Name.
  const struct {
    long number;
    const char* body_start;
    long parts;
    long files;  // part files in TempDirectory
    long recipients;
    std::vector<const wchar_t*> attachments;
  } rows[] = {
      {kAlternative, "Die Hasen und die Fr", 2, 2, 1, {nullptr}},
      {kEmbedded, "This is the message body.", 2, 2, 1, {nullptr}},
      {kRelated, "<!doctype html public", 6, 6, 1,
       {nullptr, L"nsmailV0.png", L"nsmailNM.png", L"greenball.png", L"blueball.png"}},
      {kUuencoded, "I've uuencoded the ZeeGee logo and another GIF file below.\r\n\r\n", 2, 2, 1,
       {L"up.gif", L"zeegee.gif"}},
      // The second block has no name: a part of its own, without content
      // and so without a file.
      {kUuSignature, "Well, I don't know much", 2, 1, 0, {L".signature"}},
      {kBinHex, "The notes file is attached in BinHex 4.0.", 2, 2, 1, {L"mac-notes.bin"}},
      {kEncodedPdfName, "We should not include these files", 2, 2, 1, {L"This is a test.pdf"}},
      {kSinglePartQp, "\nHallo,\n", 1, 1, 1, {}},
      {kEmptyParts, "thisplaintextneedstodisplaytopasstest", 7, 7, 1, {nullptr, nullptr, nullptr}},
      {kDescriptionOnly, "The plain words.", 2, 2, 1, {L"att.txt"}},
  };
  for (const auto& row : rows) {
    ASSERT_EQ(0, Download(row.number)) << row.number;
    Ptr<IWFIMAP4Message> message = Message();
    const std::string body = Ansi(TextOf(message.get(), L"BodyText"));
    EXPECT_EQ(0u, body.find(row.body_start)) << row.number << ": " << body.substr(0, 80);
    Ptr<IDispatch> parts = Collection(L"MIMEParts");
    EXPECT_EQ(row.parts, NumberOf(parts.get(), L"Count")) << row.number;
    EXPECT_EQ(row.recipients, NumberOf(Collection(L"Recipients").get(), L"Count")) << row.number;
    Ptr<IDispatch> attachments = Collection(L"Attachments");
    ASSERT_EQ(static_cast<long>(row.attachments.size()), NumberOf(attachments.get(), L"Count")) << row.number;
    for (size_t i = 0; i < row.attachments.size(); ++i) {
      Ptr<IDispatch> attachment = ItemOf(attachments.get(), static_cast<long>(i + 1));
      const std::wstring file_name = TextOf(attachment.get(), L"FileName");
      if (row.attachments[i] != nullptr) {
        EXPECT_EQ(row.attachments[i], file_name) << row.number << " #" << i + 1;
      } else {
        EXPECT_EQ(TextOf(attachment.get(), L"Name"), file_name) << row.number << " #" << i + 1;
        EXPECT_NE(L"att.txt", file_name) << row.number << " #" << i + 1;
      }
      EXPECT_NE(0, NumberOf(attachment.get(), L"Size")) << row.number << " #" << i + 1;
    }
    // The source file and the part files, nothing else.
    EXPECT_EQ(static_cast<size_t>(row.files + 1), temp_.Names().size()) << row.number;
  }
  // The part that became "att.txt" keeps the name it was given.
  Ptr<IDispatch> further = ItemOf(Collection(L"MIMEParts").get(), 2);
  EXPECT_EQ(L"att.txt", TextOf(further.get(), L"FileName"));
  EXPECT_EQ(L"***", TextOf(further.get(), L"Name"));

  // The single quoted-printable part is the body text, decoded whole.
  ASSERT_EQ(0, Download(kSinglePartQp));
  EXPECT_TRUE(Decoded("german-qp.txt") == Ansi(TextOf(Message().get(), L"BodyText")));
  // The empty image and the two empty PDFs marked as attachments: MIME
  // parts of size 0, and no attachments.
  ASSERT_EQ(0, Download(kEmptyParts));
  Ptr<IDispatch> parts = Collection(L"MIMEParts");
  const struct {
    long index;
    const wchar_t* file_name;
  } empty[] = {{5, L"image001.jpg"}, {6, L".pdf"}, {7, L".pdf"}};
  for (const auto& part : empty) {
    Ptr<IDispatch> at = ItemOf(parts.get(), part.index);
    EXPECT_EQ(0, NumberOf(at.get(), L"Size")) << part.index;
    EXPECT_EQ(part.file_name, TextOf(at.get(), L"FileName")) << part.index;
  }
}

// The decoded parts, compared with what Python's standard library makes
// of the same bodies (decoded/), through the part's own file, Save and
// GetChunk.
TEST_F(CorpusMailboxTest, DecodedPartsAreByteForBytePythonsDecoding) {
  const struct {
    long number;
    long part;
    const char* decoded;
    const char* tail;  // what the part keeps after Python's decoding
  } rows[] = {
      {kUuencoded, 1, "up.gif", ""},
      {kUuencoded, 2, "zeegee.gif", ""},
      {kBinHex, 2, "mac-notes.bin", ""},
      {kEncodedPdfName, 2, "test.pdf", ""},
      {kRelated, 3, "nsmailV0.png", ""},
      {kRelated, 4, "nsmailNM.png", ""},
      // The line break before the next delimiter belongs to the part.
      {kEncodedFileName, 2, "hasen-qp.txt", "\r\n"},
      {kSinglePartQp, 1, "german-qp.txt", ""},
  };
  TempDirectory saved;
  for (const auto& row : rows) {
    const std::string expected = Decoded(row.decoded) + row.tail;
    ASSERT_NE("<missing>", expected) << row.decoded;
    ASSERT_EQ(0, Download(row.number)) << row.decoded;
    Ptr<IWFIMAP4MimePart> part = MimePart(row.part);
    ASSERT_TRUE(part) << row.decoded;
    long size = -1;
    ASSERT_EQ(S_OK, part->get_Size(&size));
    EXPECT_EQ(static_cast<long>(expected.size()), size) << row.decoded;
    Bstr content;
    ASSERT_EQ(S_OK, part->get_TempFileName(content.put()));
    EXPECT_EQ(0u, content.str().find(Widen(temp_.path()))) << row.decoded;
    EXPECT_TRUE(expected == FileContent(Narrow(content.str()))) << row.decoded;

    const std::string target = saved.path() + row.decoded;
    Bstr target_name(Widen(target));
    long result = -1;
    ASSERT_EQ(S_OK, part->Save(target_name.get(), 0, &result));
    EXPECT_EQ(0, result) << row.decoded;
    EXPECT_TRUE(expected == FileContent(target)) << row.decoded;
    // Onto the copy again: the platform's file-exists code, nothing
    // logged; with bOverwrite it is replaced.
    ASSERT_EQ(S_OK, part->Save(target_name.get(), 0, &result));
    EXPECT_EQ(80, result) << row.decoded;
    ASSERT_EQ(S_OK, part->Save(target_name.get(), 1, &result));
    EXPECT_EQ(0, result) << row.decoded;
    DeleteFileA(target.c_str());

    Bstr chunk;
    ASSERT_EQ(S_OK, part->GetChunk(0, 65534, chunk.put()));
    EXPECT_EQ(UpToNul(expected.substr(0, 65534)), Ansi(chunk.str())) << row.decoded;
    const long tail_at = size - 6;
    ASSERT_EQ(S_OK, part->GetChunk(tail_at, 100, chunk.put()));
    EXPECT_EQ(UpToNul(expected.substr(static_cast<size_t>(tail_at))), Ansi(chunk.str())) << row.decoded;
  }
  EXPECT_EQ(0, CountOf(log_.Content(), "File or Directory does not exist")) << log_.Content();
}

// The uuencoded block without a name is a part without content: no file,
// so none to name, to read, to copy or to delete. A file that a client
// later puts under the name the part once had is not the part's.
TEST_F(CorpusMailboxTest, APartWithoutContentOwnsNoFile) {
  ASSERT_EQ(0, Download(kUuSignature));
  Ptr<IWFIMAP4MimePart> part = MimePart(2);
  ASSERT_TRUE(part);
  long size = -1;
  ASSERT_EQ(S_OK, part->get_Size(&size));
  EXPECT_EQ(0, size);
  Bstr content;
  ASSERT_EQ(S_OK, part->get_TempFileName(content.put()));
  EXPECT_EQ(L"", content.str());
  Bstr chunk;
  ASSERT_EQ(S_OK, part->GetChunk(0, 10, chunk.put()));
  EXPECT_TRUE(chunk.is_null());
  TempDirectory saved;
  Bstr target(Widen(saved.path() + "nameless"));
  long result = -1;
  ASSERT_EQ(S_OK, part->Save(target.get(), 0, &result));
  EXPECT_NE(0, result);
  EXPECT_EQ(std::set<std::string>{}, saved.Names());
  // The source file and the one part file.
  EXPECT_EQ(2u, temp_.Names().size());
}

// The notifications of a literal that arrives in many reads, then the
// 5 MiB attachment byte for byte; the files go with the message, the
// attachment a client keeps goes with its last reference.
TEST_F(CorpusMailboxTest, TheLargeMessagesProgressAndAttachment) {
  // The message object is claimed during every notification.
  size_t granted = 0;
  sink_.hook = [&](const SinkEvent&) {
    Variant m;
    if (object_->get_Message(m.get()) != E_ACCESSDENIED) ++granted;
  };
  ASSERT_EQ(0, Download(kLarge));
  sink_.hook = nullptr;
  EXPECT_EQ(0u, granted);
  const std::vector<SinkEvent> events = sink_.events();
  Ptr<IWFIMAP4Message> message = Message();
  const long size = NumberOf(message.get(), L"Size");
  EXPECT_LT(7000000, size);
  // (100, size, bytes so far) for each read, then (100, 0, 0), (102, 1, 0)
  // and (102, 0, 0).
  ASSERT_LE(5u, events.size());
  const size_t progress = events.size() - 3;
  long before = -1;
  for (size_t i = 0; i < progress; ++i) {
    EXPECT_EQ(Status(100, size, events[i].value2), events[i]) << i;
    EXPECT_LE(before, events[i].value2) << i;
    EXPECT_GE(size, events[i].value2) << i;
    before = events[i].value2;
  }
  EXPECT_LT(0, before);
  EXPECT_EQ(Status(100, 0, 0), events[progress]);
  EXPECT_EQ(Status(102, 1, 0), events[progress + 1]);
  EXPECT_EQ(Status(102, 0, 0), events[progress + 2]);

  const std::string source = Narrow(TextOf(message.get(), L"TempMsgSourceFile"));
  EXPECT_EQ(0u, source.find(temp_.path())) << source;
  EXPECT_EQ(static_cast<size_t>(size), FileContent(source).size());
  Ptr<IDispatch> attachments = Collection(L"Attachments");
  ASSERT_EQ(1, NumberOf(attachments.get(), L"Count"));
  Ptr<IWFIMAP4Attachment> archive =
      ItemOf(attachments.get(), 1).query<IWFIMAP4Attachment>(IID_IWFIMAP4Attachment);
  ASSERT_TRUE(archive);
  EXPECT_EQ(L"archive.bin", TextOf(archive.get(), L"FileName"));
  EXPECT_EQ(static_cast<long>(kLargePayloadBytes), NumberOf(archive.get(), L"Size"));
  TempDirectory saved;
  Bstr target(Widen(saved.path() + "archive.bin"));
  long result = -1;
  ASSERT_EQ(S_OK, archive->Save(target.get(), 0, &result));
  EXPECT_EQ(0, result);
  const std::string payload = LargePayload();
  EXPECT_TRUE(payload == FileContent(saved.path() + "archive.bin")) << "archive.bin differs";
  DeleteFileA((saved.path() + "archive.bin").c_str());
  Ptr<IWFIMAP4MimePart> part = MimePart(2);
  ASSERT_TRUE(part);
  Bstr chunk;
  const long middle = static_cast<long>(kLargePayloadBytes / 2);
  ASSERT_EQ(S_OK, part->GetChunk(middle, 65534, chunk.put()));
  EXPECT_EQ(UpToNul(payload.substr(static_cast<size_t>(middle), 65534)), Ansi(chunk.str()));
  // The source file and the two part files.
  EXPECT_EQ(3u, temp_.Names().size());

  // The headers alone come in one read: no progress, and nothing but the
  // new source file and the part the client still holds.
  sink_.Clear();
  ASSERT_EQ(S_OK, object_->DownloadMessageHeaders(kLarge, 0, &result));
  EXPECT_EQ(0, result);
  EXPECT_EQ((std::vector<SinkEvent>{Status(102, 1, 0), Status(102, 0, 0)}), sink_.events());
  EXPECT_EQ(L"The nightly archive (5 MiB)", TextOf(message.get(), L"Subject"));
  EXPECT_EQ(0, NumberOf(attachments.get(), L"Count"));
  EXPECT_EQ(2u, temp_.Names().size());
  EXPECT_EQ(static_cast<long>(kLargePayloadBytes), NumberOf(archive.get(), L"Size"));
  archive.reset();
  part.reset();
  EXPECT_EQ(1u, temp_.Names().size());
}

// Beyond the mailbox: Dovecot refuses the message set (BAD, the engine's
// 2), no notification, an empty message and no file.
TEST_F(CorpusMailboxTest, AMessageBeyondTheMailbox) {
  ASSERT_EQ(0, Download(kAlternative));
  EXPECT_EQ(3u, temp_.Names().size());
  EXPECT_EQ(2, Download(kMessageCount + 1));
  EXPECT_TRUE(sink_.events().empty());
  Ptr<IWFIMAP4Message> message = Message();
  EXPECT_EQ(L"", TextOf(message.get(), L"Subject"));
  EXPECT_EQ(L"", TextOf(message.get(), L"TempMsgSourceFile"));
  EXPECT_EQ(0, NumberOf(Collection(L"MIMEParts").get(), L"Count"));
  EXPECT_EQ(std::set<std::string>{}, temp_.Names());
}

// Every corpus file loaded from disk gives what its download gives, with
// no notifications and no source file.
TEST_F(CorpusMailboxTest, LoadingEachCorpusFileGivesWhatItsDownloadGives) {
  const std::vector<std::string> files = CorpusMessageFiles();
  ASSERT_EQ(static_cast<size_t>(kMessageCount - 1), files.size());
  for (size_t i = 0; i < files.size(); ++i) {
    const long number = static_cast<long>(i + 1);
    ASSERT_EQ(0, Download(number)) << files[i];
    Ptr<IWFIMAP4Message> message = Message();
    const std::wstring subject = TextOf(message.get(), L"Subject");
    const std::wstring body = TextOf(message.get(), L"BodyText");
    const long parts = NumberOf(Collection(L"MIMEParts").get(), L"Count");
    const long attachments = NumberOf(Collection(L"Attachments").get(), L"Count");
    const long recipients = NumberOf(Collection(L"Recipients").get(), L"Count");
    const size_t part_files = temp_.Names().size() - 1;

    sink_.Clear();
    Bstr name(Widen(CorpusFile(files[i])));
    long result = -1;
    ASSERT_EQ(S_OK, object_->LoadMessage(name.get(), 0, &result)) << files[i];
    EXPECT_EQ(0, result) << files[i];
    EXPECT_TRUE(sink_.events().empty()) << files[i];
    EXPECT_EQ(L"", TextOf(message.get(), L"TempMsgSourceFile")) << files[i];
    EXPECT_EQ(subject, TextOf(message.get(), L"Subject")) << files[i];
    EXPECT_TRUE(body == TextOf(message.get(), L"BodyText")) << files[i];
    EXPECT_EQ(parts, NumberOf(Collection(L"MIMEParts").get(), L"Count")) << files[i];
    EXPECT_EQ(attachments, NumberOf(Collection(L"Attachments").get(), L"Count")) << files[i];
    EXPECT_EQ(recipients, NumberOf(Collection(L"Recipients").get(), L"Count")) << files[i];
    // The part files alone.
    EXPECT_EQ(part_files, temp_.Names().size()) << files[i];
  }
}

// Every part gets a file of its own, however close together the
// component makes its temporary names: the seven-part message (empty
// parts among them) loaded again and again leaves each part its own
// existing file. No server needed.
TEST(CorpusFileTest, EveryPartKeepsAFileOfItsOwnLoadAfterLoad) {
  TempDirectory temp;
  {
    Ptr<IWFIMAP4> object = CreateMain();
    ASSERT_TRUE(object);
    Bstr dir(Widen(temp.path()));
    ASSERT_EQ(S_OK, object->put_TempDirectory(dir.get()));
    Bstr name(Widen(CorpusFile("thunderbird--bodystructurebug244741.eml")));
    for (int round = 0; round < 40; ++round) {
      long result = -1;
      ASSERT_EQ(S_OK, object->LoadMessage(name.get(), 0, &result));
      ASSERT_EQ(0, result);
      Ptr<IDispatch> parts = ObjectOf(MessageOf(object.get()).get(), L"MIMEParts");
      ASSERT_EQ(7, NumberOf(parts.get(), L"Count"));
      std::set<std::string> files;
      for (long i = 1; i <= 7; ++i) {
        const std::string path = Narrow(TextOf(ItemOf(parts.get(), i).get(), L"TempFileName"));
        EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(path.c_str())) << round << " #" << i << " " << path;
        files.insert(path);
      }
      EXPECT_EQ(7u, files.size()) << round;
      EXPECT_EQ(7u, temp.Names().size()) << round;
    }
  }
  EXPECT_EQ(std::set<std::string>{}, temp.Names());
}

// The priority of the record for other programs, and its To text with
// the client flag: names in double quotes, addresses in angle brackets.
TEST_F(CorpusMailboxTest, TheRecordsPriorityAndToText) {
  const struct {
    long number;
    const wchar_t* priority;
    uint32_t word;
    const char* to;  // nullptr: not checked (8-bit bytes in the header)
  } rows[] = {
      {kHighest, L"1 (Highest)", 1, nullptr},
      {kHigh, L"2 (High)", 2, "\"Heinz M\xfcller\" <mueller@example.com>"},
      {kLow, L"4 (Low)", 3, "\"Ann Example\" <ann@example.com>;<bob@example.org>"},
      {kLowest, L"5 (Lowest)", 2, "<bob@example.org>"},
      {kSinglePartQp, L"", 2, "<joern@zyn.de>"},
      {kExtendedNames, L"", 2, "\"Joe Blow\" <blow@example.com>;\"Heinz M\xfcller\" <mueller@example.com>"},
      {kUuSignature, L"", 2, ""},
  };
  for (const auto& row : rows) {
    ASSERT_EQ(0, Download(row.number)) << row.number;
    Ptr<IWFIMAP4Message> message = Message();
    EXPECT_EQ(row.priority, TextOf(message.get(), L"Priority")) << row.number;
    long address = 0;
    ASSERT_EQ(S_OK, message->CreateMessageHandle(&address));
    ASSERT_NE(0, address) << row.number;
    const char* record = reinterpret_cast<const char*>(static_cast<intptr_t>(address));
    EXPECT_EQ(row.word, WordOf(std::string(record, 92), 32)) << row.number;
    if (row.to != nullptr) {
      const char* to = reinterpret_cast<const char*>(static_cast<intptr_t>(WordOf(std::string(record, 92), 40)));
      EXPECT_EQ(row.to, std::string(to ? to : "<null>")) << row.number;
    }
  }
}

// The record DoViewDlg hands the dialog library: its To text names each
// recipient by name, else by address.
class CorpusMailboxDialogTest : public CorpusMailboxTest {
 protected:
  Ptr<IWFIMAP4> NewObject() override { return CreatePrivateMain(); }
};

TEST_F(CorpusMailboxDialogTest, TheDisplayRecordsToTextByNameElseAddress) {
  TempDirectory record_dir;
  const std::string record_path = record_dir.path() + "record.bin";
  ASSERT_TRUE(SetEnvironmentVariableA("WF_DIALOG_RECORD", record_path.c_str()));
  const struct {
    long number;
    const char* to;
  } rows[] = {
      {kLow, "Ann Example;bob@example.org"},
      {kExtendedNames, "Joe Blow;Heinz M\xfcller"},
  };
  for (const auto& row : rows) {
    ASSERT_EQ(0, Download(row.number)) << row.number;
    long shown = -1;
    Bstr caption(L"Corpus");
    ASSERT_EQ(S_OK, Message()->DoViewDlg(0, caption.get(), 0, &shown));
    EXPECT_EQ(4321, shown) << row.number;
    DialogRecord read(FileContent(record_path));
    read.Bytes(92);
    bool on_heap = false;
    for (int field = 0; field < 5; ++field) read.Text(&on_heap);  // 12 to 28
    EXPECT_EQ(row.to, read.Text(&on_heap)) << row.number;      // 40
    DeleteFileA(record_path.c_str());
  }
  SetEnvironmentVariableA("WF_DIALOG_RECORD", nullptr);
}

// The related page with its two cid images: no directory while bit 1 of
// OptionFlags is clear; with it, index.htm refers to the two image files
// (Python's decoding of the parts) by name; the directory goes with the
// next download.
TEST_F(CorpusMailboxTest, TheHtmlPartsDirectoryOfARelatedPage) {
  ASSERT_EQ(0, Download(kRelated));
  EXPECT_EQ(L"", TextOf(Message().get(), L"HTMLPartsDirectory"));
  EXPECT_EQ(7u, temp_.Names().size());
  EXPECT_EQ(0u, temp_.Names().count("HTML"));

  ASSERT_EQ(S_OK, object_->put_OptionFlags(1));
  ASSERT_EQ(0, Download(kRelated));
  const std::string directory = Narrow(TextOf(Message().get(), L"HTMLPartsDirectory"));
  EXPECT_EQ(temp_.path() + "HTML", directory);
  EXPECT_EQ(8u, temp_.Names().size());
  EXPECT_EQ((std::set<std::string>{"index.htm", "nsmailNM.png", "nsmailV0.png"}), DirectoryNames(directory + "\\"));
  const std::string page = FileContent(directory + "\\index.htm");
  EXPECT_NE(std::string::npos, page.find("SRC=\"nsmailV0.png\"")) << page;
  EXPECT_NE(std::string::npos, page.find("SRC=\"nsmailNM.png\"")) << page;
  EXPECT_EQ(std::string::npos, page.find("cid:")) << page;
  EXPECT_TRUE(Decoded("nsmailV0.png") == FileContent(directory + "\\nsmailV0.png"));
  EXPECT_TRUE(Decoded("nsmailNM.png") == FileContent(directory + "\\nsmailNM.png"));

  // A message without an HTML part: the old directory is gone, no new one.
  ASSERT_EQ(0, Download(kSinglePartQp));
  EXPECT_EQ(L"", TextOf(Message().get(), L"HTMLPartsDirectory"));
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(directory.c_str())) << directory;
  EXPECT_EQ(2u, temp_.Names().size());
}

// The structures Dovecot gives of corpus messages, with their part
// numbers, and parts fetched by those numbers.
TEST_F(CorpusMailboxTest, BodyStructuresOfCorpusMessagesAndTheirParts) {
  long result = -1;
  ASSERT_EQ(S_OK, object_->DownloadBodyStructure(kSinglePartQp, 0, &result));
  EXPECT_EQ(0, result);
  Ptr<IDispatch> single = RootPart(object_.get());
  EXPECT_FALSE(Link(single.get(), L"SubPart"));
  std::string walk;
  Walk(single.get(), walk);
  // Sizes and lines of the bodies as sent (Python counts the same in the
  // files); lines for text parts only.
  EXPECT_EQ(" text/plain 354 16;", walk);

  ASSERT_EQ(S_OK, object_->DownloadBodyStructure(kRelated, 0, &result));
  EXPECT_EQ(0, result);
  Ptr<IDispatch> root = RootPart(object_.get());
  walk.clear();
  Walk(root.get(), walk);
  EXPECT_EQ(
      " multipart/mixed 0 0;"
      "1 multipart/related 0 0;"
      "1.1 text/html 1134 17;"
      "1.2 image/png 1816 0;"
      "1.3 image/png 1992 0;"
      "2 image/png 1780 0;"
      "3 image/png 1816 0;",
      walk);
  Ptr<IDispatch> image = Link(Link(Link(root.get(), L"SubPart").get(), L"SubPart").get(), L"NextPart");
  EXPECT_EQ("1.2", PartField(image.get(), L"IMAPPartID"));
  EXPECT_EQ("<part1.39236103.1B697A54@example.com>", PartField(image.get(), L"ContentID"));
  EXPECT_EQ("inline", PartField(image.get(), L"Disposition"));
  // The section by that number is the part's text in the message.
  const std::string section = Ansi(PartText(object_.get(), kRelated, 0, L"BODY[1.2]"));
  EXPECT_EQ(1816u, section.size());
  EXPECT_NE(std::string::npos, FileContent(CorpusFile("hunnysoft--m1006.eml")).find(section));

  ASSERT_EQ(S_OK, object_->DownloadBodyStructure(kEmbedded, 0, &result));
  EXPECT_EQ(0, result);
  walk.clear();
  Walk(RootPart(object_.get()).get(), walk);
  // The embedded message's own body is numbered 2.1, under the message/rfc822 one.
  EXPECT_EQ(" multipart/mixed 0 0;1 text/plain 27 1;2 message/rfc822 216 8;2.1 text/plain 36 1;", walk);
  EXPECT_EQ(L"This is the embedded message body.\r\n", PartText(object_.get(), kEmbedded, 0, L"BODY[2.1]"));
  // A part the message lacks: Dovecot answers with an empty section; a
  // section it cannot read: its BAD text after "-ERR ".
  EXPECT_EQ(L"", PartText(object_.get(), kRelated, 0, L"BODY[1.9]"));
  const std::wstring refused = PartText(object_.get(), kRelated, 0, L"BODY[1.x]");
  EXPECT_EQ(0u, refused.find(L"-ERR ")) << Narrow(refused);
  EXPECT_LT(5u, refused.size()) << Narrow(refused);
  // No download touched the message object or TempDirectory.
  EXPECT_EQ(std::set<std::string>{}, temp_.Names());
}

}  // namespace
}  // namespace comtest
