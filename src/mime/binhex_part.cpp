// ReadBinHex and DecodeBinHexPart: a BinHex 4.0 part into its fork.
#include <memory>
#include <new>

#include "mime/binhex.h"
#include "mime/extracted_message.h"
#include "mime/mime_entity.h"
#include "mime/mime_parser.h"

namespace wfmime {

namespace {

// What a stage ended with: a read error, the data's early end, or
// kMimeOk.
uint32_t StageFailure(const BinHexDecoder& decoder) {
  if (decoder.read_error() != kMimeOk) return decoder.read_error();
  if (decoder.exhausted()) return kMimeBinHexCrcMismatch;
  return kMimeOk;
}

// Checks the CRC of what was just read against the stored value that
// follows it, then starts the next CRC.
uint32_t CheckCrc(BinHexDecoder& decoder, uint16_t& stored_out) {
  const uint16_t computed = decoder.FinishCrc();
  stored_out = decoder.ReadU16();
  decoder.ResetCrc();
  if (uint32_t failure = StageFailure(decoder)) return failure;
  return computed == stored_out ? kMimeOk : kMimeBinHexCrcMismatch;
}

uint32_t ReadFork(BinHexDecoder& decoder, const MimeParser& parser, uint32_t length,
                  TempFile& fork, uint16_t& stored_crc) {
  if (length > 0) {
    fork.handle() = parser.CreateScratchFile(fork.path_buffer());
    if (!fork.IsOpen()) return kMimeFailed;
    if (uint32_t failure = decoder.WriteBytes(fork.handle(), length)) return failure;
  }
  return CheckCrc(decoder, stored_crc);
}

}  // namespace

uint32_t ReadBinHex(BinHexDecoder& decoder, platform::File& input, BinHexHeader& header,
                    const MimeParser& parser) {
  if (!decoder.ok()) return kMimeOutOfMemory;
  uint64_t at = 0;
  static constexpr char kHeaderLine[] = "(This file";
  uint32_t found = parser.FindInFile(input, kHeaderLine, sizeof kHeaderLine - 1, at);
  if (found != kMimeOk) return found;
  platform::ErrorCode code = input.Seek(static_cast<int64_t>(at), platform::SeekOrigin::Begin);
  if (code != platform::kOk) return code;
  // The data starts at a ':' at the start of a line.
  found = parser.FindInFile(input, "\r\n:", 3, at);
  if (found != kMimeOk) return found;
  code = input.Seek(static_cast<int64_t>(at + 3), platform::SeekOrigin::Begin);
  if (code != platform::kOk) return code;

  const uint8_t name_length = decoder.NextByte();
  header.name_length = name_length;
  // The name field holds 63 bytes; a longer name is read through (the CRC
  // covers it) but not stored.
  for (uint32_t i = 0; i < name_length; ++i) {
    const uint8_t c = decoder.NextByte();
    if (i < sizeof header.name - 1) header.name[i] = static_cast<char>(c);
  }
  header.name[name_length < sizeof header.name ? name_length : sizeof header.name - 1] = '\0';
  (void)decoder.NextByte();  // the version
  decoder.ReadBytes(header.type, 4);
  decoder.ReadBytes(header.creator, 4);
  header.flags = decoder.ReadU16();
  header.data_length = decoder.ReadU32();
  header.resource_length = decoder.ReadU32();
  if (uint32_t failure = CheckCrc(decoder, header.header_crc)) return failure;

  if (uint32_t failure =
          ReadFork(decoder, parser, header.data_length, header.data_fork, header.data_crc)) {
    return failure;
  }
  if (header.resource_length == 0) return kMimeOk;
  return ReadFork(decoder, parser, header.resource_length, header.resource_fork,
                  header.resource_crc);
}

uint32_t DecodeBinHexPart(ExtractedPart* part, const MimeParser& parser) {
  if (part == nullptr || !part->content || !part->content->HasPath()) return kMimeInvalidRecord;
  TempFile& encoded = *part->content;
  platform::ErrorCode code =
      platform::File::Open(encoded.path(), platform::FileAccess::Read,
                           platform::FileDisposition::OpenExisting, platform::FileShare::None,
                           platform::FileAttribute::Normal, encoded.handle());
  if (code != platform::kOk) return code;

  BinHexDecoder decoder(encoded.handle(), parser.ChunkSize);
  BinHexHeader header;  // destroying it deletes the fork that is not kept
  uint32_t result = ReadBinHex(decoder, encoded.handle(), header, parser);
  if (result != kMimeOk) {
    encoded.Close();
    return result;
  }
  std::unique_ptr<TempFile> decoded;
  try {
    decoded = std::make_unique<TempFile>();
  } catch (const std::bad_alloc&) {
    encoded.Close();
    return kMimeOutOfMemory;
  }
  part->content.reset();  // closes and deletes the encoded file

  if (header.data_length > 0) {
    decoded->TakeOver(header.data_fork);
  } else if (header.resource_length > 0) {
    decoded->TakeOver(header.resource_fork);
  } else {
    // Both forks empty: the Macintosh file had no content, and the part
    // gets an empty file rather than none (the encoded one is gone).
    decoded->handle() = parser.CreateScratchFile(decoded->path_buffer());
  }
  uint64_t size = 0;
  if (decoded->IsOpen()) decoded->handle().Size(size);
  decoded->Close();
  part->size = size > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(size);
  part->content = std::move(decoded);
  part->kind |= kEntityDecoded;
  return kMimeOk;
}

}  // namespace wfmime
