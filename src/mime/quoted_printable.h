// Quoted-printable decoding, as a step function whose state the caller
// keeps between chunks.
//
// Rules: a byte other than '=' is copied (line breaks and trailing white
// space included); "=" CR and the byte after it are a soft line break and
// vanish; "=" and two hexadecimal digits (either case) are that byte; an
// "=" followed by anything else, or too close to the end of the input for
// an escape, stays a literal '='. A NUL byte ends the decoding for good.
//
// The step decodes a byte only while at least three bytes (this one and
// two to look at) are at hand, so an escape is never split between
// chunks: the one or two bytes left are held in the state and decoded
// with the next step, or at the end by the finish.
#pragma once

#include <cstddef>
#include <cstdint>

namespace wfmime {

struct QuotedPrintableState {
  uint8_t held[2] = {};
  uint8_t held_count = 0;  // 0..2 bytes waiting for their lookahead
  bool ended = false;      // a NUL was met: nothing more is decoded
};

// Decodes len bytes; writes at most held_count + len bytes to out and
// returns the count.
size_t QuotedPrintableDecodeStep(QuotedPrintableState& state, const uint8_t* in, size_t len,
                                 uint8_t* out);
// Decodes the held bytes as the end of the input (at most 2 bytes).
size_t QuotedPrintableDecodeFinish(QuotedPrintableState& state, uint8_t* out);

// The value of two hexadecimal digits; a digit that is not one counts 0.
uint8_t ParseHexByte(char high, char low);
bool IsHexDigit(uint8_t c);

// Decodes the NUL-terminated text in place, terminates it and returns the
// decoded length.
size_t DecodeQuotedPrintableText(char* text);
// The same for len bytes (stopping at a NUL); the result is not terminated.
size_t DecodeQuotedPrintableSpan(char* text, size_t len);

}  // namespace wfmime
