// The header value cleaner and RFC 2047 decoder, for the header parser
// and, through DecodeHeaderString, for the IMAP engine's envelope strings.
//
// Values are edited in place and never grow: every result fits in the
// input's buffer. Decoded encoded words are inserted as raw bytes,
// whatever their character set.
#pragma once

#include <cstddef>

namespace wfmime {

// The cleaning DecodeHeaderValue does before the RFC 2047 pass.
enum HeaderDecodeMode : int {
  // Leading space, tab, CR, LF, '"', ',', ';', '<', '>' and '\'' go, then
  // the same characters at the end while two or more remain.
  kHeaderTrim = 0,
  // Each leading CR or LF goes with the spaces and tabs after it, then
  // trailing CRs and LFs while two or more characters remain.
  kHeaderStripLineBreaks = 1,
};

// DecodeHeaderValue's answers.
constexpr int kHeaderValueEmpty = 0;    // a null or empty value: nothing was done
constexpr int kHeaderValueCleaned = 1;  // anything else

// Cleans value as mode says (a number that is neither mode cleans
// nothing). When at most one character is left the value is not decoded
// further. Then every RFC 2047 encoded word with the B or Q encoding is
// replaced by its decoded bytes; the text between words, white space
// included, stays.
//
// kHeaderValueEmpty for a null or empty value, else kHeaderValueCleaned.
int DecodeHeaderValue(char* value, HeaderDecodeMode mode);

// DecodeHeaderValue on *value with a parser made for the call (the
// engine's envelope strings). kHeaderValueEmpty also when the parser cannot
// be made, else DecodeHeaderValue's result. The string is changed in
// place; the pointer is not. Never throws.
int DecodeHeaderString(char** value, HeaderDecodeMode mode);

// Deletes every CR and LF, and the spaces and tabs right after them: the
// white space at a fold is removed, not kept.
void UnfoldValue(char* value);

// The RFC 2047 pass alone, over len bytes of value; terminates the result
// and returns its length.
size_t DecodeEncodedWords(char* value, size_t len);

}  // namespace wfmime
