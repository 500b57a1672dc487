// The untagged-response interpreter (see untagged.h).
#include "imap/untagged.h"

#include <cstring>
#include <memory>

#include "imap/client_record.h"
#include "imap/fetch_parser.h"
#include "imap/mailbox_record.h"
#include "imap/tokenizer.h"

namespace wfimap {

using wfbase::ByteText;

namespace {

// What a keyword's handler works on: the line, and where the text after
// the keyword (and the spaces after it) starts.
struct UntaggedLine {
  ImapClient* client;
  ByteText* line;
  size_t length;
  ByteSource* source;
  const char* after;
};

int OnFetch(UntaggedLine& u) {
  try {
    return ParseFetch(u.client, u.line, u.length, u.source);
  } catch (...) {
    LogText(u.client, "Thre was a failure parsing an IMAP Fetch.\r\n");
    return 0;
  }
}

int OnFlags(UntaggedLine& u) {
  const char* cursor = u.after;
  ByteText list = ReadToken(&cursor, u.line, u.source);
  if (list) {
    if (char* star = std::strstr(list.data(), "\\*")) *star = '\0';
    RaiseEvent(u.client, kImapEventFlags, reinterpret_cast<intptr_t>(list.get()), 0);
  }
  return 0;
}

int OnExpunge(UntaggedLine& u) {
  const char* cursor = u.line->get();
  ReadWord(&cursor);  // "*"
  ByteText number = ReadWord(&cursor);
  RaiseEvent(u.client, kImapEventExpunge, 0, static_cast<intptr_t>(DecimalValue(number.get())));
  return 0;
}

int OnSearch(UntaggedLine& u) {
  RaiseEvent(u.client, kImapEventSearch, reinterpret_cast<intptr_t>(u.after), 0);
  return 0;
}

int OnOk(UntaggedLine& u) {
  RaiseEvent(u.client, kImapEventUntaggedOk, reinterpret_cast<intptr_t>(u.line->get()), 0);
  return 0;
}

int OnBye(UntaggedLine& u) {
  RaiseEvent(u.client, kImapEventBye, reinterpret_cast<intptr_t>(u.line->get()), 0);
  return 0;
}

int OnCapability(UntaggedLine& u) {
  RaiseEvent(u.client, kImapEventCapability, reinterpret_cast<intptr_t>(u.after), 0);
  return 0;
}

// The STATUS items and the counters they set, tried in this order at
// each position of the item list.
struct StatusItem {
  const char* name;
  size_t length;
  int32_t ImapClient::*counter;
};
constexpr StatusItem kStatusItems[] = {
    {"MESSAGES", 8, &ImapClient::status_messages},       {"UNSEEN", 6, &ImapClient::status_unseen},
    {"UIDVALIDITY", 11, &ImapClient::status_uidvalidity}, {"RECENT", 6, &ImapClient::status_recent},
    {"UIDNEXT", 7, &ImapClient::status_uidnext},
};

int OnStatus(UntaggedLine& u) {
  const char* cursor = u.after;
  // A name with a space comes quoted (or as a literal): read it as the
  // token it is, not as a word that would stop inside it.
  ByteText mailbox = (*cursor == '"' || *cursor == '{') ? ReadToken(&cursor, u.line, u.source) : ReadWord(&cursor);
  if (mailbox) u.client->status_mailbox = std::move(mailbox);
  ByteText list = ReadToken(&cursor, u.line, u.source);
  if (!list) return 0;
  const char* p = list.get();
  while (*p != '\0') {
    const StatusItem* match = nullptr;
    for (const StatusItem& item : kStatusItems) {
      if (StartsWithNoCase(p, item.name, item.length)) {
        match = &item;
        break;
      }
    }
    if (match == nullptr) {
      ++p;
      continue;
    }
    SkipChars(&p, match->length);
    ByteText value = ReadToken(&p);
    // The counters keep the 32 bits as sent (UIDVALIDITY may use all 32).
    u.client->*(match->counter) = static_cast<int32_t>(DecimalValue(value.get()));
  }
  return 0;
}

int OnMailbox(UntaggedLine& u) {
  std::unique_ptr<MailboxRecord> record = ParseMailboxRecord(u.after, u.source);
  if (!record) return 0;
  // The engine event handler keeps the record in the mailbox list.
  if (u.client->engine_event_handler != nullptr) {
    RaiseEvent(u.client, kImapEventMailbox, reinterpret_cast<intptr_t>(record.release()), 0);
  }
  return 0;
}

// RECENT and EXISTS: the digits from the third character of the line, up
// to the first "*" or space, at most 9 of them.
intptr_t LeadingCount(const UntaggedLine& u) {
  if (u.length < 3) return 0;
  const char* digits = u.line->get() + 2;
  size_t count = 0;
  while (count < 9 && 2 + count < u.length && digits[count] != '*' && digits[count] != ' ') ++count;
  return static_cast<intptr_t>(DecimalValue(digits, count));
}

int OnRecent(UntaggedLine& u) {
  RaiseEvent(u.client, kImapEventRecent, 0, LeadingCount(u));
  return 0;
}

int OnExists(UntaggedLine& u) {
  RaiseEvent(u.client, kImapEventExists, 0, LeadingCount(u));
  return 0;
}

// Where a keyword stands: directly after "* " (or "+ "), or after the
// message number ("* 5 EXISTS").
enum class KeywordPlace { kFirst, kAfterNumber };

struct UntaggedKeyword {
  const char* name;
  size_t length;
  KeywordPlace place;
  int (*handler)(UntaggedLine&);
};

// A row's length comes from its name.
template <size_t N>
constexpr UntaggedKeyword Keyword(const char (&name)[N], KeywordPlace place, int (*handler)(UntaggedLine&)) {
  return {name, N - 1, place, handler};
}

constexpr UntaggedKeyword kUntaggedKeywords[] = {
    Keyword("FETCH", KeywordPlace::kAfterNumber, &OnFetch),
    Keyword("FLAGS", KeywordPlace::kFirst, &OnFlags),
    Keyword("EXPUNGE", KeywordPlace::kAfterNumber, &OnExpunge),
    Keyword("SEARCH", KeywordPlace::kFirst, &OnSearch),
    Keyword("OK", KeywordPlace::kFirst, &OnOk),
    Keyword("BYE", KeywordPlace::kFirst, &OnBye),
    Keyword("CAPABILITY", KeywordPlace::kFirst, &OnCapability),
    Keyword("STATUS", KeywordPlace::kFirst, &OnStatus),
    Keyword("LIST", KeywordPlace::kFirst, &OnMailbox),
    Keyword("LSUB", KeywordPlace::kFirst, &OnMailbox),
    Keyword("RECENT", KeywordPlace::kAfterNumber, &OnRecent),
    Keyword("EXISTS", KeywordPlace::kAfterNumber, &OnExists),
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The keyword the word [word, word_end) is, in its place; null for any
// other word (XLIST is not LIST, ESEARCH not SEARCH).
const UntaggedKeyword* KeywordOf(const char* word, const char* word_end, KeywordPlace place) {
  const size_t length = static_cast<size_t>(word_end - word);
  for (const UntaggedKeyword& keyword : kUntaggedKeywords) {
    if (keyword.place == place && keyword.length == length && StartsWithNoCase(word, keyword.name, length)) {
      return &keyword;
    }
  }
  return nullptr;
}

}  // namespace

int ParseUntagged(ImapClient* client, ByteText* line, size_t length, ByteSource* source) {
  if (line == nullptr || !*line) return 0;
  if (length > line->length()) length = line->length();
  const char* const end = line->get() + length;
  const char* word = line->get();
  SkipChars(&word, 2);
  KeywordPlace place = KeywordPlace::kFirst;
  if (word < end && IsDigit(*word)) {
    // "* 5 EXISTS": the keyword is the word after the number.
    while (word < end && IsDigit(*word)) ++word;
    if (word == end || *word != ' ') return 0;
    SkipSpaces(&word);
    place = KeywordPlace::kAfterNumber;
  }
  const char* word_end = word;
  while (word_end < end && *word_end != ' ') ++word_end;
  const UntaggedKeyword* keyword = KeywordOf(word, word_end, place);
  if (keyword == nullptr) return 0;
  const char* after = word_end;
  SkipSpaces(&after);
  UntaggedLine u{client, line, length, source, after};
  return keyword->handler(u);
}

}  // namespace wfimap
