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

// What a keyword's handler works on. `at` is where the keyword starts;
// the EXPUNGE handler moves it on for the scan to continue.
struct UntaggedLine {
  ImapClient* client;
  ByteText* line;
  size_t length;
  ByteSource* source;
  const char* at;
};

// done: the response is handled and `result` is ParseUntagged's result;
// otherwise the scan goes on from `at`.
struct Outcome {
  bool done;
  int result;
};
constexpr Outcome kHandled{true, 0};

const char* PastKeyword(const char* at, size_t keyword_length) {
  const char* cursor = at;
  SkipChars(&cursor, keyword_length);
  return cursor;
}

Outcome OnFetch(UntaggedLine& u) {
  try {
    return {true, ParseFetch(u.client, u.line, u.length, u.source)};
  } catch (...) {
    LogText(u.client, "Thre was a failure parsing an IMAP Fetch.\r\n");
    return kHandled;
  }
}

Outcome OnFlags(UntaggedLine& u) {
  const char* cursor = u.line->get();
  SkipChars(&cursor, 7);  // "* FLAGS"
  ByteText list = ReadToken(&cursor, u.line, u.source);
  if (list) {
    if (char* star = std::strstr(list.data(), "\\*")) *star = '\0';
    RaiseEvent(u.client, kImapEventFlags, reinterpret_cast<intptr_t>(list.get()), 0);
  }
  return kHandled;
}

Outcome OnExpunge(UntaggedLine& u) {
  u.at = PastKeyword(u.at, 7);
  const char* cursor = u.line->get();
  ReadWord(&cursor);  // "*"
  ByteText number = ReadWord(&cursor);
  RaiseEvent(u.client, kImapEventExpunge, 0, static_cast<intptr_t>(DecimalValue(number.get())));
  return {false, 0};
}

Outcome OnSearch(UntaggedLine& u) {
  RaiseEvent(u.client, kImapEventSearch, reinterpret_cast<intptr_t>(PastKeyword(u.at, 6)), 0);
  return kHandled;
}

Outcome OnOk(UntaggedLine& u) {
  RaiseEvent(u.client, kImapEventUntaggedOk, reinterpret_cast<intptr_t>(u.line->get()), 0);
  return kHandled;
}

Outcome OnBye(UntaggedLine& u) {
  RaiseEvent(u.client, kImapEventBye, reinterpret_cast<intptr_t>(u.line->get()), 0);
  return kHandled;
}

Outcome OnCapability(UntaggedLine& u) {
  RaiseEvent(u.client, kImapEventCapability, reinterpret_cast<intptr_t>(PastKeyword(u.at, 10)), 0);
  return kHandled;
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

Outcome OnStatus(UntaggedLine& u) {
  const char* cursor = u.line->get();
  SkipChars(&cursor, 9);  // "* STATUS "
  // A name with a space comes quoted (or as a literal): read it as the
  // token it is, not as a word that would stop inside it.
  ByteText mailbox = (*cursor == '"' || *cursor == '{') ? ReadToken(&cursor, u.line, u.source) : ReadWord(&cursor);
  if (mailbox) u.client->status_mailbox = std::move(mailbox);
  ByteText list = ReadToken(&cursor, u.line, u.source);
  if (!list) return kHandled;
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
  return kHandled;
}

Outcome OnMailbox(UntaggedLine& u) {
  std::unique_ptr<MailboxRecord> record = ParseMailboxRecord(u.line->get(), u.source);
  if (!record) return kHandled;
  // The engine event handler keeps the record in the mailbox list.
  if (u.client->engine_event_handler != nullptr) {
    RaiseEvent(u.client, kImapEventMailbox, reinterpret_cast<intptr_t>(record.release()), 0);
  }
  return kHandled;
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

Outcome OnRecent(UntaggedLine& u) {
  RaiseEvent(u.client, kImapEventRecent, 0, LeadingCount(u));
  return kHandled;
}

Outcome OnExists(UntaggedLine& u) {
  RaiseEvent(u.client, kImapEventExists, 0, LeadingCount(u));
  return kHandled;
}

struct UntaggedKeyword {
  const char* name;
  size_t length;
  Outcome (*handler)(UntaggedLine&);
};

// Tried in this order at each position: FETCH first, so that the items of
// a FETCH response (FLAGS among them) are the FETCH parser's.
constexpr UntaggedKeyword kUntaggedKeywords[] = {
    {"FETCH", 5, &OnFetch},         {"FLAGS", 5, &OnFlags},   {"EXPUNGE", 7, &OnExpunge},
    {"SEARCH", 6, &OnSearch},       {"OK", 2, &OnOk},         {"BYE", 3, &OnBye},
    {"CAPABILITY", 10, &OnCapability}, {"STATUS", 6, &OnStatus}, {"LIST", 4, &OnMailbox},
    {"LSUB", 4, &OnMailbox},        {"RECENT", 6, &OnRecent}, {"EXISTS", 6, &OnExists},
};

// Whether a keyword can start with this character: most positions of a
// long line are passed over with one table look-up.
struct KeywordStarts {
  bool can_start[256] = {};
  constexpr KeywordStarts() {
    for (const UntaggedKeyword& keyword : kUntaggedKeywords) {
      const unsigned char first = static_cast<unsigned char>(keyword.name[0]);
      can_start[first] = true;
      can_start[first - 'A' + 'a'] = true;
    }
  }
};
constexpr KeywordStarts kKeywordStarts;

const UntaggedKeyword* KeywordAt(const char* p, const char* end) {
  if (!kKeywordStarts.can_start[static_cast<unsigned char>(*p)]) return nullptr;
  for (const UntaggedKeyword& keyword : kUntaggedKeywords) {
    if (static_cast<size_t>(end - p) >= keyword.length && StartsWithNoCase(p, keyword.name, keyword.length)) {
      return &keyword;
    }
  }
  return nullptr;
}

}  // namespace

int ParseUntagged(ImapClient* client, ByteText* line, size_t length, ByteSource* source) {
  if (line == nullptr || !*line) return 0;
  if (length > line->length()) length = line->length();
  UntaggedLine u{client, line, length, source, line->get()};
  const char* const end = line->get() + length;
  SkipChars(&u.at, 2);
  while (u.at < end && *u.at != '\0') {
    const UntaggedKeyword* keyword = KeywordAt(u.at, end);
    if (keyword == nullptr) {
      ++u.at;
      continue;
    }
    const Outcome outcome = keyword->handler(u);
    if (outcome.done) return outcome.result;
  }
  return 0;
}

}  // namespace wfimap
