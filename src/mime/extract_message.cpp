#include "mime/extract_message.h"

#include <cstring>
#include <new>
#include <string>

#include "mime/dynamic_array.h"
#include "mime/file_naming.h"
#include "mime/file_readers.h"
#include "mime/mime_parser.h"
#include "mime/mime_result.h"
#include "mime/text_scan.h"
#include "mime/uuencoded_blocks.h"
#include "platform/mime_types.h"

namespace wfmime {

using wfbase::ByteText;

namespace {

ByteText CopyOf(const ByteText& text) { return ByteText::Copy(text.get()); }

// "%s%s" of the subtype and the MIME database's extension, when both the
// type and subtype are there and the database knows them.
bool NameFromMediaType(const MimeEntity& entity, ByteText& name_out) {
  if (!entity.content_type || !entity.subtype) return false;
  std::string extension;
  if (!platform::ExtensionForMediaType(entity.content_type.get(), entity.subtype.get(),
                                       extension)) {
    return false;
  }
  // The subtype serves as the base name: for image/jpeg and a database extension of ".jpg" the
  // name is "jpeg.jpg".
  name_out = ByteText::Copy((std::string(entity.subtype.get()) + extension).c_str());
  return true;
}

// Sources are tried from most to least specific. Only the media type branch also fills file_name;
// a name taken from the description or the fixed fallback leaves it null.
void DeriveName(const MimeEntity& entity, ExtractedPart& part) {
  if (part.file_name) {
    part.name = CopyOf(part.file_name);
  } else if (part.description) {
    part.name = CopyOf(part.description);
  } else if (NameFromMediaType(entity, part.name)) {
    part.file_name = CopyOf(part.name);
  } else {
    part.name = ByteText::Copy(kUnknownAttachmentName);
  }
}

ExtractedPart& AppendPart(MimeEntity& entity, ExtractedMessage& record, bool single_part) {
  ExtractedPart* part = record.parts.Append(std::make_unique<ExtractedPart>());
  part->size = entity.body_size;
  part->kind = entity.kind;
  // A kind the parser left at 0 is settled here: application/pdf becomes an attachment, and so
  // does text with a disposition or a name, but bare text stays 0. Without a content type it also
  // stays 0.
  if (part->kind == 0 && entity.content_type) {
    if (!EqualsNoCase(entity.content_type.get(), "text") || entity.disposition || entity.name) {
      part->kind = kEntityAttachment;
    }
  }
  part->content_id = CopyOf(entity.content_id);
  part->media_type = CopyOf(entity.content_type);
  part->subtype = CopyOf(entity.subtype);
  part->transfer_encoding = CopyOf(entity.encoding);
  part->description = CopyOf(entity.description);
  part->disposition = CopyOf(entity.disposition);
  part->charset = CopyOf(entity.charset);
  part->name = CopyOf(entity.name);
  part->file_name = CopyOf(entity.filename);
  part->headers = CopyOf(entity.header_block);
  // Needs the kind settled above: a lone text/html body of kind 0 stays nameless, while the same
  // entity inside a multipart message gets a derived name.
  if (!part->name && (!single_part || part->kind == kEntityAttachment)) DeriveName(entity, *part);
  part->content = std::make_unique<TempFile>();
  // The part now owns the body file, so it survives the parser; closing it keeps the path but no
  // open handle.
  part->content->TakeOver(entity.body_file);
  part->content->Close();
  return *part;
}

// The presence of a transfer encoding decides, not its value: text/plain marked "7bit" becomes a
// part, and without that header it is read as body text.
bool SinglePartBecomesPart(const MimeEntity& root) {
  if (!root.content_type) return false;
  if (root.encoding) return true;
  if (!root.subtype) return false;
  return EqualsNoCase(root.subtype.get(), "html") || EqualsNoCase(root.subtype.get(), "rfc822");
}

void CopyMessageValues(const MimeParser& parser, const MimeEntity& root, uint32_t size,
                       ExtractedMessage& record) {
  record.size = size;
  record.subject = CopyOf(parser.subject);
  record.date = CopyOf(parser.date);
  record.priority = CopyOf(parser.priority);
  record.reply_to_name = CopyOf(parser.reply_to_name);
  record.reply_to_address = CopyOf(parser.reply_to_address);
  record.content_type = CopyOf(root.content_type);
  record.content_subtype = CopyOf(root.subtype);
  record.transfer_encoding = CopyOf(root.encoding);
  record.message_id = CopyOf(parser.message_id);
  record.from_name = CopyOf(parser.from_name);
  record.from_address = CopyOf(parser.from_address);
  record.headers = CopyOf(parser.message_header_block);
}

void CopyRecipients(const MimeParser& parser, ExtractedMessage& record) {
  for (int32_t i = 0; i < parser.recipients.Count(); ++i) {
    const MimeRecipient* recipient = parser.recipients.Get(i);
    if (recipient == nullptr) continue;
    ExtractedRecipient* copy = record.recipients.Append(std::make_unique<ExtractedRecipient>());
    copy->name = CopyOf(recipient->name);
    copy->address = CopyOf(recipient->address);
    copy->type = recipient->type;
  }
}

// Everything after the parse: the record's values, parts and recipients.
void BuildRecord(MimeParser& parser, uint32_t size, ExtractedMessage& record) {
  MimeEntity* root = parser.entities.Get(0);
  if (root == nullptr) return;
  CopyMessageValues(parser, *root, size, record);
  // current_index is the last entity's index, so the loop includes it; 0 means the root stands
  // alone.
  if (parser.current_index > 0) {
    for (int32_t i = 1; i <= parser.current_index; ++i) {
      MimeEntity* entity = parser.entities.Get(i);
      if (entity != nullptr) AppendPart(*entity, record, false);
    }
  } else if (SinglePartBecomesPart(*root)) {
    AppendPart(*root, record, true);
  } else {
    // A failed read skips the uuencode search but does not fail the extraction.
    if (ReadFileText(record.body_text, root->body_file.handle(), 0, root->body_size) ==
        kMimeOk) {
      ExtractUuencodedBlocks(parser, record.body_text, record.parts);
    }
  }
  CopyRecipients(parser, record);
}

}  // namespace

std::unique_ptr<ExtractedMessage> CreateExtractedMessage() {
  try {
    return std::make_unique<ExtractedMessage>();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

uint32_t ExtractMessage(ExtractedMessage* record, const char* text, ExtractedMessage** out,
                        const char* temp_directory) {
  if (record == nullptr) return kMimeInvalidRecord;
  // An empty text is no message: the source copy would be written with
  // nothing and no error to report.
  if (text == nullptr || text[0] == '\0') return kMimeNoText;
  std::unique_ptr<MimeParser> parser;
  try {
    parser = std::make_unique<MimeParser>();
  } catch (const std::bad_alloc&) {
    return kMimeOutOfMemory;
  }
  parser->SetTempDirectory(temp_directory != nullptr ? temp_directory : "");
  parser->ResetParser();
  record->Reset();

  TempFile source;  // the source copy: deleted on every way out
  try {
    platform::ErrorCode error = platform::kOk;
    source.handle() = parser->CreateScratchFile(source.path_buffer(), &error);
    if (!source.IsOpen()) return error;
    const size_t length = std::strlen(text);
    const uint32_t size = length > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(length);
    platform::ErrorCode code = source.handle().Write(text, size);
    if (code != platform::kOk) return code;
    parser->SetSourceFile(&source.handle());

    uint32_t result = parser->ParseMessage();
    if (result != kMimeOk) return result;
    BuildRecord(*parser, size, *record);
  } catch (const std::bad_alloc&) {
    return kMimeOutOfMemory;
  } catch (...) {
    return kMimeException;
  }
  if (out != nullptr) *out = record;
  return kMimeOk;
}

void ResetExtractedMessage(ExtractedMessage* record) {
  if (record != nullptr) record->Reset();
}

uint32_t FreeExtractedMessage(std::unique_ptr<ExtractedMessage> record) {
  if (!record) return kMimeInvalidRecord;
  record->Reset();
  return kMimeOk;
}

}  // namespace wfmime
