// DecodeUuencodedFile with a chunk size from the first byte; the output
// must equal the step function's over the whole input, cut to the
// declared total.
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "mime/mime_parser.h"
#include "mime/transfer_decoders.h"
#include "mime/uuencode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  wfmime::MimeParser parser;
  parser.SetChunkSize(wfmime_fuzz::ChunkSizeFromByte(data[0]));
  {
    platform::File input = wfmime_fuzz::WriteInput("in", data + 1, size - 1);
    platform::File output = wfmime_fuzz::CreateOutput("out");
    if (wfmime::DecodeUuencodedFile(parser, input, output) != 0) std::abort();
    const std::string decoded = wfmime_fuzz::ReadWhole(output);

    std::string whole(size + 3, '\0');
    wfmime::UudecodeState state;
    auto* out = reinterpret_cast<uint8_t*>(&whole[0]);
    size_t n = wfmime::UudecodeStep(state, data + 1, size - 1, out);
    n += wfmime::UudecodeFinish(state, out + n);
    whole.resize(n);
    const int64_t total = state.declared_total < 0 ? 0 : state.declared_total;
    if (whole.size() > static_cast<uint64_t>(total)) whole.resize(static_cast<size_t>(total));
    if (decoded != whole) std::abort();
  }
  wfmime_fuzz::RemoveFile("in");
  wfmime_fuzz::RemoveFile("out");
  wfmime_fuzz::CheckNoFilesLeft();
  return 0;
}
