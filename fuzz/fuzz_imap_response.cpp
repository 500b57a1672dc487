// Fuzz target: the engine's response path, fed from memory.
//
// Each input is what a server sends after a command tagged 100, read
// through a MemorySource (a connection that has delivered all of it and
// closed) the way a command reads: WaitForCompletion over and over, with
// CheckCompletion on every completion found, until the input ends.
// Everything else runs as in the engine: ReceiveLines, DispatchLine, the
// untagged interpreter with its keyword table, the tokenizer, literals
// (ReadLiteral and the literal-capable tokens), MailboxRecord, STATUS, the
// FETCH parser with its address lists and the BODYSTRUCTURE parser, the
// fetch-complete handler and the fetch callback, the engine event handler
// with the mailbox list and the search result. No socket, no thread: the
// socket reader's own paths are the transport tests' (tests/imap).
//
// Findings: any crash, sanitizer report or leak; a hang shows as a
// libFuzzer time-out (every read ends at the input's end, so nothing
// may wait for the client's time-out); and a line read from inside a
// literal (abort). For the last, the input is framed first by a model of
// its own: in a FETCH response ("* n FETCH (" at the start of a line), a
// "{n}" that ends a line outside quoted strings while a parenthesis is
// open announces n bytes of literal, after which the response goes on
// with the next line. No line the engine reads may start within those
// bytes. Where the model and the engine may rightly differ (any other
// "{" on a line, quoted or not: a value read as a token from inside what
// the model takes for a quoted string), the model stops framing and the
// rest is not checked.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "imap/client_record.h"
#include "imap/envelope_record.h"
#include "imap/imap_client.h"
#include "imap/memory_source.h"
#include "imap/response_reader.h"

namespace {

// Counts the events, so that the status callback's path runs too.
int CountEvent(int, intptr_t, intptr_t, intptr_t user) {
  ++*reinterpret_cast<size_t*>(user);
  return 0;
}

// Reads what an owner reads of each record, and asks for event 9 too.
int ReadRecord(uint32_t, EnvelopeRecord* record, uint32_t, intptr_t user) {
  size_t& seen = *reinterpret_cast<size_t*>(user);
  for (const AddressRecord* a = record->from.get(); a != nullptr; a = a->next.get()) seen += a->mailbox_name.length();
  if (record->subject) seen += std::strlen(record->subject.get());
  for (const BodyStructureNode* n = record->body_structure.get(); n != nullptr; n = n->first_child.get()) {
    seen += n->part_number.length();
  }
  return 100;
}

struct LiteralRange {
  size_t start;
  size_t end;  // one past the last byte
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Index of the LF that ends the line at `from` (a line ends at LF, with
// or without a CR before it, as the engine reads), or size.
size_t LineEnd(const char* bytes, size_t size, size_t from) {
  for (size_t i = from; i < size; ++i) {
    if (bytes[i] == '\n') return i;
  }
  return size;
}

bool StartsFetch(const char* line, size_t length) {
  if (length < 2 || line[0] != '*' || line[1] != ' ') return false;
  size_t i = 2;
  while (i < length && IsDigit(line[i])) ++i;
  return i > 2 && length - i >= 8 && std::memcmp(line + i, " FETCH (", 8) == 0;
}

// The literals of the input as the model frames it (see above).
std::vector<LiteralRange> FrameLiterals(const char* bytes, size_t size) {
  std::vector<LiteralRange> literals;
  size_t at = 0;
  bool in_fetch = false;
  long depth = 0;
  while (at < size) {
    const size_t lf = LineEnd(bytes, size, at);
    if (lf == size) break;
    const char* line = bytes + at;
    const size_t length = (lf > at && bytes[lf - 1] == '\r' ? lf - 1 : lf) - at;
    if (!in_fetch && StartsFetch(line, length)) {
      in_fetch = true;
      depth = 0;
    }
    // The literal announcement that ends the line, when there is one.
    size_t brace = length;
    if (length >= 3 && line[length - 1] == '}') {
      size_t d = length - 1;
      while (d > 0 && IsDigit(line[d - 1])) --d;
      if (d < length - 1 && d > 0 && line[d - 1] == '{') brace = d - 1;
    }
    // Any other "{", quoted or not: the engine's tokens may start where
    // the model's do not and take it for a literal of their own.
    if (std::memchr(line, '{', brace) != nullptr) break;
    bool quoted = false;
    for (size_t i = 0; i < brace; ++i) {
      const char c = line[i];
      if (quoted) {
        if (c == '\\' && i + 1 < length) {
          ++i;
        } else if (c == '"') {
          quoted = false;
        }
        continue;
      }
      if (c == '"') quoted = true;
      if (c == '(') ++depth;
      if (c == ')') --depth;
    }
    if (brace == length) {
      in_fetch = false;
      at = lf + 1;
      continue;
    }
    if (!in_fetch || quoted || depth < 1) break;
    uint64_t n = 0;
    for (size_t i = brace + 1; i < length - 1; ++i) {
      n = n * 10 + static_cast<unsigned>(line[i] - '0');
      if (n > size) break;
    }
    const size_t start = lf + 1;
    if (n > size - start) break;  // the input ends inside it
    literals.push_back({start, start + static_cast<size_t>(n)});
    at = start + static_cast<size_t>(n);
  }
  return literals;
}

void CheckLineStart(size_t offset, void* context) {
  const std::vector<LiteralRange>& literals = *static_cast<const std::vector<LiteralRange>*>(context);
  // The ranges are in order and do not overlap: the last one starting at
  // or before the offset is the only one that can hold it.
  size_t low = 0;
  size_t high = literals.size();
  while (low < high) {
    const size_t mid = low + (high - low) / 2;
    if (literals[mid].start <= offset) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  if (low > 0 && offset < literals[low - 1].end) std::abort();  // a literal's bytes read as a line
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ImapClientConfig config{};
  ImapHandle client = ImapCreateClient(&config);
  if (client == InvalidImapHandle()) std::abort();
  size_t events = 0;
  ImapSetStatusCallback(client, &CountEvent, reinterpret_cast<intptr_t>(&events));
  size_t seen = 0;
  ImapSetFetchCallback(client, &ReadRecord, reinterpret_cast<intptr_t>(&seen));
  ImapSetTimeout(client, 2);

  {
    const char* bytes = reinterpret_cast<const char*>(data);
    std::vector<LiteralRange> literals = FrameLiterals(bytes, size);
    wfimap::MemorySource source(bytes, size, client);
    source.SetLineObserver(&CheckLineStart, &literals);
    char completion[wfimap::kCompletionLineSize + 1];
    for (int completions = 0; completions < 1000; ++completions) {
      if (wfimap::WaitForCompletion(client, &source, 100, completion) != 0) break;
      wfimap::CheckCompletion(client, completion);
    }
  }
  ImapDestroyClient(client);
  return 0;
}
