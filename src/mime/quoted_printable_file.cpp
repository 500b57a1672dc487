// DecodeQuotedPrintableFile: quoted-printable from file to file.
#include "mime/byte_buffer.h"
#include "mime/mime_parser.h"
#include "mime/mime_result.h"
#include "mime/quoted_printable.h"
#include "mime/transfer_decoders.h"

namespace wfmime {

uint32_t DecodeQuotedPrintableFile(const MimeParser& parser, platform::File& input,
                                   platform::File& output) {
  if (!input.IsOpen() || !output.IsOpen()) return kMimeFailed;
  const uint32_t chunk = parser.ChunkSize;
  ByteBuffer in = AllocateBuffer(static_cast<size_t>(chunk) + 1);
  ByteBuffer out = AllocateBuffer(static_cast<size_t>(chunk) + 1);
  if (!in || !out) return kMimeOutOfMemory;

  QuotedPrintableState state;
  // The bytes held back for their lookahead take the place of as many new
  // ones, so every step covers ChunkSize bytes of input.
  uint32_t want = chunk;
  for (;;) {
    uint32_t got = 0;
    platform::ErrorCode code = input.Read(in.get(), want, got);
    if (code != platform::kOk) return code;
    size_t n = QuotedPrintableDecodeStep(state, in.get(), got, out.get());
    // A short read is the end of the input: the held bytes are the last.
    if (got < want) n += QuotedPrintableDecodeFinish(state, out.get() + n);
    if (n > 0) {
      code = output.Write(out.get(), static_cast<uint32_t>(n));
      if (code != platform::kOk) return code;
    }
    if (got == 0 || state.ended) return kMimeOk;
    want = chunk - state.held_count;
  }
}

}  // namespace wfmime
