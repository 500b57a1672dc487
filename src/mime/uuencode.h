// Uudecoding as a step function whose state the caller keeps between
// chunks.
//
// The input starts at the first data line's length character. Lines end
// with CR LF; a bare LF is a data character like any other. Every byte of
// a line other than CR is data, four characters to three bytes, each
// character giving (c - 32) mod 64, so '`' and space are 0. At a CR a
// group of one to three characters is decoded at once (one character or
// two give one byte, three give two); the byte after the CR is skipped
// and the one after that is the next line's length character, whose
// value - 32 is added to the declared total unless it is '`'. The
// declared total only ever shortens the output (the file decoder cuts
// the output to it), so a length character that promises more than its
// line holds reads nothing that is not there.
#pragma once

#include <cstddef>
#include <cstdint>

namespace wfmime {

struct UudecodeState {
  enum Phase : uint8_t { kFirstLength, kData, kAfterCr, kLength };
  uint8_t group[4] = {};
  uint8_t count = 0;
  Phase phase = kFirstLength;
  int64_t declared_total = 0;  // sum of the length characters' values
};

// Decodes len bytes into out (at most len bytes) and returns the count.
size_t UudecodeStep(UudecodeState& state, const uint8_t* in, size_t len, uint8_t* out);
// Decodes a group still held (at most 3 bytes).
size_t UudecodeFinish(UudecodeState& state, uint8_t* out);

}  // namespace wfmime
