// The file decoders: one read-decode-write loop over the step functions
// of base64, quoted-printable and uuencode.
#include "mime/transfer_decoders.h"

#include <algorithm>
#include <cstring>

#include "mime/base64.h"
#include "mime/byte_buffer.h"
#include "mime/mime_parser.h"
#include "mime/quoted_printable.h"
#include "mime/text_scan.h"
#include "mime/uuencode.h"

namespace wfmime {

namespace {

// What the loop asks of an encoding. Each decoding below holds its step
// function's state and provides, besides the members it takes from here:
//   static size_t OutputCapacity(uint32_t chunk): the most one step over
//       up to chunk bytes and the finish after it can write;
//   size_t Step(in, len, out) and size_t Finish(out): the step functions.
struct DecodingDefaults {
  // Bytes to ask for in the next read.
  uint32_t ReadSize(uint32_t chunk) const { return chunk; }
  // True once the data has ended before the input has.
  bool Ended() const { return false; }
  // Before the first read and after the last write.
  uint32_t Begin(platform::File& /*output*/) { return kMimeOk; }
  uint32_t End(platform::File& /*output*/, uint64_t /*written*/) { return kMimeOk; }
};

struct Base64Decoding : DecodingDefaults {
  Base64State state;

  // One step's output plus the final group always fits.
  static size_t OutputCapacity(uint32_t chunk) {
    return std::max<size_t>(static_cast<size_t>(chunk) + 1, Base64StepOutLen(chunk) + 3);
  }
  size_t Step(const uint8_t* in, size_t len, uint8_t* out) {
    return Base64DecodeStep(state, in, len, out);
  }
  size_t Finish(uint8_t* out) { return Base64DecodeFinish(state, out); }
};

struct QuotedPrintableDecoding : DecodingDefaults {
  QuotedPrintableState state;

  // A step writes at most the held bytes and the new ones, and those
  // together are never more than chunk.
  static size_t OutputCapacity(uint32_t chunk) { return static_cast<size_t>(chunk) + 1; }
  // The bytes held back for their lookahead take the place of as many new
  // ones, so every step covers ChunkSize bytes of input.
  uint32_t ReadSize(uint32_t chunk) const { return chunk - state.held_count; }
  // A NUL ends the decoding for good.
  bool Ended() const { return state.ended; }
  size_t Step(const uint8_t* in, size_t len, uint8_t* out) {
    return QuotedPrintableDecodeStep(state, in, len, out);
  }
  size_t Finish(uint8_t* out) { return QuotedPrintableDecodeFinish(state, out); }
};

struct UudecodeDecoding : DecodingDefaults {
  UudecodeState state;
  uint64_t start = 0;  // the output's position before the first write

  // Every output byte comes from a data character of its own: a step
  // gives at most the (up to three) characters held and the new ones.
  static size_t OutputCapacity(uint32_t chunk) { return static_cast<size_t>(chunk) + 3; }
  // The first line's length character alone, then whole chunks.
  uint32_t ReadSize(uint32_t chunk) const {
    return state.phase == UudecodeState::kFirstLength ? 1 : chunk;
  }
  uint32_t Begin(platform::File& output) { return output.Tell(start); }
  // The lines' length characters say how much of the decoded data is real:
  // the encoder pads the last group, and the padding is cut off here.
  uint32_t End(platform::File& output, uint64_t written) {
    const int64_t total = std::max<int64_t>(state.declared_total, 0);
    if (written <= static_cast<uint64_t>(total)) return kMimeOk;
    platform::ErrorCode code =
        output.Seek(static_cast<int64_t>(start) + total, platform::SeekOrigin::Begin);
    if (code == platform::kOk) code = output.Truncate();
    return code;
  }
  size_t Step(const uint8_t* in, size_t len, uint8_t* out) {
    return UudecodeStep(state, in, len, out);
  }
  size_t Finish(uint8_t* out) { return UudecodeFinish(state, out); }
};

// Reads the input in steps of decoding.ReadSize(ChunkSize) bytes, decodes
// each with the step function and writes its output at once. A short read
// is the end of the input: the finish then decodes what the state still
// holds. The loop ends after the read that gives nothing, or once the
// decoding has ended; a failing read or write ends it with that error.
template <class Decoding>
uint32_t DecodeFileBySteps(const MimeParser& parser, platform::File& input,
                           platform::File& output, Decoding& decoding) {
  if (!input.IsOpen() || !output.IsOpen()) return kMimeFailed;
  const uint32_t chunk = parser.ChunkSize;
  ByteBuffer in = AllocateBuffer(static_cast<size_t>(chunk) + 1);
  ByteBuffer out = AllocateBuffer(Decoding::OutputCapacity(chunk));
  if (!in || !out) return kMimeOutOfMemory;

  uint32_t code = decoding.Begin(output);
  if (code != kMimeOk) return code;
  uint64_t written = 0;
  for (;;) {
    const uint32_t want = decoding.ReadSize(chunk);
    uint32_t got = 0;
    code = input.Read(in.get(), want, got);
    if (code != platform::kOk) return code;
    size_t n = decoding.Step(in.get(), got, out.get());
    if (got < want) n += decoding.Finish(out.get() + n);
    // A chunk of line breaks or noise gives nothing; writing nothing is
    // not a failure and must not end the decoding.
    if (n > 0) {
      code = output.Write(out.get(), static_cast<uint32_t>(n));
      if (code != platform::kOk) return code;
      written += n;
    }
    if (got == 0 || decoding.Ended()) break;
  }
  return decoding.End(output, written);
}

}  // namespace

uint32_t DecodeBase64File(const MimeParser& parser, platform::File& input,
                          platform::File& output) {
  Base64Decoding decoding;
  return DecodeFileBySteps(parser, input, output, decoding);
}

uint32_t DecodeQuotedPrintableFile(const MimeParser& parser, platform::File& input,
                                   platform::File& output) {
  QuotedPrintableDecoding decoding;
  return DecodeFileBySteps(parser, input, output, decoding);
}

uint32_t DecodeUuencodedFile(const MimeParser& parser, platform::File& input,
                             platform::File& output) {
  UudecodeDecoding decoding;
  return DecodeFileBySteps(parser, input, output, decoding);
}

TransferEncoding TransferEncodingOf(const char* value) {
  struct Name {
    const char* text;
    TransferEncoding encoding;
  };
  static constexpr Name kNames[] = {
      {"7bit", TransferEncoding::kSevenBit},
      {"8bit", TransferEncoding::kEightBit},
      {"quoted-printable", TransferEncoding::kQuotedPrintable},
      {"base64", TransferEncoding::kBase64},
      {"mac-binhex40", TransferEncoding::kBinHex},
      {"x-uuencode", TransferEncoding::kUuencode},
      {"uuencode", TransferEncoding::kUuencode},
  };
  if (value == nullptr) return TransferEncoding::kOther;
  size_t length = std::strlen(value);
  while (length > 0 && (value[length - 1] == ' ' || value[length - 1] == '\t')) --length;
  for (const Name& name : kNames) {
    if (std::strlen(name.text) != length) continue;
    size_t i = 0;
    while (i < length && AsciiLower(value[i]) == name.text[i]) ++i;
    if (i == length) return name.encoding;
  }
  return TransferEncoding::kOther;
}

}  // namespace wfmime
