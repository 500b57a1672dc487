// DecodeUuencodedFile: uuencoded data from file to file.
#include <algorithm>

#include "mime/byte_buffer.h"
#include "mime/mime_parser.h"
#include "mime/mime_result.h"
#include "mime/transfer_decoders.h"
#include "mime/uuencode.h"

namespace wfmime {

namespace {

// Appends n bytes to the output buffer and writes it out when fewer than
// six bytes of room would be left.
platform::ErrorCode Emit(platform::File& output, uint8_t* buffer, uint32_t capacity,
                         uint32_t& fill, const uint8_t* bytes, size_t n) {
  for (size_t i = 0; i < n; ++i) buffer[fill++] = bytes[i];
  if (fill > capacity - 6) {
    platform::ErrorCode code = output.Write(buffer, fill);
    fill = 0;
    return code;
  }
  return platform::kOk;
}

}  // namespace

uint32_t DecodeUuencodedFile(const MimeParser& parser, platform::File& input,
                             platform::File& output) {
  if (!input.IsOpen() || !output.IsOpen()) return kMimeFailed;
  const uint32_t chunk = parser.ChunkSize;
  ByteBuffer in = AllocateBuffer(chunk);
  ByteBuffer out = AllocateBuffer(chunk);
  if (!in || !out) return kMimeOutOfMemory;

  uint64_t start = 0;
  platform::ErrorCode code = output.Tell(start);
  if (code != platform::kOk) return code;

  UudecodeState state;
  uint32_t fill = 0;
  uint64_t written = 0;
  uint8_t decoded[3 * 4];
  // The first line's length character alone, then whole chunks.
  uint32_t want = 1;
  for (;;) {
    uint32_t got = 0;
    code = input.Read(in.get(), want, got);
    if (code != platform::kOk) return code;
    if (got == 0) break;
    // Group by group, so that the output buffer's flush rule holds.
    for (uint32_t i = 0; i < got; ++i) {
      size_t n = UudecodeStep(state, in.get() + i, 1, decoded);
      if (n == 0) continue;
      written += n;
      code = Emit(output, out.get(), chunk, fill, decoded, n);
      if (code != platform::kOk) return code;
    }
    want = chunk;
  }
  size_t n = UudecodeFinish(state, decoded);
  written += n;
  for (size_t i = 0; i < n; ++i) out[fill++] = decoded[i];
  if (fill > 0) {
    code = output.Write(out.get(), fill);
    if (code != platform::kOk) return code;
  }
  // The lines' length characters say how much of the decoded data is real:
  // the encoder pads the last group, and the padding is cut off here.
  const int64_t total = std::max<int64_t>(state.declared_total, 0);
  if (written > static_cast<uint64_t>(total)) {
    code = output.Seek(static_cast<int64_t>(start) + total, platform::SeekOrigin::Begin);
    if (code == platform::kOk) code = output.Truncate();
    if (code != platform::kOk) return code;
  }
  return kMimeOk;
}

}  // namespace wfmime
