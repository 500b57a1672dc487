#include "mime/quoted_printable.h"

#include <cstring>

namespace wfmime {

namespace {

constexpr uint8_t X = 0xFF;  // not a hexadecimal digit

// clang-format off
constexpr uint8_t kHexValues[256] = {
  X,X,X,X,X,X,X,X,X,X,X,X,X,X,X,X, X,X,X,X,X,X,X,X,X,X,X,X,X,X,X,X,
  X,X,X,X,X,X,X,X,X,X,X,X,X,X,X,X, 0,1,2,3,4,5,6,7,8,9,X,X,X,X,X,X,
  X,10,11,12,13,14,15,X,X,X,X,X,X,X,X,X, X,X,X,X,X,X,X,X,X,X,X,X,X,X,X,X,
  X,10,11,12,13,14,15,X,X,X,X,X,X,X,X,X, X,X,X,X,X,X,X,X,X,X,X,X,X,X,X,X,
  X,X,X,X,X,X,X,X,X,X,X,X,X,X,X,X, X,X,X,X,X,X,X,X,X,X,X,X,X,X,X,X,
  X,X,X,X,X,X,X,X,X,X,X,X,X,X,X,X, X,X,X,X,X,X,X,X,X,X,X,X,X,X,X,X,
  X,X,X,X,X,X,X,X,X,X,X,X,X,X,X,X, X,X,X,X,X,X,X,X,X,X,X,X,X,X,X,X,
  X,X,X,X,X,X,X,X,X,X,X,X,X,X,X,X, X,X,X,X,X,X,X,X,X,X,X,X,X,X,X,X,
};
// clang-format on

// What the byte at s[0] becomes, looking at up to two bytes after it
// (avail counts s[0] itself). Returns the bytes consumed (0 at a NUL,
// which ends the decoding) and appends to *o.
inline size_t DecodeOne(const uint8_t* s, size_t avail, uint8_t*& o) {
  const uint8_t c = s[0];
  if (c == 0) return 0;
  if (c != '=') {
    *o++ = c;
    return 1;
  }
  if (avail >= 2 && s[1] == '\r') {
    // Soft line break: "=", CR and the byte after it (the LF) vanish; a
    // NUL there still ends the decoding.
    if (avail >= 3 && s[2] == 0) return 0;
    return avail >= 3 ? 3 : 2;
  }
  if (avail >= 3 && kHexValues[s[1]] != X && kHexValues[s[2]] != X) {
    *o++ = static_cast<uint8_t>(kHexValues[s[1]] << 4 | kHexValues[s[2]]);
    return 3;
  }
  *o++ = '=';
  return 1;
}

constexpr uint64_t kLowBits = 0x0101010101010101ull;
constexpr uint64_t kHighBits = 0x8080808080808080ull;
constexpr uint64_t kAllEquals = 0x3D3D3D3D3D3D3D3Dull;  // '=' in every byte

// True when one of the eight bytes of v is 0.
inline bool HasZeroByte(uint64_t v) { return ((v - kLowBits) & ~v & kHighBits) != 0; }

}  // namespace

bool IsHexDigit(uint8_t c) { return kHexValues[c] != X; }

uint8_t ParseHexByte(char high, char low) {
  const uint8_t h = kHexValues[static_cast<uint8_t>(high)];
  const uint8_t l = kHexValues[static_cast<uint8_t>(low)];
  return static_cast<uint8_t>((h == X ? 0 : h) << 4 | (l == X ? 0 : l));
}

size_t QuotedPrintableDecodeStep(QuotedPrintableState& state, const uint8_t* in, size_t len,
                                 uint8_t* out) {
  uint8_t* o = out;
  if (state.ended) return 0;

  // Held bytes first, with their lookahead taken from the new input.
  while (state.held_count > 0) {
    if (state.held_count + len < 3) {
      std::memcpy(state.held + state.held_count, in, len);
      state.held_count = static_cast<uint8_t>(state.held_count + len);
      return static_cast<size_t>(o - out);
    }
    uint8_t window[3];
    const size_t from_held = state.held_count;
    std::memcpy(window, state.held, from_held);
    std::memcpy(window + from_held, in, 3 - from_held);
    const size_t used = DecodeOne(window, 3, o);
    if (used == 0) {
      state.ended = true;
      state.held_count = 0;
      return static_cast<size_t>(o - out);
    }
    if (used < from_held) {
      // One held byte done; the other moves to the front.
      state.held[0] = state.held[1];
      state.held_count = 1;
    } else {
      state.held_count = 0;
      in += used - from_held;
      len -= used - from_held;
    }
  }

  const uint8_t* p = in;
  const uint8_t* const stop = len >= 2 ? in + len - 2 : in;  // positions with two bytes after them
  while (p < stop) {
    // Plain bytes, the bulk of any body, are copied eight at a time until
    // a word holds an '=' or a NUL. In place (the text decoder) this is
    // safe too: the word is loaded before it is stored, and the output
    // never runs ahead of the input.
    while (stop - p >= 8) {
      uint64_t word;
      std::memcpy(&word, p, 8);
      if (HasZeroByte(word) || HasZeroByte(word ^ kAllEquals)) break;
      std::memcpy(o, &word, 8);
      o += 8;
      p += 8;
    }
    while (p < stop && *p != '=' && *p != 0) *o++ = *p++;
    if (p >= stop) break;
    const size_t used = DecodeOne(p, 3, o);
    if (used == 0) {
      state.ended = true;
      return static_cast<size_t>(o - out);
    }
    p += used;
  }
  // An escape may have carried p past stop; keep what is left (0..2 bytes).
  const size_t left = static_cast<size_t>(in + len - p);
  std::memcpy(state.held, p, left);
  state.held_count = static_cast<uint8_t>(left);
  return static_cast<size_t>(o - out);
}

size_t QuotedPrintableDecodeFinish(QuotedPrintableState& state, uint8_t* out) {
  uint8_t* o = out;
  size_t i = 0;
  while (!state.ended && i < state.held_count) {
    const size_t used = DecodeOne(state.held + i, state.held_count - i, o);
    if (used == 0) state.ended = true;
    i += used;
  }
  state.held_count = 0;
  return static_cast<size_t>(o - out);
}

size_t DecodeQuotedPrintableSpan(char* text, size_t len) {
  if (text == nullptr) return 0;
  // In place is safe: the output never runs ahead of the input.
  QuotedPrintableState state;
  auto* bytes = reinterpret_cast<uint8_t*>(text);
  size_t n = QuotedPrintableDecodeStep(state, bytes, len, bytes);
  uint8_t tail[2];
  size_t t = QuotedPrintableDecodeFinish(state, tail);
  std::memcpy(bytes + n, tail, t);
  return n + t;
}

size_t DecodeQuotedPrintableText(char* text) {
  if (text == nullptr) return 0;
  size_t n = DecodeQuotedPrintableSpan(text, std::strlen(text));
  text[n] = '\0';
  return n;
}

}  // namespace wfmime
