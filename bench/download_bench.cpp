// The download pipeline without COM, natively and for Windows: the steps
// DownloadMessage and LoadMessage take inside the component, on the
// engine and the MIME code directly, for bench/download.sh.
//
//   download_bench HOST PORT USER PASSWORD MAILBOX N TEMP_DIR
//     ImapFetch of message N's RFC822 into the engine's record, the text
//     written to a source file in TEMP_DIR, ExtractMessage, then for each
//     part a part file of its own that DecodePart's output is copied into,
//     and the first body part read back as the body text; then the
//     extraction freed (its files go with it)
//   download_bench load TEMP_DIR FILE...
//     the same from ExtractMessage on for each FILE, read whole into
//     memory first, without a source file
//
// Prints "pipeline download|load <bytes> <seconds> <peak-rise> <peak>
// <parts> <decoded-bytes>": the message text's bytes, the seconds from
// the FETCH (or the first read) to the last part filled, the process's
// peak memory over what it held before it connected, and that peak
// (download_memory.h). Then "pipeline stages <fetch> <source-file>
// <extract> <parts>": the seconds of the FETCH, of writing the source
// file, of ExtractMessage and of the part files with the extraction's
// freeing (for load, the last two summed over the files). Part files and
// source files are deleted after the clock stops, as the message object
// deletes them at its next Clear.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "download_memory.h"
#include "imap/envelope_record.h"
#include "imap/imap_client.h"
#include "imap_bench_support.h"
#include "mime/decode_part.h"
#include "mime/extract_message.h"
#include "mime/extracted_message.h"
#include "mime/file_naming.h"
#include "mime/file_readers.h"
#include "mime/mime_entity.h"
#include "mime/temp_file.h"
#include "platform/file.h"

namespace {

using wfbench::Clock;
using wfbench::SecondsSince;

// The kinds that can be the body text, as the message object picks it.
constexpr uint32_t kBodyKinds = wfmime::kEntityPlain | wfmime::kEntityHtml | wfmime::kEntityRichText;

// The files the message object would own: deleted when this goes.
class OwnedFiles {
 public:
  OwnedFiles() = default;
  OwnedFiles(const OwnedFiles&) = delete;
  OwnedFiles& operator=(const OwnedFiles&) = delete;
  ~OwnedFiles() {
    for (const std::string& path : paths_) platform::FileDelete(path.c_str());
  }
  void Add(const char* path) { paths_.emplace_back(path); }

 private:
  std::vector<std::string> paths_;
};

struct Tally {
  uint64_t bytes = 0;
  uint64_t parts = 0;
  uint64_t decoded = 0;
};

// What LoadFromExtraction does with each part, less the COM objects: a
// new part file named by the component's rule, the part decoded and its
// content copied there; the first body part read back as the body text.
void FillParts(wfmime::ExtractedMessage& extracted, const char* temp_dir, OwnedFiles& files, Tally& tally) {
  std::string body_text;
  if (extracted.body_text.get() != nullptr) body_text = extracted.body_text.get();
  for (wfmime::ExtractedPart* part = extracted.parts.first(); part != nullptr; part = part->next) {
    char path[wfmime::kPathBufferSize] = {};
    platform::File made = wfmime::CreateTempFileIn(temp_dir, path);
    if (made.IsOpen()) {
      made.Close();
      platform::FileDelete(path);
      wfmime::DecodePart(part, temp_dir);
      wfmime::CopyPartContent(*part, path, true);
      files.Add(path);
    }
    const bool body_kind = (part->kind & kBodyKinds) != 0 || part->media_type.get() == nullptr;
    if (body_kind && !(part->kind & wfmime::kEntityAttachment) && body_text.empty()) {
      std::unique_ptr<char[]> text(new char[static_cast<size_t>(part->size) + 1]);
      text[0] = '\0';
      wfmime::ReadPartContent(part, text.get());
      body_text = text.get();
    }
    ++tally.parts;
    tally.decoded += part->size;
  }
}

double Seconds(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

// Where a message's time goes after the FETCH, summed over messages.
struct Stages {
  double extract = 0;  // ExtractMessage
  double fill = 0;     // the part files, and the extraction freed
};

// ExtractMessage of text and the parts filled; false when it fails.
bool ExtractAndFill(const char* text, const char* temp_dir, OwnedFiles& files, Tally& tally, Stages& stages) {
  const Clock::time_point begun = Clock::now();
  std::unique_ptr<wfmime::ExtractedMessage> extracted = wfmime::CreateExtractedMessage();
  if (!extracted) return false;
  const uint32_t code = wfmime::ExtractMessage(extracted.get(), text, nullptr, temp_dir);
  const Clock::time_point extracted_at = Clock::now();
  if (code != 0) std::fprintf(stderr, "pipeline: ExtractMessage gave %u\n", static_cast<unsigned>(code));
  if (code == 0) FillParts(*extracted, temp_dir, files, tally);
  wfmime::FreeExtractedMessage(std::move(extracted));
  stages.extract += Seconds(begun, extracted_at);
  stages.fill += SecondsSince(extracted_at);
  return code == 0;
}

void Print(const char* what, const Tally& tally, double seconds, const wfbench::ProcessMemory& start) {
  const wfbench::ProcessMemory end = wfbench::ProcessMemoryNow();
  std::printf("pipeline %s %llu %.6f %.0f %.0f %llu %llu\n", what, static_cast<unsigned long long>(tally.bytes),
              seconds, end.peak - start.now, end.peak, static_cast<unsigned long long>(tally.parts),
              static_cast<unsigned long long>(tally.decoded));
}

bool Download(char** argv) {
  const wfbench::ProcessMemory start = wfbench::ProcessMemoryNow();
  const char* temp_dir = argv[7];
  wfbench::EngineClient engine;
  if (!engine.created()) return false;
  const ImapHandle client = engine.get();
  ImapSetTimeout(client, 120);
  if (!engine.ConnectAndLogIn(argv[1], std::atoi(argv[2]), argv[3], argv[4]) || ImapExamine(client, argv[5]) != 0) {
    std::fprintf(stderr, "pipeline: cannot log in and examine %s\n", argv[5]);
    return false;
  }
  OwnedFiles files;
  Tally tally;
  Stages stages;
  const Clock::time_point begun = Clock::now();
  EnvelopeRecord* fetched = nullptr;
  const uint32_t code = ImapFetch(client, argv[6], "RFC822", &fetched, 0);
  if (code != 0 || fetched == nullptr || fetched->message.get() == nullptr) {
    std::fprintf(stderr, "pipeline: ImapFetch gave %u\n", static_cast<unsigned>(code));
    return false;
  }
  const Clock::time_point fetched_at = Clock::now();
  const wfbase::ByteText& text = fetched->message;
  tally.bytes = text.length();
  char source_path[wfmime::kPathBufferSize] = {};
  platform::File source = wfmime::CreateTempFileIn(temp_dir, source_path);
  if (source.IsOpen()) {
    source.Write(text.get(), static_cast<uint32_t>(text.length()));
    source.Close();
    files.Add(source_path);
  }
  const Clock::time_point written = Clock::now();
  if (!ExtractAndFill(text.get(), temp_dir, files, tally, stages)) return false;
  const double seconds = SecondsSince(begun);
  Print("download", tally, seconds, start);
  std::printf("pipeline stages %.6f %.6f %.6f %.6f\n", Seconds(begun, fetched_at), Seconds(fetched_at, written),
              stages.extract, stages.fill);
  ImapLogout(client);
  return true;
}

// The whole file in one read of its known size, as LoadMessage reads it.
bool ReadWholeFile(const char* path, std::string& text) {
  platform::File file;
  if (platform::File::Open(path, platform::FileAccess::Read, platform::FileDisposition::OpenExisting,
                           platform::FileShare::All, platform::FileAttribute::Normal, file) != platform::kOk) {
    return false;
  }
  uint64_t size = 0;
  if (file.Size(size) != platform::kOk || size == 0 || size >= 0xFFFFFFFFu) return false;
  text.resize(static_cast<size_t>(size));
  size_t done = 0;
  while (done < text.size()) {
    uint32_t got = 0;
    if (file.Read(&text[done], static_cast<uint32_t>(text.size() - done), got) != platform::kOk || got == 0) {
      return false;
    }
    done += got;
  }
  return true;
}

bool Load(int argc, char** argv) {
  const wfbench::ProcessMemory start = wfbench::ProcessMemoryNow();
  const char* temp_dir = argv[2];
  Tally tally;
  Stages stages;
  const Clock::time_point begun = Clock::now();
  for (int i = 3; i < argc; ++i) {
    // Each message's files go before the next one, as the next load
    // clears the message object.
    OwnedFiles files;
    std::string text;
    if (!ReadWholeFile(argv[i], text)) {
      std::fprintf(stderr, "pipeline: cannot read %s\n", argv[i]);
      return false;
    }
    tally.bytes += text.size();
    if (!ExtractAndFill(text.c_str(), temp_dir, files, tally, stages)) return false;
  }
  Print("load", tally, SecondsSince(begun), start);
  std::printf("pipeline stages 0 0 %.6f %.6f\n", stages.extract, stages.fill);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 4 && std::string(argv[1]) == "load") return Load(argc, argv) ? 0 : 1;
  if (!wfbench::EnoughArguments(argc, argv, 8, "HOST PORT USER PASSWORD MAILBOX N TEMP_DIR | load TEMP_DIR FILE...")) {
    return 2;
  }
  const wfbench::SocketLibrary sockets;
  return Download(argv) ? 0 : 1;
}
