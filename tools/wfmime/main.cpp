// wfmime: extracts a message file as the component does and prints the
// result as JSON; optionally decodes every part (sizes and SHA-256) and
// writes the parts and the HTML parts directory into a directory.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "message_json.h"
#include "mime/decode_part.h"
#include "mime/extract_message.h"
#include "mime/file_naming.h"
#include "mime/html_parts.h"
#include "platform/file.h"

namespace {

// Exit codes.
constexpr int kExitOk = 0;
constexpr int kExitUsage = 1;
constexpr int kExitUnreadable = 2;
// Also returned when the message object cannot be created.
constexpr int kExitExtractFailed = 3;
// A missing directory stops the run before any JSON is printed; a part that could not be written
// does not, and the JSON still comes out.
constexpr int kExitOutputFailed = 4;

const char kUsage[] =
    "usage: wfmime [--decode] [--out DIR [--html]] MESSAGE-FILE\n"
    "  prints the extracted message as JSON on standard output\n"
    "  --decode   decode every part; report decoded sizes and SHA-256\n"
    "  --out DIR  write the decoded parts into DIR (implies --decode)\n"
    "  --html     with --out: write the HTML parts directory into DIR\n"
    "exit codes: 0 done, 1 usage, 2 message file missing or unreadable,\n"
    "  3 extraction failed, 4 output directory missing or a part not written\n";

struct Options {
  bool decode = false;
  bool html = false;
  std::string out_dir;
  std::string message_file;
};

// Options may stand before or after the message file. False means the usage text is due: an
// unknown option, a second file name or no file name.
bool ParseArguments(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--decode") {
      options.decode = true;
    } else if (arg == "--html") {
      options.html = true;
    } else if (arg == "--out" && i + 1 < argc) {
      // Takes the next argument whatever it looks like, even with a leading dash. A final --out
      // with nothing after it fails the test above and is refused as an unknown option.
      options.out_dir = argv[++i];
      options.decode = true;
    } else if (!arg.empty() && arg[0] == '-') {
      return false;
    } else if (options.message_file.empty()) {
      options.message_file = arg;
    } else {
      return false;
    }
  }
  // Checked after the loop because --html may come before --out.
  if (options.html && options.out_dir.empty()) return false;
  return !options.message_file.empty();
}

// The whole file; false with a message when it cannot be had.
bool ReadMessageFile(const std::string& path, std::string& text_out) {
  platform::File file;
  platform::ErrorCode code =
      platform::File::Open(path.c_str(), platform::FileAccess::Read,
                           platform::FileDisposition::OpenExisting, platform::FileShare::All,
                           platform::FileAttribute::Normal, file);
  uint64_t size = 0;
  if (code == platform::kOk) code = file.Size(size);
  // Keeps the size within 32 bits, since total and the count given to Read are uint32_t. Larger
  // files are reported as a lack of memory.
  if (code == platform::kOk && size > 0xFFFFFFF0u) code = platform::kErrorNotEnoughMemory;
  if (code == platform::kOk) {
    text_out.resize(static_cast<size_t>(size));
    uint32_t total = 0;
    // A read may return less than was asked for, so reading goes on from total until the expected
    // size is reached.
    while (code == platform::kOk && total < size) {
      uint32_t got = 0;
      code = file.Read(&text_out[total], static_cast<uint32_t>(size - total), got);
      // No bytes without an error means the file ended earlier than its size promised; what was
      // read is kept, and the resize below drops the unused tail.
      if (got == 0) break;
      total += got;
    }
    text_out.resize(total);
  }
  if (code != platform::kOk) {
    std::fprintf(stderr, "wfmime: cannot read %s (error %u)\n", path.c_str(),
                 static_cast<unsigned>(code));
    return false;
  }
  return true;
}

// The name a part's file gets in the output directory (made safe there).
const char* OutputName(const wfmime::ExtractedPart& part) {
  // Prefers file_name, then name, then the fixed fallback. The pointer may belong to the part, so
  // use it only while the part lives.
  if (!part.file_name.IsNullOrEmpty()) return part.file_name.get();
  if (!part.name.IsNullOrEmpty()) return part.name.get();
  return wfmime::kUnknownAttachmentName;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseArguments(argc, argv, options)) {
    std::fputs(kUsage, stderr);
    return kExitUsage;
  }
  std::string text;
  if (!ReadMessageFile(options.message_file, text)) return kExitUnreadable;
  // Checked after the message is read, so an unreadable message gives exit code 2 even when the
  // directory is missing too.
  if (!options.out_dir.empty() && !platform::DirectoryExists(options.out_dir.c_str())) {
    std::fprintf(stderr, "wfmime: %s is not a directory\n", options.out_dir.c_str());
    return kExitOutputFailed;
  }

  std::unique_ptr<wfmime::ExtractedMessage> message = wfmime::CreateExtractedMessage();
  if (!message) {
    std::fputs("wfmime: out of memory\n", stderr);
    return kExitExtractFailed;
  }
  // The text goes in without a length, so its end is marked only by the terminator that c_str()
  // supplies.
  const uint32_t result = wfmime::ExtractMessage(message.get(), text.c_str(), nullptr, "");
  if (result != wfmime::kMimeOk) {
    std::fprintf(stderr, "wfmime: extraction failed with code %u\n", static_cast<unsigned>(result));
    wfmime::FreeExtractedMessage(std::move(message));
    return kExitExtractFailed;
  }

  int exit_code = kExitOk;
  std::vector<wfmime_tool::PartReport> reports;
  for (wfmime::ExtractedPart* part = message->parts.first(); part != nullptr; part = part->next) {
    wfmime_tool::PartReport report;
    if (options.decode) {
      report.decoded = true;
      // Must come before the hash, which covers the content file as decoding leaves it. A failed
      // decode shows only in the JSON and does not change the exit code.
      report.decode_result = wfmime::DecodePart(part, nullptr);
      // The return value can be ignored: on failure sha256 stays empty, and the JSON then shows
      // null.
      wfmime_tool::ContentSha256(part->content_path(), report.sha256);
    }
    // A part without a content file is skipped and does not count as a failure.
    if (!options.out_dir.empty() && part->content_path()[0] != '\0') {
      char path[wfmime::kPathBufferSize];
      if (wfmime::CopyToUniqueName(path, OutputName(*part), part->content_path(),
                                   options.out_dir.c_str())) {
        report.written = path;
      } else {
        // The loop carries on, so one failed copy does not keep the later parts from being
        // written.
        std::fprintf(stderr, "wfmime: could not write part \"%s\"\n", OutputName(*part));
        exit_code = kExitOutputFailed;
      }
    }
    // Exactly one report is added for each part, written or not, because MessageJson matches
    // reports to parts by position.
    reports.push_back(report);
  }

  // The directory's files are left for the user: the list only forgets them.
  wfmime::HtmlPartsList html_files;
  wfmime_tool::HtmlReport html;
  if (options.html) {
    html.built = true;
    // Runs after the loop, when every part has been through DecodePart: --html needs --out, which
    // turns decoding on. Its result goes into the JSON and leaves the exit code alone.
    html.result =
        wfmime::BuildHtmlPartsDirectory(message.get(), options.out_dir.c_str(), &html_files);
    // Only a pointer is kept, so html_files has to outlive the MessageJson call below.
    html.files = &html_files;
  }

  const std::string json = wfmime_tool::MessageJson(*message, options.message_file, reports, html);
  std::fwrite(json.data(), 1, json.size(), stdout);
  std::fputc('\n', stdout);
  // Freed only now, because MessageJson reads the message and its parts.
  wfmime::FreeExtractedMessage(std::move(message));
  return exit_code;
}
