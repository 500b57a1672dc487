// MimeParser: the MIME processor's context object.
//
// One is made for each job (a message extraction, a decoder call, a header
// string decode) and destroyed after it. It carries the I/O settings every
// reader and decoder uses (ChunkSize, the temporary directory), the source
// file of a parse, and the parse's results: the message-level header
// values, the recipients and the flat entity list, read straight from the
// members by the extraction step.
//
// A parser belongs to the thread that made it.
#pragma once

#include <cstdint>

#include "base/byte_text.h"
#include "mime/dynamic_array.h"
#include "mime/mime_entity.h"
#include "mime/mime_result.h"
#include "mime/temp_file.h"
#include "platform/file.h"

namespace wfmime {

class MimeParser {
 public:
  // The smallest ChunkSize; SetChunkSize raises smaller values to it. Every
  // reader and decoder keeps its state between chunks, so none needs more,
  // and the tests drive them all from this size up.
  static constexpr uint32_t kMinChunkSize = 7;

  // Empty results, no temporary directory, no source file, and ChunkSize
  // from the sector size of the current drive (asked once per process).
  MimeParser();
  // Virtual, and the class's only virtual operation: parsers are destroyed
  // through it.
  virtual ~MimeParser();
  MimeParser(const MimeParser&) = delete;
  MimeParser& operator=(const MimeParser&) = delete;

  // The ChunkSize for a drive's bytes per sector (0: unknown): a multiple
  // of the sector that stays near 4000 bytes.
  static uint32_t ChunkSizeForSectorSize(uint32_t bytes_per_sector);

  // Copies path (at most 259 characters are kept) as the directory for
  // scratch files; null leaves the directory unchanged, "" means the
  // system temporary directory.
  void SetTempDirectory(const char* path);
  // Attaches the message source (not owned) and records its current size.
  void SetSourceFile(platform::File* file);
  // Another step size for every chunked reader and decoder of this parser
  // (values below kMinChunkSize are raised to it).
  void SetChunkSize(uint32_t chunk_size);

  // Makes a new, empty, uniquely named file ("WFI" prefix) in the temporary
  // directory and opens it for reading and writing, unshared. path_out
  // (kPathBufferSize bytes) receives the full path, or "" when no file
  // could be made. Returns the open file, or a closed one (with "") when
  // none could be made; error_out, when given, receives the platform's
  // reason then (kOk with a file), which callers pass on as theirs.
  platform::File CreateScratchFile(char* path_out,
                                   platform::ErrorCode* error_out = nullptr) const;

  // Searches file, from its current position, for the n bytes of pattern.
  // kMimeOk: found, position_out = absolute offset of the first match;
  // kMimeNotFound; kMimeOutOfMemory: no work buffer; otherwise the
  // platform's read error. After kMimeOk and kMimeNotFound the file
  // position is back where it was on entry.
  uint32_t FindInFile(platform::File& file, const void* pattern, uint32_t n,
                      uint64_t& position_out) const;
  // The same search, but only for a match that ends at or before the
  // absolute offset limit; nothing at or past limit is read. Lets one part
  // of a larger file be searched as if it were a file of its own.
  uint32_t FindInFileBefore(platform::File& file, const void* pattern, uint32_t n,
                            uint64_t limit, uint64_t& position_out) const;
  // Where FindInRange puts the bytes that follow a match: up to capacity
  // of them, from the search's own buffer. known is false when the buffer
  // held fewer than capacity of them and the range goes on (the caller
  // then reads them itself).
  struct SearchTail {
    char* bytes;
    uint32_t capacity;
    uint32_t count = 0;
    bool known = false;
  };
  // Where FindInRange puts the bytes of its first read (from start): up
  // to capacity of them, count telling how many.
  struct SearchHead {
    char* bytes;
    uint32_t capacity;
    uint32_t count = 0;
  };
  // The search of FindInFileBefore over [start, limit), for callers that
  // do not need the file's position back: the file is moved to start
  // first and left where the search ended. tail and head
  // (either may be null) receive the bytes after a match and those of the
  // first read, for callers that look at them next.
  uint32_t FindInRange(platform::File& file, const void* pattern, uint32_t n, uint64_t start,
                       uint64_t limit, uint64_t& position_out, SearchTail* tail,
                       SearchHead* head = nullptr) const;
  // Copies count bytes (or what there is) from source's position to
  // destination's position. kMimeOk, or the platform's error code.
  uint32_t CopyFileRange(platform::File& source, platform::File& destination,
                         uint64_t count) const;

  // Releases every result and forgets the source file (without closing
  // it). ChunkSize and the temporary directory stay.
  void ResetParser();

  // Multipart entities nested deeper than this are kept as leaves: each
  // level recurses and copies its parts once more, and no real message
  // comes near it.
  static constexpr int kMaxMultipartDepth = 40;

  // Parses the attached source into the flat entity list (the message at
  // index 0, then every part depth-first). Needs a fresh or reset parser.
  // kMimeOk; kMimeFailed when the source is empty or unreadable or a fault
  // stops the parse; kMimeOutOfMemory when the message entity cannot be
  // stored; otherwise the platform's error code from ParseEntity.
  uint32_t ParseMessage();
  // Fills the entity at the current index from file (its headers, then
  // its body). context: 2 the message, 1 a part of a multipart/digest, 0
  // any other part. kMimeOk when parsed (also when a fault inside was
  // caught); kMimeFailed for a closed file; otherwise the platform's
  // error code.
  uint32_t ParseEntity(platform::File& file, int context);

  // --- I/O members ---
  uint32_t source_size = 0;  // byte size of the attached source file
  // --- structure parser ---
  int32_t entity_count = 0;                // entities made by the current parse
  CDynamicArray<MimeEntity> entities{2};   // index 0 is the message
  int32_t current_index = 0;               // the entity being parsed; after the parse, the last
  // --- message-level header values (null when the header was absent) ---
  int32_t recipient_count = 0;
  CDynamicArray<MimeRecipient> recipients{20};
  wfbase::ByteText priority;
  wfbase::ByteText subject;
  wfbase::ByteText reply_to_address;
  wfbase::ByteText reply_to_name;
  wfbase::ByteText message_id;
  wfbase::ByteText date;
  wfbase::ByteText from_address;
  wfbase::ByteText from_name;
  wfbase::ByteText message_header_block;
  // --- I/O members ---
  platform::File* source_file = nullptr;   // not owned: the caller closes it
  char temp_directory[kPathBufferSize] = {};  // "" = the system temporary directory
  uint32_t ChunkSize;  // byte count of every read and write step
};

}  // namespace wfmime
