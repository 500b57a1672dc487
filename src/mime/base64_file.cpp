// DecodeBase64File: base64 from file to file in ChunkSize steps.
#include <algorithm>

#include "mime/base64.h"
#include "mime/byte_buffer.h"
#include "mime/mime_parser.h"
#include "mime/mime_result.h"
#include "mime/transfer_decoders.h"

namespace wfmime {

uint32_t DecodeBase64File(const MimeParser& parser, platform::File& input,
                          platform::File& output) {
  if (!input.IsOpen() || !output.IsOpen()) return kMimeFailed;
  const uint32_t chunk = parser.ChunkSize;
  ByteBuffer in = AllocateBuffer(static_cast<size_t>(chunk) + 1);
  // One step's output plus the final group always fits.
  ByteBuffer out = AllocateBuffer(std::max<size_t>(static_cast<size_t>(chunk) + 1,
                                                   Base64StepOutLen(chunk) + 3));
  if (!in || !out) return kMimeOutOfMemory;

  Base64State state;
  for (;;) {
    uint32_t got = 0;
    platform::ErrorCode code = input.Read(in.get(), chunk, got);
    if (code != platform::kOk) return code;
    size_t n = Base64DecodeStep(state, in.get(), got, out.get());
    // A short read is the end of the input: a group still held is the
    // last one.
    if (got < chunk) n += Base64DecodeFinish(state, out.get() + n);
    // A chunk of line breaks or noise gives nothing; writing nothing is
    // not a failure and must not end the decoding.
    if (n > 0) {
      code = output.Write(out.get(), static_cast<uint32_t>(n));
      if (code != platform::kOk) return code;
    }
    if (got == 0) return kMimeOk;
  }
}

}  // namespace wfmime
