// The wire formats of every command the engine sends, in one place.
//
// "%u" is the tag; each "%s" an argument, written unchanged except where
// the mailbox rule quotes it. Commands that take a mailbox name have a
// quoted and a bare form; QuotedOrBare picks one by the mailbox rule.
#pragma once

#include <cstring>

namespace wfimap {

struct MailboxFormat {
  const char* quoted;
  const char* bare;
};

// LOGIN and PROXYAUTH always quote their arguments (escaped, see
// command_issue.h).
constexpr char kLoginFormat[] = "%u LOGIN \"%s\" \"%s\"\r\n";
// What the log gets instead of the password when full command logging is
// on: a fixed mask, so the log tells nothing about the password, not even
// its length.
constexpr char kPasswordMask[] = "********";
constexpr char kProxyAuthFormat[] = "%u PROXYAUTH \"%s\" \"%s\"\r\n";
constexpr char kProxyAuthOneUserFormat[] = "%u PROXYAUTH \"%s\"\r\n";
constexpr char kLogoutFormat[] = "%u LOGOUT\r\n";
constexpr char kCloseFormat[] = "%u CLOSE\r\n";
constexpr char kExpungeFormat[] = "%u EXPUNGE\r\n";
constexpr char kNoopFormat[] = "%u NOOP\r\n";

// The lower-case word is what servers have always been sent for SELECT.
constexpr MailboxFormat kSelectFormat{"%u select \"%s\"\r\n", "%u select %s\r\n"};
constexpr MailboxFormat kExamineFormat{"%u EXAMINE \"%s\"\r\n", "%u EXAMINE %s\r\n"};
constexpr MailboxFormat kCreateFormat{"%u CREATE \"%s\"\r\n", "%u CREATE %s\r\n"};
constexpr MailboxFormat kDeleteFormat{"%u DELETE \"%s\"\r\n", "%u DELETE %s\r\n"};
constexpr MailboxFormat kSubscribeFormat{"%u SUBSCRIBE \"%s\"\r\n", "%u SUBSCRIBE %s\r\n"};
constexpr MailboxFormat kUnsubscribeFormat{"%u UNSUBSCRIBE \"%s\"\r\n", "%u UNSUBSCRIBE %s\r\n"};
// [existing name quoted][new name quoted]; the existing name goes first.
constexpr const char* kRenameFormats[2][2] = {
    {"%u RENAME %s %s\r\n", "%u RENAME %s \"%s\"\r\n"},
    {"%u RENAME \"%s\" %s\r\n", "%u RENAME \"%s\" \"%s\"\r\n"},
};
constexpr MailboxFormat kCopyFormat{"%u COPY %s \"%s\"\r\n", "%u COPY %s %s\r\n"};
constexpr MailboxFormat kUidCopyFormat{"%u UID COPY %s \"%s\"\r\n", "%u UID COPY %s %s\r\n"};

constexpr char kListFormat[] = "%u LIST %s %s\r\n";
constexpr char kLsubFormat[] = "%u LSUB %s %s\r\n";

// APPEND: the mailbox part, then the flags and the date each followed by
// one space when given, then the literal's size over the line so far.
constexpr MailboxFormat kAppendFormat{"%u APPEND \"%s\" ", "%u APPEND %s "};
constexpr char kAppendLiteralFormat[] = "%s{%u}\r\n";

constexpr char kSearchWithCharsetFormat[] = "%u SEARCH %s %s\r\n";
constexpr char kUidSearchWithCharsetFormat[] = "%u UID SEARCH %s %s\r\n";
constexpr char kSearchFormat[] = "%u SEARCH %s\r\n";
constexpr char kUidSearchFormat[] = "%u UID SEARCH %s\r\n";
constexpr char kFetchFormat[] = "%u FETCH %s %s\r\n";
constexpr char kUidFetchFormat[] = "%u UID FETCH %s %s\r\n";
constexpr char kStoreFormat[] = "%u STORE %s %s %s\r\n";
constexpr char kUidStoreFormat[] = "%u UID STORE %s %s %s\r\n";

// The mailbox rule: a name goes between double quotes when it holds at
// least one space and no double quote; otherwise it goes as it is (a
// caller that needs quoting for another reason quotes the name itself).
inline bool MailboxNeedsQuotes(const char* name) {
  return std::strchr(name, ' ') != nullptr && std::strchr(name, '"') == nullptr;
}

inline const char* QuotedOrBare(const MailboxFormat& format, const char* name) {
  return MailboxNeedsQuotes(name) ? format.quoted : format.bare;
}

}  // namespace wfimap
