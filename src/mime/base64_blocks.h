// Base64 decoding of long runs of plain alphabet characters sixteen at a
// time, where the processor has the byte shuffles for it (SSSE3, asked at
// run time). The step function calls it first and goes on with its own
// loops wherever it stops.
#pragma once

#include <cstddef>
#include <cstdint>

namespace wfmime {

// Decodes blocks of sixteen characters from p to o while at least 24
// bytes are left before end, each block made of whole groups of alphabet
// characters and, after them, a CR LF or LF that is skipped. Stops before
// a block that starts with anything else (a pad, a foreign byte, a group
// cut by a line break), after decoding the groups ahead of it; p and o are
// left where the caller's own loops go on. Each block writes 16 bytes at o
// and keeps up to 12, so nothing is written past 3 * ((end - p) / 4) - 2
// of the entry's p. Does nothing where the processor lacks the shuffles.
void DecodeBase64Blocks(const uint8_t*& p, const uint8_t* end, uint8_t*& o);

}  // namespace wfmime
