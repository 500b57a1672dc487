// The decoder benchmark's driver; bench/decoders.sh runs it.
//
//   mime_bench base64 INPUT OUTPUT [RUNS]   DecodeBase64File, best of RUNS
//   mime_bench qp INPUT OUTPUT [RUNS]       DecodeQuotedPrintableFile
//   mime_bench header FILE [RUNS]           DecodeHeaderString (line breaks stripped)
//                                           on a copy of every line of FILE
//
// Prints "seconds=S" (the best run) and, for header, "values=N" and
// "ns_per_value=X".
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "mime/header_value.h"
#include "mime/mime_parser.h"
#include "mime/transfer_decoders.h"
#include "platform/file.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

int DecodeFile(const char* kind, const char* input_path, const char* output_path, int runs) {
  double best = 1e30;
  for (int run = 0; run < runs; ++run) {
    platform::File input;
    platform::File output;
    // A new output file each run, as a decoder's scratch file is: emptying
    // a big old one costs the file system more than writing it.
    platform::FileDelete(output_path);
    if (platform::File::Open(input_path, platform::FileAccess::Read,
                             platform::FileDisposition::OpenExisting, platform::FileShare::All,
                             platform::FileAttribute::Normal, input) != platform::kOk ||
        platform::File::Open(output_path, platform::FileAccess::ReadWrite,
                             platform::FileDisposition::CreateAlways, platform::FileShare::None,
                             platform::FileAttribute::Normal, output) != platform::kOk) {
      std::fprintf(stderr, "mime_bench: cannot open the files\n");
      return 2;
    }
    // Made per run as each decoder call makes its own: the sector size is
    // asked once per process, so this costs nothing.
    wfmime::MimeParser parser;
    const Clock::time_point start = Clock::now();
    uint32_t result = std::strcmp(kind, "base64") == 0
                          ? wfmime::DecodeBase64File(parser, input, output)
                          : wfmime::DecodeQuotedPrintableFile(parser, input, output);
    const Clock::time_point end = Clock::now();
    if (result != wfmime::kMimeOk) {
      std::fprintf(stderr, "mime_bench: decoder result %u\n", result);
      return 1;
    }
    best = std::min(best, Seconds(start, end));
    if (run == 0) std::printf("chunk_size=%u\n", parser.ChunkSize);
  }
  std::printf("seconds=%.6f\n", best);
  return 0;
}

int DecodeHeaders(const char* path, int runs) {
  std::FILE* f = std::fopen(path, "rb");
  if (f == nullptr) {
    std::fprintf(stderr, "mime_bench: cannot open %s\n", path);
    return 2;
  }
  std::vector<std::string> values;
  std::string line;
  for (int c; (c = std::fgetc(f)) != EOF;) {
    if (c == '\n') {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      values.push_back(line);
      line.clear();
    } else {
      line += static_cast<char>(c);
    }
  }
  std::fclose(f);
  if (!line.empty()) values.push_back(line);
  if (values.empty()) return 2;

  std::vector<std::vector<char>> copies(values.size());
  double best = 1e30;
  for (int run = 0; run < runs; ++run) {
    for (size_t i = 0; i < values.size(); ++i) {
      copies[i].assign(values[i].begin(), values[i].end());
      copies[i].push_back('\0');
    }
    const Clock::time_point start = Clock::now();
    for (std::vector<char>& copy : copies) {
      char* text = copy.data();
      wfmime::DecodeHeaderString(&text, wfmime::kHeaderStripLineBreaks);
    }
    best = std::min(best, Seconds(start, Clock::now()));
  }
  std::printf("values=%zu\nseconds=%.6f\nns_per_value=%.1f\n", values.size(), best,
              best * 1e9 / static_cast<double>(values.size()));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 4 && (std::strcmp(argv[1], "base64") == 0 || std::strcmp(argv[1], "qp") == 0)) {
    return DecodeFile(argv[1], argv[2], argv[3], argc >= 5 ? std::atoi(argv[4]) : 5);
  }
  if (argc >= 3 && std::strcmp(argv[1], "header") == 0) {
    return DecodeHeaders(argv[2], argc >= 4 ? std::atoi(argv[3]) : 5);
  }
  std::fprintf(stderr, "usage: mime_bench base64|qp INPUT OUTPUT [RUNS] | header FILE [RUNS]\n");
  return 2;
}
