// Shared by the fuzz targets of the file decoders (base64, quoted-printable,
// uuencode): each decodes the input once through its file decoder and once
// with its step function over the whole input, and the two must agree.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "mime/mime_parser.h"
#include "mime/mime_result.h"
#include "platform/file.h"

namespace wfmime_fuzz {

// A step decoder's output over the whole input at once, into a buffer of
// capacity bytes. The state is the caller's, to read what the decoder
// learnt on the way.
template <typename State, typename Step, typename Finish>
std::string DecodeAtOnce(State& state, Step step, Finish finish, const uint8_t* encoded,
                         size_t length, size_t capacity) {
  std::string whole(capacity, '\0');
  auto* out = reinterpret_cast<uint8_t*>(&whole[0]);
  size_t n = step(state, encoded, length, out);
  n += finish(state, out + n);
  whole.resize(n);
  return whole;
}

// The input's first byte picks the parser's chunk size, the rest is the
// encoded text. decode_file(parser, input, output) is the file decoder
// (kMimeOk on success); decode_whole(encoded, length) gives what it must write.
// Aborts on a failure, a difference, or a file left behind.
template <typename DecodeFile, typename DecodeWhole>
int CheckFileDecoder(const uint8_t* data, size_t size, DecodeFile decode_file,
                     DecodeWhole decode_whole) {
  if (size == 0) return 0;
  wfmime::MimeParser parser;
  parser.SetChunkSize(ChunkSizeFromByte(data[0]));
  {
    // The files close at the end of this block, before they are removed.
    platform::File input = WriteInput("in", data + 1, size - 1);
    platform::File output = CreateOutput("out");
    if (decode_file(parser, input, output) != wfmime::kMimeOk) std::abort();
    const std::string decoded = ReadWhole(output);
    if (decoded != decode_whole(data + 1, size - 1)) std::abort();
  }
  RemoveFile("in");
  RemoveFile("out");
  CheckNoFilesLeft();
  return 0;
}

}  // namespace wfmime_fuzz
