// Base64 decoding (the RFC 2045 alphabet), as a step function whose state
// the caller keeps between chunks, so that a chunk boundary may fall
// anywhere inside a group of four characters.
//
// Bytes outside the alphabet are skipped. '=' is a pad mark and takes a
// place in its group: pads inside the text are accepted ("QQ==QQ==" gives
// two bytes). A group that ends the input short of four characters is
// completed with pads, so "SGk" gives "Hi" and a lone character one byte
// of its six bits.
#pragma once

#include <cstddef>
#include <cstdint>

namespace wfmime {

// The 256-entry table: 0-63 for the alphabet, these marks otherwise.
constexpr uint8_t kBase64Pad = 0x40;
constexpr uint8_t kBase64Invalid = 0x80;
extern const uint8_t (&kBase64Values)[256];

struct Base64State {
  uint8_t group[4] = {};  // table values of the group's characters so far
  uint8_t count = 0;      // 0..3: a full group is decoded at once
};

// Most bytes one step over len input bytes can give.
constexpr size_t Base64StepOutLen(size_t len) { return (len / 4 + 1) * 3; }

// Decodes len bytes, carrying an unfinished group in state. Writes at most
// Base64StepOutLen(len) bytes to out; returns the count.
size_t Base64DecodeStep(Base64State& state, const uint8_t* in, size_t len, uint8_t* out);
// Decodes a group still held (at most 3 bytes) and empties the state.
size_t Base64DecodeFinish(Base64State& state, uint8_t* out);

// The bytes (1, 2 or 3) one group of four characters gives. Characters
// outside the alphabet count as pads; a pad in the first or second place
// counts as 0.
int DecodeBase64Quantum(const char group[4], uint8_t* output);

// Decodes at most length characters of text, stopping at a NUL, into
// output, which holds at least (length / 4 + 1) * 3 bytes. Returns the
// bytes written; 0 for a null output.
size_t DecodeBase64Text(const char* text, size_t length, uint8_t* output);

}  // namespace wfmime
