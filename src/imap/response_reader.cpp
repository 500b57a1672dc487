// The response reader (see response_reader.h).
#include "imap/response_reader.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "imap/client_record.h"
#include "imap/untagged.h"
#include "platform/sync.h"

namespace wfimap {

using wfbase::ByteText;

namespace {

// Looks for the line that starts with `tag` and a space, among the lines
// that start at or after `searched` (the collected text only grows while a
// command waits, and each line is appended whole behind a CRLF, so lines
// already looked at need no second look). On a match copies the line out
// (cut to kCompletionLineSize) and takes it out of the text.
bool TakeCompletionLine(std::string& text, const char* tag, size_t& searched, char* completion) {
  const size_t tag_length = std::strlen(tag);
  size_t start = 0;
  if (searched > text.size()) searched = 0;  // freed and started over
  // The last search stopped at the then end of the text, so the CRLF that joins the next line
  // stands right there. With "abc" searched is 3; once "\r\n7 OK" is appended, the CRLF is found
  // at 3 and the new line starts at 5.
  if (searched > 0) {
    size_t crlf = text.find("\r\n", searched);
    if (crlf == std::string::npos) {
      searched = text.size();
      return false;
    }
    start = crlf + 2;
  }
  for (;;) {
    // The size check comes first, so that the byte behind the tag exists before it is read. Asking
    // for the space keeps tag 12 from matching a line that starts with "123 ".
    if (text.size() - start > tag_length && text.compare(start, tag_length, tag) == 0 &&
        text[start + tag_length] == ' ') {
      size_t end = text.find("\r\n", start);
      size_t length = (end == std::string::npos ? text.size() : end) - start;
      // Only the copy is cut; end still marks the whole line, so the erase below leaves no tail of
      // a long line behind.
      if (length > kCompletionLineSize) length = kCompletionLineSize;
      std::memcpy(completion, text.data() + start, length);
      completion[length] = '\0';
      if (end == std::string::npos) {
        text.erase(start);
      } else {
        text.erase(start, end + 2 - start);
      }
      if (text.size() < 15) std::string().swap(text);
      return true;
    }
    size_t crlf = text.find("\r\n", start);
    if (crlf == std::string::npos) break;
    start = crlf + 2;
  }
  searched = text.size();
  return false;
}

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

uint32_t WaitForCompletion(ImapClient* client, ByteSource* source, uint32_t tag, char* completion) {
  completion[0] = '\0';
  char tag_text[16];
  std::snprintf(tag_text, sizeof(tag_text), "%u", static_cast<unsigned>(tag));
  // Starts at 0 for each command, so the first search also covers text collected before this call.
  size_t searched = 0;
  int passes = 0;
  for (;;) {
    ++passes;
    size_t routed = 0;
    const uint32_t received = ReceiveLines(client, source, &routed);
    if (received != 0) return received;
    if (routed > 0) passes = 0;
    {
      // The lock is held for this block only: DispatchLine takes it to append, and the wait below
      // may last the whole time-out.
      platform::LockGuard guard(client->collected_text_lock);
      if (!client->collected_text.empty()) {
        if (TakeCompletionLine(client->collected_text, tag_text, searched, completion)) return kImapOk;
        continue;
      }
      // Checked after the count went up, so the 51st pass in a row without progress gives up.
      if (passes > kMaxCompletionPasses) return kImapNoCompletion;
    }
    const int ready = source->WaitReadable(client->timeout_seconds.load());
    if (ready <= 0) return kImapNoCompletion;
    if (!source->HoldsPartialLine()) passes = 0;
  }
}

uint32_t CheckCompletion(ImapClient* client, const char* completion) {
  if (completion == nullptr || *completion == '\0') {
    SetLastErrorText(client, "");
    return kImapNoCompletion;
  }
  // For "7 OK done" the first loop passes over "7 " and stops at the O.
  const char* p = completion;
  while (*p != '\0' && !IsAsciiLetter(*p)) ++p;  // past the tag
  while (*p == ' ') ++p;
  uint32_t result;
  if (std::strncmp(p, "OK", 2) == 0) {
    result = kImapOk;
    // "7 OK [ALERT] Disk full" raises the event with "Disk full". The pointer leads into the
    // caller's completion buffer, so it is valid only as long as that buffer.
    if (const char* alert = std::strstr(completion, "ALERT")) {
      alert += 5;
      while (*alert == ' ' || *alert == ']') ++alert;
      RaiseEvent(client, kImapEventAlert, reinterpret_cast<intptr_t>(alert), 0);
    }
  } else if (std::strncmp(p, "BAD", 3) == 0) {
    result = kImapBad;
  } else if (std::strncmp(p, "NO", 2) == 0) {
    result = kImapNo;
  } else {
    result = kImapNoCompletion;
  }
  if (result != kImapOk) SetLastErrorText(client, completion);
  return result;
}

uint32_t ReceiveLines(ImapClient* client, ByteSource* source, size_t* routed) {
  try {
    ByteText line = source->ReadLine(client->timeout_seconds.load());
    if (!line) return source->NoLineResult();
    for (;;) {
      if (DispatchLine(client, &line, source) == -1) return kImapLineFailed;
      if (routed != nullptr) ++*routed;
      // A time-out of 0 takes just what is already there; only the first read may wait.
      line = source->ReadLine(0);
      if (!line) break;
    }
    // Lines routed before a failed read stay routed, though the caller gets the error.
    return ReadFailureResult(source->last_error());
  } catch (...) {
    LogText(client, "Error Recieving line from server.");
    return kImapLineFailed;
  }
}

int DispatchLine(ImapClient* client, ByteText* line, ByteSource* source) {
  const char* text = line->get();
  if (text == nullptr || *text == '\0') return 0;
  // Branches off before the lock is taken, so ParseUntagged runs without this function holding it.
  if (*text == '*' || *text == '+') return ParseUntagged(client, line, line->length(), source);

  platform::LockGuard guard(client->collected_text_lock);
  std::string& collected = client->collected_text;
  const size_t adding = line->length() + (collected.empty() ? 0 : 2);
  if (collected.size() + adding > kMaxCollectedText) {
    LogText(client, "Too much unexpected text from server.");
    // Swapping with an empty string gives the memory back, which clear() need not do.
    std::string().swap(collected);
  }
  try {
    // Reserving first lets memory run out before anything is appended, so a failure leaves the
    // text as it was, without a stray CRLF at its end.
    collected.reserve(collected.size() + adding);
    if (!collected.empty()) collected.append("\r\n", 2);
    collected.append(text, line->length());
  } catch (const std::bad_alloc&) {
    return -1;
  }
  return 1;
}

}  // namespace wfimap
