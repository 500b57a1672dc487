// The MIME-part, attachment and body-structure classes linked straight in
// and filled as the component fills them: Save's results and log lines,
// GetChunk's bounds, content files deleted by their owner, file-name
// cleaning, and the body-structure tree built from the engine's nodes.
#include <windows.h>
#include <oleauto.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "com/com_ptr.h"
#include "dispatch/log_target.h"
#include "imap/body_structure.h"
#include "log_file.h"
#include "mime/extracted_message.h"
#include "objects/attachment.h"
#include "objects/body_structure_part.h"
#include "objects/message_handle.h"
#include "objects/mime_part.h"
#include "objects/new_object.h"
#include "objects/owner_link.h"

namespace {

using wfcom::com_ptr;
using wfobjects::Attachment;
using wfobjects::BodyStructurePart;
using wfobjects::MimePart;

// Casts each UTF-16 unit to one char, so it suits ASCII text only. The length comes from the BSTR,
// so an embedded NUL would be kept. Null gives "", which is why tests that care about null look at
// the pointer itself.
std::string Narrow(BSTR text) {
  std::string out;
  for (UINT i = 0; text != nullptr && i < SysStringLen(text); ++i) out += static_cast<char>(text[i]);
  return out;
}

// Holds a BSTR result and frees it.
struct Result {
  BSTR text = nullptr;
  ~Result() { SysFreeString(text); }
  // Frees the previous string and sets null before handing out the address. One Result can
  // therefore serve several getters in a row, and a call that writes nothing leaves null instead
  // of the earlier answer.
  BSTR* put() {
    SysFreeString(text);
    text = nullptr;
    return &text;
  }
  std::string str() const { return Narrow(text); }
};

struct OwnedBstr {
  // Widens char by char, which is right for the ASCII paths used here.
  explicit OwnedBstr(const std::string& text) {
    std::wstring wide(text.begin(), text.end());
    value = SysAllocString(wide.c_str());
  }
  ~OwnedBstr() { SysFreeString(value); }
  BSTR value;
};

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Gives each test its own directory, log file and owner link. Members are destroyed in reverse
// order, so the link goes before the log target whose address it was given.
class DataObjectsTest : public testing::Test {
 protected:
  void SetUp() override {
    char base[MAX_PATH];
    GetTempPathA(MAX_PATH, base);
    char dir[MAX_PATH];
    // With 0 as its number, GetTempFileNameA picks an unused name and creates an empty file there.
    // That file has to be deleted before a directory can take the name.
    GetTempFileNameA(base, "WOT", 0, dir);
    DeleteFileA(dir);
    dir_ = dir;
    ASSERT_TRUE(CreateDirectoryA(dir_.c_str(), nullptr));
    // Tests build paths by plain appending, so the separator is added once here, after the
    // directory was created.
    dir_ += "\\";
    log_target_.SetLogFilePath(log_.path());
    owner_ = std::make_shared<wfobjects::OwnerLink>(&log_target_);
  }
  void TearDown() override {
    owner_->Detach();
    WIN32_FIND_DATAA found;
    HANDLE walk = FindFirstFileA((dir_ + "*").c_str(), &found);
    // RemoveDirectoryA needs an empty directory, so leftovers are deleted here, but their names
    // are kept to fail the test with. A test must remove its saved copies itself and let the parts
    // delete their content files.
    std::string left;
    if (walk != INVALID_HANDLE_VALUE) {
      do {
        if (found.cFileName[0] == '.') continue;
        left += std::string(found.cFileName) + " ";
        // DeleteFileA refuses read-only files, and some tests set that attribute.
        SetFileAttributesA((dir_ + found.cFileName).c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA((dir_ + found.cFileName).c_str());
      } while (FindNextFileA(walk, &found));
      FindClose(walk);
    }
    RemoveDirectoryA(dir_.c_str());
    EXPECT_EQ("", left) << "files left behind";
  }

  // A file of the test directory holding bytes, marked temporary as the
  // component's content files are.
  std::string ContentFile(const std::string& name, const std::string& bytes) {
    const std::string path = dir_ + name;
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_TEMPORARY, nullptr);
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
    return path;
  }

  // A MIME part filled from an extracted part that owns path.
  com_ptr<MimePart> PartWith(const std::string& path, const char* name = "report.csv",
                             const char* file_name = nullptr) {
    wfmime::ExtractedPart extracted;
    // A fixed size that matches the ten-byte content used by the attachment test. It is not taken
    // from the file.
    extracted.size = 10;
    extracted.media_type = wfbase::ByteText::TryCopy("text");
    extracted.subtype = wfbase::ByteText::TryCopy("csv");
    extracted.name = wfbase::ByteText::TryCopy(name);
    extracted.file_name = wfbase::ByteText::TryCopy(file_name);
    com_ptr<MimePart> part = wfobjects::NewObject<MimePart, IWFIMAP4MimePart>();
    part->Fill(extracted);
    part->set_owner(owner_);
    // From here the part owns the file and deletes it when its last reference goes. An empty path
    // gives a part without a file.
    part->set_content_path(path);
    return part;
  }

  std::string dir_;
  comtest::TempLogFile log_;
  wfdispatch::LogTarget log_target_{"test"};
  wfobjects::OwnerLinkPtr owner_;
};

TEST_F(DataObjectsTest, GetChunkStaysInsideTheFile) {
  com_ptr<MimePart> part = PartWith(ContentFile("ten.bin", "0123456789"));
  // Of ten bytes, index 4 with size 100 gives the six that are left, "456789". An index at or past
  // the end, a negative index and a size of zero or less all succeed with empty text. The largest
  // size accepted is 65534; 65535 is refused whatever the file's length.
  const struct {
    long index;
    long size;
    HRESULT hr;
    const char* text;
  } rows[] = {
      {0, 65534, S_OK, "0123456789"},
      {4, 100, S_OK, "456789"},
      {0, 3, S_OK, "012"},
      {9, 1, S_OK, "9"},
      {10, 5, S_OK, ""},
      {1000, 5, S_OK, ""},
      {-1, 5, S_OK, ""},
      {LONG_MIN, 65534, S_OK, ""},
      {0, 0, S_OK, ""},
      {0, -5, S_OK, ""},
      {0, 65535, E_INVALIDARG, nullptr},
      {0, LONG_MAX, E_INVALIDARG, nullptr},
  };
  for (size_t i = 0; i < sizeof rows / sizeof rows[0]; ++i) {
    Result chunk;
    EXPECT_EQ(rows[i].hr, part->GetChunk(rows[i].index, rows[i].size, chunk.put())) << "row " << i;
    // str() shows a null string as "", so the refused rows check the pointer instead.
    if (rows[i].text == nullptr) {
      EXPECT_EQ(nullptr, chunk.text) << "row " << i;
    } else {
      EXPECT_EQ(rows[i].text, chunk.str()) << "row " << i;
    }
  }
  // A null result pointer is E_INVALIDARG here, while Save answers E_POINTER for one.
  EXPECT_EQ(E_INVALIDARG, part->GetChunk(0, 10, nullptr));
}

TEST_F(DataObjectsTest, GetChunkEndsAtANulByte) {
  // The length 7 is passed because the literal alone would end at its NUL. The bytes are abc, NUL
  // at index 3, then def from index 4.
  com_ptr<MimePart> part = PartWith(ContentFile("zero.bin", std::string("abc\0def", 7)));
  Result chunk;
  ASSERT_EQ(S_OK, part->GetChunk(0, 100, chunk.put()));
  EXPECT_EQ("abc", chunk.str());
  // The index counts bytes of the file, not characters of an earlier chunk, so starting at 4 steps
  // over the NUL and reaches the rest.
  ASSERT_EQ(S_OK, part->GetChunk(4, 100, chunk.put()));
  EXPECT_EQ("def", chunk.str());
}

TEST_F(DataObjectsTest, GetChunkOfAMissingFileLogsAndReturnsNothing) {
  com_ptr<MimePart> part = PartWith(dir_ + "gone.bin");
  Result chunk;
  // The call still succeeds when the file cannot be opened. The caller sees only a null string;
  // the reason, Windows error 2 (file not found), goes to the log.
  EXPECT_EQ(S_OK, part->GetChunk(0, 10, chunk.put()));
  EXPECT_EQ(nullptr, chunk.text);
  EXPECT_NE(std::string::npos,
            log_.Content().find("Error Could not open Temp File: " + dir_ + "gone.bin #2"))
      << log_.Content();
}

TEST_F(DataObjectsTest, SaveCopiesAndReportsThePlatformsCode) {
  com_ptr<MimePart> part = PartWith(ContentFile("content.bin", "0123456789"));
  OwnedBstr target(dir_ + "saved.csv");
  // Starts at -1 so that the 0 below must have been written by Save. The HRESULT stays S_OK even
  // when the copy fails; the Windows error code comes back through this value.
  long result = -1;
  ASSERT_EQ(S_OK, part->Save(target.value, 0, &result));
  EXPECT_EQ(0, result);
  // Onto an existing file: 80 without overwriting, nothing logged.
  EXPECT_EQ(S_OK, part->Save(target.value, 0, &result));
  // 80 is ERROR_FILE_EXISTS. The second argument 0 forbids overwriting, and the 1 in the next call
  // allows it.
  EXPECT_EQ(80, result);
  EXPECT_EQ(S_OK, part->Save(target.value, 1, &result));
  EXPECT_EQ(0, result);
  // Has to come before the missing-directory case, which writes this very line to the log.
  EXPECT_EQ(std::string::npos, log_.Content().find("File or Directory"));

  OwnedBstr missing(dir_ + "no such dir\\saved.csv");
  EXPECT_EQ(S_OK, part->Save(missing.value, 0, &result));
  // 3 is ERROR_PATH_NOT_FOUND: the directory is missing, not just the file.
  EXPECT_EQ(3, result);
  EXPECT_NE(std::string::npos, log_.Content().find("File or Directory does not exist: " + dir_ +
                                                   "no such dir\\saved.csv. Error#3"))
      << log_.Content();

  EXPECT_EQ(E_INVALIDARG, part->Save(nullptr, 0, &result));
  // 260 characters is MAX_PATH, which leaves no room for the terminator, so the path is refused
  // before any copy is tried.
  OwnedBstr too_long(std::string(260, 'a'));
  EXPECT_EQ(E_INVALIDARG, part->Save(too_long.value, 0, &result));
  EXPECT_EQ(E_POINTER, part->Save(target.value, 0, nullptr));
  // The part owns its content file only, not the copies it saves, so the test removes this one.
  DeleteFileA((dir_ + "saved.csv").c_str());
}

TEST_F(DataObjectsTest, AnAttachmentShowsItsPartAndSavesWithNormalAttributes) {
  const std::string content = ContentFile("content.bin", "0123456789");
  com_ptr<Attachment> attachment = wfobjects::NewObject<Attachment, IWFIMAP4Attachment>();
  // The temporary pointer to the part ends with this statement, so from here the attachment's own
  // reference keeps the part and its content file alive.
  attachment->Show(PartWith(content, "r.csv", "quarterly: report?.csv"));
  Result text;
  ASSERT_EQ(S_OK, attachment->get_FileName(text.put()));
  // The colon and the question mark are dropped, not replaced, and the space stays.
  EXPECT_EQ("quarterly report.csv", text.str());
  ASSERT_EQ(S_OK, attachment->get_Name(text.put()));
  EXPECT_EQ("r.csv", text.str());
  ASSERT_EQ(S_OK, attachment->get_ContentSubType(text.put()));
  EXPECT_EQ("csv", text.str());
  long size = 0;
  ASSERT_EQ(S_OK, attachment->get_Size(&size));
  EXPECT_EQ(10, size);

  // A copy takes the content file's attributes over (here read-only, as
  // Wine keeps no temporary mark); the attachment's copy is made normal,
  // the part's keeps them.
  SetFileAttributesA(content.c_str(), FILE_ATTRIBUTE_READONLY);
  OwnedBstr target(dir_ + "saved.csv");
  long result = -1;
  ASSERT_EQ(S_OK, attachment->Save(target.value, 0, &result));
  EXPECT_EQ(0, result);
  EXPECT_FALSE(GetFileAttributesA((dir_ + "saved.csv").c_str()) & FILE_ATTRIBUTE_READONLY);
  OwnedBstr part_target(dir_ + "part.csv");
  // A second part is pointed at the same content file to compare its Save with the attachment's.
  // For a while two objects would delete that file.
  com_ptr<MimePart> shown = PartWith("");
  shown->set_content_path(content);
  ASSERT_EQ(S_OK, shown->Save(part_target.value, 0, &result));
  EXPECT_EQ(0, result);
  EXPECT_TRUE(GetFileAttributesA((dir_ + "part.csv").c_str()) & FILE_ATTRIBUTE_READONLY);
  // The path must be cleared before the reset. Otherwise this part would delete the content file
  // while the attachment's part still needs it.
  shown->set_content_path("");
  shown.reset();
  SetFileAttributesA((dir_ + "part.csv").c_str(), FILE_ATTRIBUTE_NORMAL);
  DeleteFileA((dir_ + "part.csv").c_str());
  // The content file must be writable again, or its owner could not delete it at the end of the
  // test.
  SetFileAttributesA(content.c_str(), FILE_ATTRIBUTE_NORMAL);
  OwnedBstr missing(dir_ + "missing\\a.csv");
  EXPECT_EQ(S_OK, attachment->Save(missing.value, 0, &result));
  EXPECT_EQ(3, result);
  DeleteFileA((dir_ + "saved.csv").c_str());

  // The part lives, and keeps its file, while the attachment does.
  EXPECT_TRUE(Exists(content));
  // Dropping the attachment releases the last reference to its part, and the part then deletes the
  // content file.
  attachment.reset();
  EXPECT_FALSE(Exists(content));
}

TEST_F(DataObjectsTest, APartDeletesItsFileWhenItsLastReferenceGoes) {
  const std::string content = ContentFile("content.bin", "x");
  com_ptr<MimePart> part = PartWith(content);
  IWFIMAP4MimePart* client = part.get();
  // Stands for a client that holds its own reference. After the reset below the count is still
  // one, so the file has to stay until the client's Release.
  client->AddRef();
  part.reset();
  EXPECT_TRUE(Exists(content));
  client->Release();
  EXPECT_FALSE(Exists(content));
}

TEST_F(DataObjectsTest, AFileNameLosesTheForbiddenCharactersOnly) {
  // A null or empty file name falls back to the name. That choice is made before cleaning: the
  // second row consists of forbidden characters only and ends up empty instead of becoming
  // "n.txt". Dots are kept, so "..\evil.txt" loses just its backslash.
  const struct {
    const char* name;
    const char* file_name;
    const char* shown;
  } rows[] = {
      {"n.txt", "a::b.txt", "ab.txt"},
      {"n.txt", "\\/:*?\"<>|", ""},
      {"..\\evil.txt", nullptr, "..evil.txt"},
      {"n.txt", "", "n.txt"},
  };
  for (size_t i = 0; i < sizeof rows / sizeof rows[0]; ++i) {
    com_ptr<MimePart> part = PartWith("", rows[i].name, rows[i].file_name);
    Result text;
    ASSERT_EQ(S_OK, part->get_FileName(text.put()));
    EXPECT_EQ(rows[i].shown, text.str()) << "row " << i;
  }
}

TEST_F(DataObjectsTest, LinesForADetachedOwnerAreDropped) {
  com_ptr<MimePart> part = PartWith(dir_ + "gone.bin");
  // The part keeps its link to the owner, but the link no longer leads to a log. TearDown detaches
  // again, so Detach must bear being called twice.
  owner_->Detach();
  Result chunk;
  EXPECT_EQ(S_OK, part->GetChunk(0, 10, chunk.put()));
  EXPECT_EQ("", log_.Content());
}

// ---- body structures

std::unique_ptr<BodyStructureNode> Parse(const std::string& structure) {
  const char* cursor = structure.c_str();
  int counter = -1;
  return wfimap::ParseBodyStructure(&cursor, nullptr, &counter);
}

com_ptr<BodyStructurePart> Tree(const std::string& structure) {
  com_ptr<BodyStructurePart> root = wfobjects::NewObject<BodyStructurePart, IBodyStructurePart>();
  // Build takes over the parsed nodes, so nothing outside the tree has to keep them or the source
  // text alive.
  EXPECT_EQ(S_OK, root->Build(Parse(structure)));
  return root;
}

// The object a link VARIANT holds (null for an empty VARIANT).
com_ptr<IBodyStructurePart> Linked(IBodyStructurePart* part, bool first_child) {
  VARIANT link;
  VariantInit(&link);
  EXPECT_EQ(S_OK, first_child ? part->get_SubPart(&link) : part->get_NextPart(&link));
  if (V_VT(&link) == VT_EMPTY) return nullptr;
  EXPECT_EQ(VT_DISPATCH, V_VT(&link));
  com_ptr<IBodyStructurePart> out;
  // QueryInterface takes a reference of its own before VariantClear drops the one in the VARIANT.
  // In the other order the part could be gone before it was asked.
  V_DISPATCH(&link)->QueryInterface(IID_IBodyStructurePart, reinterpret_cast<void**>(out.put()));
  VariantClear(&link);
  return out;
}

// Depth first: "number type/subtype size lines", "-" for an absent number.
void Walk(IBodyStructurePart* part, std::string& out) {
  for (com_ptr<IBodyStructurePart> at(part); at; at = Linked(at.get(), false)) {
    Result number, type, subtype;
    at->get_IMAPPartID(number.put());
    at->get_ContentType(type.put());
    at->get_ContentSubType(subtype.put());
    long size = -1, lines = -1;
    at->get_Size(&size);
    at->get_Lines(&lines);
    // A null number prints as "-", so a part without one can be told from a part with an empty
    // one.
    out += (number.text ? number.str() : "-") + " " + type.str() + "/" + subtype.str() + " " +
           std::to_string(size) + " " + std::to_string(lines) + ";";
    if (com_ptr<IBodyStructurePart> child = Linked(at.get(), true)) Walk(child.get(), out);
  }
}

// A multipart with a text part and a forwarded message, which itself holds a multipart of a text
// and a PDF. The PDF's size is written "1024x" and its line count is NIL, to show that trailing
// letters are ignored and a missing number reads as 0.
const char kForwarded[] =
    "(\"text\" \"plain\" (\"charset\" \"us-ascii\") NIL NIL \"7bit\" 120 5 NIL NIL NIL NIL)"
    "(\"message\" \"rfc822\" (\"name\" \"Fwd.eml\") NIL NIL \"7bit\" 1834 "
    "(\"Mon, 3 Mar 2025 09:00:00 +0100\" \"Inner\" NIL NIL NIL NIL NIL NIL NIL \"<fwd@example.net>\") "
    "((\"text\" \"plain\" NIL NIL NIL \"quoted-printable\" 310 9 NIL NIL NIL NIL)"
    "(\"application\" \"pdf\" (\"name\" \"draft.pdf\") \"<pdf@x>\" \"The draft\" \"base64\" 1024x NIL "
    "(\"attachment\" (\"filename\" \"draft.pdf\")) NIL NIL) \"mixed\" (\"boundary\" \"inner\") NIL NIL NIL) "
    "41 NIL (\"attachment\" NIL) NIL NIL) \"mixed\" (\"boundary\" \"outer\") NIL NIL NIL";

TEST(BodyStructurePartTest, TheTreeOfAForwardedMessageWithItsPartNumbers) {
  com_ptr<BodyStructurePart> root = Tree(kForwarded);
  std::string walk;
  Walk(root.get(), walk);
  // The outer multipart has no number. The multipart inside the forwarded message repeats the
  // message's own 2 instead of adding a level, so its children are 2.1 and 2.2, not 2.1.1 and
  // 2.1.2.
  EXPECT_EQ(
      "- multipart/mixed 0 0;"
      "1 text/plain 120 5;"
      "2 message/rfc822 1834 41;"
      "2 multipart/mixed 0 0;"
      "2.1 text/plain 310 9;"
      "2.2 application/pdf 1024 0;",
      walk);
}

TEST(BodyStructurePartTest, ALeafHasNoSubPartAndAbsentTextsStayUnset) {
  com_ptr<BodyStructurePart> root = Tree(kForwarded);
  com_ptr<IBodyStructurePart> text = Linked(root.get(), true);
  ASSERT_TRUE(text);
  EXPECT_FALSE(Linked(text.get(), true));
  Result value;
  // A NIL field must come back as success with a null string, not as an error.
  ASSERT_EQ(S_OK, text->get_ContentID(value.put()));
  EXPECT_EQ(nullptr, value.text);
  ASSERT_EQ(S_OK, text->get_Disposition(value.put()));
  EXPECT_EQ(nullptr, value.text);
  ASSERT_EQ(S_OK, root->get_IMAPPartID(value.put()));
  EXPECT_EQ(nullptr, value.text);

  com_ptr<IBodyStructurePart> forward = Linked(text.get(), false);
  ASSERT_EQ(S_OK, forward->get_Disposition(value.put()));
  EXPECT_EQ("attachment", value.str());
  // From the forwarded message down to its inner multipart, down to the text part 2.1, then across
  // to its sibling 2.2.
  com_ptr<IBodyStructurePart> pdf = Linked(Linked(Linked(forward.get(), true).get(), true).get(), false);
  ASSERT_TRUE(pdf);
  ASSERT_EQ(S_OK, pdf->get_ContentID(value.put()));
  EXPECT_EQ("<pdf@x>", value.str());
  ASSERT_EQ(S_OK, pdf->get_Description(value.put()));
  EXPECT_EQ("The draft", value.str());
  EXPECT_FALSE(Linked(pdf.get(), false));
  EXPECT_EQ(E_POINTER, pdf->get_Size(nullptr));
  EXPECT_EQ(E_POINTER, pdf->get_SubPart(nullptr));
}

TEST(BodyStructurePartTest, APartWithoutANodeIsEmpty) {
  // Never built, so there are no nodes behind it. The links must be empty VARIANTs, the texts null
  // and the numbers zero, all with S_OK.
  com_ptr<BodyStructurePart> part = wfobjects::NewObject<BodyStructurePart, IBodyStructurePart>();
  EXPECT_FALSE(Linked(part.get(), true));
  EXPECT_FALSE(Linked(part.get(), false));
  Result value;
  ASSERT_EQ(S_OK, part->get_ContentType(value.put()));
  EXPECT_EQ(nullptr, value.text);
  long size = -1;
  ASSERT_EQ(S_OK, part->get_Size(&size));
  EXPECT_EQ(0, size);
}

TEST(BodyStructurePartTest, AggregatesTheFreeThreadedMarshaler) {
  com_ptr<BodyStructurePart> part = Tree(kForwarded);
  com_ptr<IMarshal> marshal;
  ASSERT_EQ(S_OK, part->QueryInterface(IID_IMarshal, reinterpret_cast<void**>(marshal.put())));
  CLSID unmarshaler{};
  ASSERT_EQ(S_OK, marshal->GetUnmarshalClass(IID_IBodyStructurePart, part.get(), MSHCTX_INPROC, nullptr,
                                             MSHLFLAGS_NORMAL, &unmarshaler));
  // Its identity is the part's.
  com_ptr<IUnknown> from_marshal;
  marshal->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(from_marshal.put()));
  com_ptr<IUnknown> from_part;
  part->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(from_part.put()));
  // COM compares objects by their IUnknown pointers. An aggregated marshaler has to pass that
  // query on to the outer part, or clients would see two different objects.
  EXPECT_EQ(from_part.get(), from_marshal.get());
}

TEST(BodyStructurePartTest, ManyPartsBuildAndGoWithoutDeepCalls) {
  std::string many;
  // With 20000 siblings, code that built or freed the chain by one nested call per part would risk
  // running out of stack.
  for (int i = 0; i < 20000; ++i) many += "(\"text\" \"plain\" NIL NIL NIL \"7bit\" 1 1 NIL NIL NIL NIL)";
  many += " \"mixed\" NIL NIL NIL NIL";
  com_ptr<BodyStructurePart> root = Tree(many);
  com_ptr<IBodyStructurePart> last = Linked(root.get(), true);
  // Starts at 1 because last already holds the first child. The loop stops with last on the final
  // sibling, so its number must equal the count.
  int count = 1;
  for (com_ptr<IBodyStructurePart> next; (next = Linked(last.get(), false)); last = next) ++count;
  EXPECT_EQ(20000, count);
  Result number;
  last->get_IMAPPartID(number.put());
  EXPECT_EQ("20000", number.str());
  root.reset();  // the held last part stays whole
  last->get_IMAPPartID(number.put());
  EXPECT_EQ("20000", number.str());
}

TEST(BodyStructurePartTest, SizeAndLinesAreTheLeadingDigits) {
  // Reading stops at the first character that is not a digit, so "12x" gives 12, while "x12" and
  // "-5" give 0. A number too large is held at LONG_MAX instead of wrapping.
  const struct {
    const char* text;
    long value;
  } rows[] = {{nullptr, 0}, {"", 0}, {"x12", 0}, {"12x", 12}, {"007", 7}, {"2147483647", 2147483647},
              {"99999999999", LONG_MAX}, {"-5", 0}};
  for (size_t i = 0; i < sizeof rows / sizeof rows[0]; ++i) {
    EXPECT_EQ(rows[i].value, wfobjects::LeadingNumber(rows[i].text)) << "row " << i;
  }
}

}  // namespace

namespace {

TEST(MessageHandleRules, PriorityFromTheXPriorityText) {
  // The leading digit decides, not the whole number: "14" counts as 1. A missing or empty text
  // gives 2.
  const struct {
    const char* text;
    uint32_t priority;
  } rows[] = {{nullptr, 2}, {"", 2}, {"1 (Highest)", 1}, {"5 (Lowest)", 2}, {"4 (Low)", 3},
              {"3 (Normal)", 2}, {"2", 2}, {"14", 1}};
  for (size_t i = 0; i < sizeof rows / sizeof rows[0]; ++i) {
    EXPECT_EQ(rows[i].priority, wfobjects::MessageHandlePriority(rows[i].text)) << "row " << i;
  }
}

TEST(MessageHandleRules, TheToTextWithAndWithoutTheClientForm) {
  // The recipients cover both fields set, address only, neither, and name only.
  const std::vector<wfobjects::MessageHandleSource::Recipient> to = {
      {"Bob", "bob@example.org"}, {"", "carol@example.org"}, {"", ""}, {"Dan", ""}};
  // The client form quotes the name, adds a space and puts the address in angle brackets. Absent
  // pieces are left out, but each recipient keeps its place, so the empty third gives ";;" and Dan
  // keeps the trailing space.
  EXPECT_EQ("\"Bob\" <bob@example.org>;<carol@example.org>;;\"Dan\" ",
            wfobjects::MessageHandleTo(to, true));
  // The plain form shows the name, or the address when there is no name.
  EXPECT_EQ("Bob;carol@example.org;;Dan", wfobjects::MessageHandleTo(to, false));
  EXPECT_EQ("", wfobjects::MessageHandleTo({}, true));
}

}  // namespace
