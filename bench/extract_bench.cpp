// Extraction benchmark driver for our code: for each message file named on
// the command line, reads the whole text into memory (the component is
// handed message text, not a file), runs ExtractMessage and then DecodePart
// on every part, then frees the record (which deletes the parts' files).
// Usage: extract_bench TEMP_DIR FILE...
// Prints: messages, parts, bytes of message text, bytes of decoded parts.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "mime/decode_part.h"
#include "mime/extract_message.h"
#include "mime/extracted_message.h"

namespace {

// The message text as the other peers load it: the whole file in one read
// of its known size, into a buffer that is not cleared first, then its
// NUL.
struct MessageText {
  std::unique_ptr<char[]> bytes;
  size_t size = 0;
};

bool ReadWholeFile(const char* path, MessageText& text) {
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path, "rb"), std::fclose);
  if (!file || std::fseek(file.get(), 0, SEEK_END) != 0) return false;
  const long size = std::ftell(file.get());
  if (size < 0 || std::fseek(file.get(), 0, SEEK_SET) != 0) return false;
  text.size = static_cast<size_t>(size);
  text.bytes.reset(new char[text.size + 1]);
  text.bytes[text.size] = '\0';
  return std::fread(text.bytes.get(), 1, text.size, file.get()) == text.size;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s TEMP_DIR FILE...\n", argv[0]);
    return 2;
  }
  const char* temp_dir = argv[1];
  uint64_t messages = 0, parts = 0, text_bytes = 0, decoded_bytes = 0;
  int failures = 0;
  for (int i = 2; i < argc; ++i) {
    MessageText text;
    if (!ReadWholeFile(argv[i], text)) {
      std::fprintf(stderr, "%s: cannot read\n", argv[i]);
      ++failures;
      continue;
    }
    text_bytes += text.size;
    auto record = wfmime::CreateExtractedMessage();
    wfmime::ExtractedMessage* out = nullptr;
    uint32_t rc = wfmime::ExtractMessage(record.get(), text.bytes.get(), &out, temp_dir);
    if (rc != 0) {
      std::fprintf(stderr, "%s: ExtractMessage %u\n", argv[i], rc);
      ++failures;
    } else {
      for (wfmime::ExtractedPart* p = record->parts.first(); p != nullptr; p = p->next) {
        wfmime::DecodePart(p, temp_dir);  // callers do not act on the result
        ++parts;
        decoded_bytes += p->size;
      }
    }
    ++messages;
    wfmime::FreeExtractedMessage(std::move(record));
  }
  std::printf("messages=%llu parts=%llu text_bytes=%llu decoded_bytes=%llu\n",
              (unsigned long long)messages, (unsigned long long)parts,
              (unsigned long long)text_bytes, (unsigned long long)decoded_bytes);
  return failures ? 1 : 0;
}
