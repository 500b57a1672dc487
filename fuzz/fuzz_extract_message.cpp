// ExtractMessage on a fuzzer-made message text, then DecodePart on every
// part and the HTML parts directory, as a download does; afterwards
// nothing may be left in the scratch or temporary directories, not even
// an empty HTML directory.
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "mime/decode_part.h"
#include "mime/extract_message.h"
#include "mime/html_parts.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);  // ends at its first NUL
  const char* scratch = wfmime_fuzz::ScratchDirectory().c_str();
  {
    std::unique_ptr<wfmime::ExtractedMessage> message = wfmime::CreateExtractedMessage();
    if (!message) std::abort();
    wfmime::ExtractedMessage* out = nullptr;
    const uint32_t result = wfmime::ExtractMessage(message.get(), text.c_str(), &out, scratch);
    if (result == wfmime::kMimeOk && out != message.get()) std::abort();
    for (wfmime::ExtractedPart* part = message->parts.first(); part != nullptr;
         part = part->next) {
      wfmime::DecodePart(part, scratch);
    }
    wfmime::HtmlPartsList list;
    if (wfmime::BuildHtmlPartsDirectory(message.get(), scratch, &list) == wfmime::kMimeOk &&
        list.empty()) {
      std::abort();
    }
    if (wfmime::RemoveHtmlPartsDirectory(list, wfmime::kRemoveHtmlFiles) != wfmime::kMimeOk) {
      std::abort();
    }
    if (!list.empty()) std::abort();
    if (wfmime::FreeExtractedMessage(std::move(message)) != wfmime::kMimeOk) std::abort();
  }
  std::vector<std::string> left;
  if (platform::DirectoryList(scratch, left) != platform::kOk || !left.empty()) std::abort();
  wfmime_fuzz::CheckNoFilesLeft();
  return 0;
}
