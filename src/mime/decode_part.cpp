#include "mime/decode_part.h"

#include <memory>
#include <new>

#include "mime/binhex.h"
#include "mime/byte_buffer.h"
#include "mime/extracted_message.h"
#include "mime/mime_entity.h"
#include "mime/mime_parser.h"
#include "mime/mime_result.h"
#include "mime/text_scan.h"
#include "mime/transfer_decoders.h"

namespace wfmime {

namespace {

// The part's encoded content opened for the decoder, and the holder of
// the decoded output with its scratch file. Whatever is not handed to the
// part is closed and deleted when this goes away.
struct DecodeFiles {
  platform::File input;
  std::unique_ptr<TempFile> output;
  bool ready = false;
  uint32_t failure = kMimeOk;  // DecodePart's result when not ready
};

DecodeFiles OpenDecodeFiles(const ExtractedPart& part, const MimeParser& parser) {
  DecodeFiles files;
  if (!part.content || !part.content->HasPath()) return files;  // nothing to decode: kMimeOk
  // With delete access: once decoded, the encoded file is deleted through
  // this open.
  if (platform::File::Open(part.content_path(), platform::FileAccess::ReadWriteDelete,
                           platform::FileDisposition::OpenExisting, platform::FileShare::None,
                           platform::FileAttribute::Normal, files.input) != platform::kOk) {
    return files;  // left as it is: kMimeOk
  }
  try {
    files.output = std::make_unique<TempFile>();
  } catch (const std::bad_alloc&) {
    files.failure = kMimeOutOfMemory;
    return files;
  }
  files.output->handle() = parser.CreateScratchFile(files.output->path_buffer());
  if (!files.output->IsOpen()) {
    files.failure = kMimeFailed;
    return files;
  }
  files.ready = true;
  return files;
}

// Puts the decoded file in the encoded one's place.
void ReplaceContent(ExtractedPart& part, DecodeFiles& files) {
  uint64_t size = 0;
  files.output->handle().Size(size);
  files.output->Close();
  // The old holder deletes the encoded file as it goes, through the open
  // it was read by.
  part.content->handle() = std::move(files.input);
  part.content = std::move(files.output);
  part.size = size > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(size);
  part.kind |= kEntityDecoded;
}

uint32_t DecodeWith(ExtractedPart& part, const MimeParser& parser, FileDecoder decoder) {
  DecodeFiles files = OpenDecodeFiles(part, parser);
  if (!files.ready) return files.failure;
  uint32_t result = decoder(parser, files.input, files.output->handle());
  ReplaceContent(part, files);
  return result;
}

// The position of the first byte at or after the file's position that is
// not a space, CR or LF (the end of the file when there is none).
platform::ErrorCode SkipLineBreaks(const MimeParser& parser, platform::File& file,
                                   uint64_t& position_out) {
  platform::ErrorCode code = file.Tell(position_out);
  if (code != platform::kOk) return code;
  ByteBuffer buffer = AllocateBuffer(parser.ChunkSize);
  if (!buffer) return platform::kErrorNotEnoughMemory;
  for (;;) {
    uint32_t got = 0;
    code = file.Read(buffer.get(), parser.ChunkSize, got);
    if (code != platform::kOk || got == 0) return code;
    for (uint32_t i = 0; i < got; ++i) {
      const uint8_t c = buffer[i];
      if (c != ' ' && c != '\r' && c != '\n') {
        position_out += i;
        return platform::kOk;
      }
    }
    position_out += got;
  }
}

// Positions the content at the uuencoded data: past a "begin 6xx name"
// line when there is one (cutting the file at its "end" line), else at the
// start. False when a begin line is there but unusable.
bool FindUuencodedData(const MimeParser& parser, platform::File& in) {
  uint64_t begin_at = 0;
  uint32_t found = parser.FindInFile(in, "begin 6", 7, begin_at);
  if (found == kMimeNotFound) return true;  // no begin line: the data starts the file
  if (found != kMimeOk) return false;
  // "begin", a space and a three-digit mode; the name runs to the CR and
  // is not used.
  const uint64_t name_at = begin_at + 9;
  if (in.Seek(static_cast<int64_t>(name_at), platform::SeekOrigin::Begin) != platform::kOk) {
    return false;
  }
  uint64_t cr_at = 0;
  if (parser.FindInFile(in, "\r", 1, cr_at) != kMimeOk || cr_at == name_at) return false;
  // The data start is found from the line end itself, whatever the
  // name's length.
  if (in.Seek(static_cast<int64_t>(cr_at), platform::SeekOrigin::Begin) != platform::kOk) {
    return false;
  }
  uint64_t data_at = 0;
  if (SkipLineBreaks(parser, in, data_at) != platform::kOk) return false;
  if (in.Seek(static_cast<int64_t>(data_at), platform::SeekOrigin::Begin) != platform::kOk) {
    return false;
  }
  uint64_t end_at = 0;
  if (parser.FindInFile(in, "\r\nend\r", 6, end_at) == kMimeOk) {
    if (in.Seek(static_cast<int64_t>(end_at), platform::SeekOrigin::Begin) != platform::kOk ||
        in.Truncate() != platform::kOk ||
        in.Seek(static_cast<int64_t>(data_at), platform::SeekOrigin::Begin) != platform::kOk) {
      return false;
    }
  }
  return true;
}

uint32_t DecodeUuencodedPart(ExtractedPart& part, const MimeParser& parser) {
  DecodeFiles files = OpenDecodeFiles(part, parser);
  if (!files.ready) return files.failure;
  if (!FindUuencodedData(parser, files.input)) return kMimeFailed;  // the part stays encoded
  uint32_t result = DecodeUuencodedFile(parser, files.input, files.output->handle());
  ReplaceContent(part, files);
  return result;
}

}  // namespace

uint32_t DecodePart(ExtractedPart* part, const char* temp_directory) {
  if (part == nullptr) return kMimeFailed;
  if (part->kind & kEntityDecoded) return kMimeOk;
  std::unique_ptr<MimeParser> parser;
  try {
    parser = std::make_unique<MimeParser>();
  } catch (const std::bad_alloc&) {
    return kMimeOutOfMemory;
  }
  parser->SetTempDirectory(temp_directory);

  switch (TransferEncodingOf(part->transfer_encoding.get())) {
    case TransferEncoding::kSevenBit:
    case TransferEncoding::kEightBit:
      return kMimeOk;
    case TransferEncoding::kQuotedPrintable:
      return DecodeWith(*part, *parser, DecodeQuotedPrintableFile);
    case TransferEncoding::kBase64:
      return DecodeWith(*part, *parser, DecodeBase64File);
    case TransferEncoding::kBinHex:
      return DecodeBinHexPart(part, *parser);
    case TransferEncoding::kUuencode:
      return DecodeUuencodedPart(*part, *parser);
    case TransferEncoding::kOther:
      break;
  }
  if (EqualsNoCase(part->subtype.get(), "mac-binhex40")) return DecodeBinHexPart(part, *parser);
  return kMimeFailed;
}

}  // namespace wfmime
