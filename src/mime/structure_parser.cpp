// The MIME structure parser: ParseMessage and ParseEntity turn a message
// source file into the flat entity list, splitting multipart bodies by
// their delimiter and copying every entity's body into a file of its own.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "mime/byte_buffer.h"
#include "mime/file_readers.h"
#include "mime/header_block.h"
#include "mime/mime_parser.h"
#include "mime/mime_result.h"
#include "mime/text_scan.h"
#include "mime/transfer_decoders.h"

namespace wfmime {

using wfbase::ByteText;

namespace {

constexpr int kContextMessage = 2;
constexpr int kContextDigestPart = 1;
constexpr int kContextPart = 0;

// The bytes [begin, end) of a file, parsed as an entity of their own: the
// whole message source, or one part of a multipart body within it. Parts
// are parsed where they lie rather than from copies of their own, so a
// part's bytes are copied once, into its body file, however deep it is
// nested.
struct EntityRange {
  platform::File& file;
  uint64_t begin;
  uint64_t end;
};

// The length bytes at offset of file as a NUL-terminated text; an empty
// header block is "" (ReadFileText allocates nothing for 0 bytes).
uint32_t ReadHeaderText(ByteText& out, platform::File& file, uint64_t offset,
                        uint32_t length) {
  if (length == 0) {
    out = ByteText::Allocate(0);
    return kMimeOk;
  }
  return ReadFileText(out, file, offset, length);
}

// Finds the end of the header block of range and reads the block into
// header_out. The search's first ChunkSize read holds the whole block of
// nearly every entity: when its blank line is there, the block is taken
// from that read rather than searched for and read again. Otherwise (a
// long header block, or one without a blank line) FindHeaderEndIn and a
// read of its own, which give the same answer for the short blocks.
// head (head_count bytes, may be null): the range's first bytes, read
// already by the caller's search.
uint32_t ReadHeaderBlock(const MimeParser& parser, const EntityRange& range, HeaderEnd& end,
                         ByteText& header_out, const char* head = nullptr,
                         uint32_t head_count = 0) {
  static constexpr char kBlankLine[] = "\r\n\r\n";
  constexpr uint32_t kBlankLineLength = sizeof kBlankLine - 1;
  const uint64_t size = range.end > range.begin ? range.end - range.begin : 0;
  const uint32_t want = size < parser.ChunkSize ? static_cast<uint32_t>(size) : parser.ChunkSize;
  ByteBuffer first;
  const char* bytes = nullptr;
  uint32_t got = 0;
  if (head != nullptr && head_count >= want) {
    bytes = head;
    got = want;
  } else if (want >= kBlankLineLength && (first = AllocateBuffer(want)) &&
             range.file.ReadAt(range.begin, first.get(), want, got) == platform::kOk) {
    bytes = reinterpret_cast<const char*>(first.get());
  }
  if (bytes != nullptr && got >= kBlankLineLength) {
    const char* at = std::search(bytes, bytes + got, kBlankLine, kBlankLine + kBlankLineLength);
    if (at != bytes + got) {
      end.header_length = static_cast<uint32_t>(at - bytes);
      end.body_start = end.header_length + kBlankLineLength;
      header_out = ByteText::Copy(bytes, end.header_length);
      header_out.ShrinkToTerminator();  // a C text, as ReadFileText gives it
      return kMimeOk;
    }
  }
  FindHeaderEndIn(parser, range.file, range.begin, range.end, end);
  return ReadHeaderText(header_out, range.file, range.begin, end.header_length);
}

// What a ParseEntityAtDepth call knows beforehand and tells back.
struct EntityParse {
  // The message's own header end and block, found and read by
  // ParseMessage: not searched for and read a second time.
  const HeaderEnd* known_end = nullptr;
  // The first bytes of the range, when the search that found the range
  // read them just now (head_count of them): the header block is looked
  // for in them rather than read again.
  const char* head = nullptr;
  uint32_t head_count = 0;
  // Set when no body file could be made (a full or missing temporary
  // directory), which no later part would fare better with.
  bool no_scratch_file = false;
};

uint32_t ParseEntityAtDepth(MimeParser& parser, const EntityRange& range, int context,
                            int depth, EntityParse& parse);

// Gives the entity its body file: a new scratch file holding the bytes
// from body_start to the end of the range, left open. kMimeOk, or the
// platform's error code (that of the scratch file's creation when none
// could be made).
uint32_t MakeBodyFile(const MimeParser& parser, const EntityRange& range, uint64_t body_start,
                      MimeEntity& entity, EntityParse& parse) {
  platform::ErrorCode error = platform::kOk;
  entity.body_file.handle() = parser.CreateScratchFile(entity.body_file.path_buffer(), &error);
  if (!entity.body_file.IsOpen()) {
    parse.no_scratch_file = true;
    return error;
  }
  const uint64_t body_size = range.end > body_start ? range.end - body_start : 0;
  if (range.file.Seek(static_cast<int64_t>(body_start), platform::SeekOrigin::Begin) ==
      platform::kOk) {
    return parser.CopyFileRange(range.file, entity.body_file.handle(), body_size);
  }
  return kMimeOk;
}

// Reads up to wanted bytes at offset, never past the range's end; the
// count read (0 when the seek fails).
uint32_t ReadInRange(const EntityRange& range, uint64_t offset, char* out, uint32_t wanted) {
  if (offset >= range.end) return 0;
  const uint64_t room = range.end - offset;
  if (room < wanted) wanted = static_cast<uint32_t>(room);
  uint32_t total = 0;
  while (total < wanted) {
    uint32_t got = 0;
    if (range.file.ReadAt(offset + total, out + total, wanted - total, got) != platform::kOk ||
        got == 0) {
      break;
    }
    total += got;
  }
  return total;
}

// True when the bytes after a delimiter close the multipart: the closing
// "--", or fewer than 3 bytes left in the range. got bytes of them are in
// next.
bool ClosesMultipart(const char* next, uint32_t got) {
  return got < 3 || (next[0] == '-' && next[1] == '-');
}

// True when the bytes after a boundary make it a delimiter: "--", or
// blanks up to a line break or the end of the range. An outer boundary
// that begins an inner one (a widely used mailer writes "...==_" outside
// and "...==_.REL" inside) must not split at the inner delimiter lines.
// closes_out: whether the delimiter closes the multipart (ClosesMultipart),
// told from the same bytes. next holds the first of them when the search
// had them (known), and is read otherwise.
constexpr uint32_t kDelimiterTail = 64;
bool EndsDelimiter(const EntityRange& range, uint64_t after_boundary,
                   MimeParser::SearchTail& tail, bool& closes_out) {
  char* next = tail.bytes;
  uint64_t at = after_boundary;
  uint32_t got = tail.known ? tail.count : ReadInRange(range, at, next, kDelimiterTail);
  closes_out = ClosesMultipart(next, got);
  if (got >= 2 && next[0] == '-' && next[1] == '-') return true;
  for (;;) {
    if (got == 0) return at >= range.end;  // blanks to the end (or a read that failed there)
    for (uint32_t i = 0; i < got; ++i) {
      if (next[i] == ' ' || next[i] == '\t') continue;
      return next[i] == '\r' || next[i] == '\n';
    }
    at += got;
    got = ReadInRange(range, at, next, kDelimiterTail);
  }
}

// The first delimiter at or after from, as FindInFileBefore answers: a
// match of "--" and the boundary counts only when EndsDelimiter says so;
// it may start mid-line. closes_out: whether it closes the multipart.
// head (may be null) receives the bytes of the first read from from.
uint32_t FindDelimiter(const MimeParser& parser, const EntityRange& range,
                       const std::string& delimiter, uint64_t from, uint64_t& at,
                       bool& closes_out, MimeParser::SearchHead* head = nullptr) {
  const auto d = static_cast<uint32_t>(delimiter.size());
  char after[kDelimiterTail];
  for (;;) {
    // A failed read is passed on as the platform's code, which no caller
    // takes for "not found".
    MimeParser::SearchTail tail{after, kDelimiterTail};
    const uint32_t code =
        parser.FindInRange(range.file, delimiter.data(), d, from, range.end, at, &tail, head);
    if (code != kMimeOk || EndsDelimiter(range, at + d, tail, closes_out)) return code;
    from = at + 1;
    head = nullptr;  // a search further on starts elsewhere
  }
}

// Where a part that no delimiter ends stops: at the end of its parent's
// bytes, less the line break there, as a part before a delimiter ends
// with the break that precedes it.
uint64_t EndOfUnclosedPart(const EntityRange& range, uint64_t part_start) {
  char tail[2] = {};
  if (range.end - part_start < 1) return range.end;
  if (range.end - part_start >= 2 && ReadInRange(range, range.end - 2, tail, 2) == 2 &&
      tail[0] == '\r' && tail[1] == '\n') {
    return range.end - 2;
  }
  if (ReadInRange(range, range.end - 1, tail, 1) == 1 && tail[0] == '\n') return range.end - 1;
  return range.end;
}

// Splits the body of the multipart entity at the current index (starting
// at body_start within range) into parts, each parsed as an entity of its
// own and appended behind it. The preamble and the epilogue are dropped; a
// body that is cut off before its closing delimiter (a truncated message)
// keeps its last part, which runs to the end of the range.
void SplitMultipart(MimeParser& parser, const EntityRange& range, uint64_t body_start,
                    const std::string& delimiter, bool digest, int depth) {
  platform::File& file = range.file;
  const auto d = static_cast<uint32_t>(delimiter.size());
  uint64_t match = 0;
  // Whether the delimiter before the current part closes the multipart,
  // as told by the read that found it.
  bool closes = false;
  if (FindDelimiter(parser, range, delimiter, body_start, match, closes) != kMimeOk) return;
  uint64_t part_start = match + d;
  // The first read of each part's search, where its header block
  // nearly always lies.
  ByteBuffer head_bytes = AllocateBuffer(parser.ChunkSize);
  for (;;) {
    uint64_t next = 0;
    bool next_closes = false;
    MimeParser::SearchHead head{reinterpret_cast<char*>(head_bytes.get()), parser.ChunkSize};
    const uint32_t found = FindDelimiter(parser, range, delimiter, part_start, next, next_closes,
                                         head_bytes ? &head : nullptr);
    if (found != kMimeOk && found != kMimeNotFound) return;
    const bool unclosed = found == kMimeNotFound;
    // A body whose only delimiter closes it, or leaves nothing after it,
    // has no part to keep.
    if (unclosed && closes) return;
    const uint64_t part_end = unclosed ? EndOfUnclosedPart(range, part_start) : next;

    const int32_t index = parser.current_index + 1;
    try {
      parser.entities.Set(index, std::make_unique<MimeEntity>());
    } catch (...) {
      return;  // the counts stay where they were
    }
    parser.current_index = index;
    parser.entity_count += 1;
    // A child's failure is its own: the loop goes on with the next part,
    // unless no body file could be made (the next part would fare no
    // better).
    EntityParse child;
    child.head = head.bytes;
    child.head_count = head.count;
    ParseEntityAtDepth(parser, EntityRange{file, part_start, part_end},
                       digest ? kContextDigestPart : kContextPart, depth + 1, child);
    if (child.no_scratch_file) return;
    if (unclosed || next_closes) return;
    closes = next_closes;
    part_start = next + d;
  }
}

void Classify(MimeEntity& entity) {
  if (!EqualsNoCase(entity.content_type.get(), "text") || entity.name) return;
  if (entity.disposition && EqualsNoCase(entity.disposition.get(), "attachment")) {
    entity.kind = kEntityAttachment;
    return;
  }
  const char* subtype = entity.subtype.get();
  if (EqualsNoCase(subtype, "plain")) {
    entity.kind = kEntityPlain;
  } else if (EqualsNoCase(subtype, "html")) {
    entity.kind = kEntityHtml;
  } else if (EqualsNoCase(subtype, "rtf")) {
    entity.kind = kEntityRichText;
  } else {
    entity.kind = kEntityOtherText;
  }
}

// Decodes the first part's body at once, so a single text body is ready
// to show. When no output file can be made the body stays encoded (and
// unmarked), which DecodePart will deal with later.
uint32_t DecodeEarly(const MimeParser& parser, MimeEntity& entity) {
  FileDecoder decoder = nullptr;
  switch (TransferEncodingOf(entity.encoding.get())) {
    case TransferEncoding::kQuotedPrintable:
      decoder = DecodeQuotedPrintableFile;
      break;
    case TransferEncoding::kBase64:
      decoder = DecodeBase64File;
      break;
    default:
      return kMimeOk;
  }
  // The body file is still open from its copy: read from its start
  // through that open rather than closing and opening it again.
  platform::File& input = entity.body_file.handle();
  if (input.Seek(0, platform::SeekOrigin::Begin) != platform::kOk) return kMimeOk;
  TempFile decoded;
  decoded.handle() = parser.CreateScratchFile(decoded.path_buffer());
  if (!decoded.IsOpen()) return kMimeOk;
  decoder(parser, input, decoded.handle());
  entity.body_file.Delete();
  uint64_t size = 0;
  decoded.handle().Size(size);
  entity.body_size = size > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(size);
  decoded.Close();
  entity.body_file.TakeOver(decoded);
  entity.kind |= kEntityDecoded;
  return kMimeOk;
}

bool SplitsAsMultipart(const MimeEntity& entity, int depth) {
  return EqualsNoCase(entity.content_type.get(), "multipart") &&
         !entity.boundary.IsNullOrEmpty() && depth < MimeParser::kMaxMultipartDepth;
}

uint32_t ParseEntityAtDepth(MimeParser& parser, const EntityRange& range, int context,
                            int depth, EntityParse& parse) {
  if (!range.file.IsOpen()) return kMimeFailed;
  MimeEntity* entity = parser.entities.Get(parser.current_index);
  if (entity == nullptr) return kMimeFailed;

  HeaderEnd end;
  uint32_t code = kMimeOk;
  if (parse.known_end != nullptr) {
    end = *parse.known_end;
    entity->header_block = ByteText::Copy(parser.message_header_block.get(), end.header_length);
  } else {
    code = ReadHeaderBlock(parser, range, end, entity->header_block, parse.head,
                           parse.head_count);
    if (code != kMimeOk) return code;
  }

  const uint64_t body_start = range.begin + end.body_start;
  const uint64_t body_size = range.end > body_start ? range.end - body_start : 0;
  entity->body_size = body_size > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(body_size);
  // The message's own body is read only when it is not split into parts
  // (a multipart message is the whole source again); every part's body is
  // copied at once, as each becomes a part of the result.
  const bool is_message = parser.current_index == 0;
  if (!is_message) {
    code = MakeBodyFile(parser, range, body_start, *entity, parse);
    if (code != kMimeOk) return code;
  }

  ParseHeaderBlock(parser, *entity, entity->header_block.get(), end.header_length, is_message);

  if (context == kContextDigestPart && !entity->content_type && !entity->subtype) {
    entity->content_type = ByteText::Copy("message");
    entity->subtype = ByteText::Copy("rfc822");
  }

  bool split = false;
  try {
    if (SplitsAsMultipart(*entity, depth)) {
      const std::string delimiter = std::string("--") + entity->boundary.get();
      split = true;
      SplitMultipart(parser, range, body_start, delimiter,
                     EqualsNoCase(entity->subtype.get(), "digest"), depth);
    }
  } catch (...) {
    // The entities made so far stay.
  }
  if (is_message && (!split || parser.current_index == 0)) {
    code = MakeBodyFile(parser, range, body_start, *entity, parse);
    if (code != kMimeOk) return code;
  }
  if (split) return kMimeOk;
  try {
    Classify(*entity);
    if (entity->kind != 0 && parser.current_index == 1 && entity->encoding) {
      return DecodeEarly(parser, *entity);
    }
  } catch (...) {
    // The entity stays as far as it was filled.
  }
  return kMimeOk;
}

}  // namespace

uint32_t MimeParser::ParseEntity(platform::File& file, int context) {
  if (!file.IsOpen()) return kMimeFailed;
  uint64_t size = 0;
  const platform::ErrorCode code = file.Size(size);
  if (code != platform::kOk) return code;
  EntityParse parse;
  return ParseEntityAtDepth(*this, EntityRange{file, 0, size}, context, 0, parse);
}

uint32_t MimeParser::ParseMessage() {
  try {
    if (source_file == nullptr || !source_file->IsOpen()) return kMimeFailed;
    uint64_t size = 0;
    if (source_file->Size(size) != platform::kOk || size == 0) return kMimeFailed;
    HeaderEnd end;
    message_header_block.reset();
    if (ReadHeaderBlock(*this, EntityRange{*source_file, 0, size}, end, message_header_block) !=
        kMimeOk) {
      return kMimeFailed;
    }

    entity_count += 1;
    try {
      entities.Set(current_index, std::make_unique<MimeEntity>());
    } catch (...) {
      return kMimeOutOfMemory;
    }
    EntityParse parse;
    parse.known_end = &end;
    return ParseEntityAtDepth(*this, EntityRange{*source_file, 0, size}, kContextMessage, 0,
                              parse);
  } catch (...) {
    return kMimeFailed;
  }
}

}  // namespace wfmime
