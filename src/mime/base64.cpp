#include "mime/base64.h"

#include <cstring>

#include "mime/base64_blocks.h"

namespace wfmime {

namespace {

constexpr uint8_t I = kBase64Invalid;
constexpr uint8_t P = kBase64Pad;

}  // namespace

namespace {

// clang-format off
constexpr uint8_t kValueTable[256] = {
  I, I, I, I, I, I, I, I, I, I, I, I, I, I, I, I,  // 00
  I, I, I, I, I, I, I, I, I, I, I, I, I, I, I, I,  // 10
  I, I, I, I, I, I, I, I, I, I, I,62, I, I, I,63,  // 20  '+' '/'
 52,53,54,55,56,57,58,59,60,61, I, I, I, P, I, I,  // 30  '0'-'9' '='
  I, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9,10,11,12,13,14,  // 40  'A'-
 15,16,17,18,19,20,21,22,23,24,25, I, I, I, I, I,  // 50  -'Z'
  I,26,27,28,29,30,31,32,33,34,35,36,37,38,39,40,  // 60  'a'-
 41,42,43,44,45,46,47,48,49,50,51, I, I, I, I, I,  // 70  -'z'
  I, I, I, I, I, I, I, I, I, I, I, I, I, I, I, I,  // 80
  I, I, I, I, I, I, I, I, I, I, I, I, I, I, I, I,
  I, I, I, I, I, I, I, I, I, I, I, I, I, I, I, I,
  I, I, I, I, I, I, I, I, I, I, I, I, I, I, I, I,
  I, I, I, I, I, I, I, I, I, I, I, I, I, I, I, I,
  I, I, I, I, I, I, I, I, I, I, I, I, I, I, I, I,
  I, I, I, I, I, I, I, I, I, I, I, I, I, I, I, I,
  I, I, I, I, I, I, I, I, I, I, I, I, I, I, I, I,  // f0
};
// clang-format on

}  // namespace

const uint8_t (&kBase64Values)[256] = kValueTable;

namespace {

// The bytes of a group of four table values (pads or invalid marks where
// characters are missing). Pads in the last two places shorten the output.
inline int QuantumFromValues(const uint8_t v[4], uint8_t* out) {
  uint32_t a = v[0] & 0xC0 ? 0 : v[0];
  uint32_t b = v[1] & 0xC0 ? 0 : v[1];
  uint32_t c = v[2];
  uint32_t d = v[3];
  int count = 3;
  if (d & 0xC0) {
    count = 2;
    d = 0;
  }
  if (c & 0xC0) {
    count = 1;
    c = 0;
  }
  uint32_t n = a << 18 | b << 12 | c << 6 | d;
  out[0] = static_cast<uint8_t>(n >> 16);
  if (count > 1) out[1] = static_cast<uint8_t>(n >> 8);
  if (count > 2) out[2] = static_cast<uint8_t>(n);
  return count;
}

}  // namespace

int DecodeBase64Quantum(const char group[4], uint8_t* output) {
  uint8_t v[4];
  for (int i = 0; i < 4; ++i) v[i] = kBase64Values[static_cast<uint8_t>(group[i])];
  return QuantumFromValues(v, output);
}

namespace {

// The whole-group fast path: four tables give each character's bits
// already in place in the three output bytes (as a little-endian 32-bit
// word), and bit 24 for a character outside the alphabet or a pad, so one
// OR both assembles a group and tells whether it was plain.
struct GroupTables {
  uint32_t t[4][256];
};

constexpr uint32_t kNotPlain = 1u << 24;

constexpr GroupTables MakeGroupTables() {
  GroupTables g{};
  for (int c = 0; c < 256; ++c) {
    const uint32_t v = kValueTable[c];
    if (v >= 64) {
      for (int k = 0; k < 4; ++k) g.t[k][c] = kNotPlain;
      continue;
    }
    g.t[0][c] = v << 2;
    g.t[1][c] = v >> 4 | (v & 15) << 12;
    g.t[2][c] = (v >> 2) << 8 | (v & 3) << 22;
    g.t[3][c] = v << 16;
  }
  return g;
}

constexpr GroupTables kGroup = MakeGroupTables();

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr bool kLittleEndian = true;
#else
constexpr bool kLittleEndian = false;
#endif

inline uint32_t PlainGroup(const uint8_t* p) {
  return kGroup.t[0][p[0]] | kGroup.t[1][p[1]] | kGroup.t[2][p[2]] | kGroup.t[3][p[3]];
}

}  // namespace

size_t Base64DecodeStep(Base64State& state, const uint8_t* in, size_t len, uint8_t* out) {
  uint8_t* o = out;
  const uint8_t* p = in;
  const uint8_t* const end = in + len;
  for (;;) {
    if (state.count == 0) {
      // Whole groups of plain alphabet characters, the bulk of any body:
      // sixteen characters at a time, line breaks included, where the
      // processor allows, then groups of four. Each group writes four bytes and keeps three: the fourth is overwritten
      // by the next group or lies within Base64StepOutLen's bound (at most
      // 3 * (len / 4) + 1 bytes are touched).
      if (kLittleEndian) {
        DecodeBase64Blocks(p, end, o);
        while (end - p >= 8) {
          const uint32_t w0 = PlainGroup(p);
          const uint32_t w1 = PlainGroup(p + 4);
          if ((w0 | w1) & kNotPlain) break;
          std::memcpy(o, &w0, 4);
          std::memcpy(o + 3, &w1, 4);
          o += 6;
          p += 8;
        }
        while (end - p >= 4) {
          const uint32_t w = PlainGroup(p);
          if (w & kNotPlain) break;
          std::memcpy(o, &w, 4);
          o += 3;
          p += 4;
        }
      } else {
        while (end - p >= 4) {
          const uint32_t a = kBase64Values[p[0]], b = kBase64Values[p[1]],
                         c = kBase64Values[p[2]], d = kBase64Values[p[3]];
          if ((a | b | c | d) & 0xC0) break;
          const uint32_t n = a << 18 | b << 12 | c << 6 | d;
          o[0] = static_cast<uint8_t>(n >> 16);
          o[1] = static_cast<uint8_t>(n >> 8);
          o[2] = static_cast<uint8_t>(n);
          o += 3;
          p += 4;
        }
      }
    }
    if (p == end) break;
    const uint8_t v = kBase64Values[*p++];
    if (v & kBase64Invalid) continue;
    state.group[state.count++] = v;
    if (state.count == 4) {
      o += QuantumFromValues(state.group, o);
      state.count = 0;
    }
  }
  return static_cast<size_t>(o - out);
}

size_t Base64DecodeFinish(Base64State& state, uint8_t* out) {
  if (state.count == 0) return 0;
  for (int i = state.count; i < 4; ++i) state.group[i] = kBase64Pad;
  state.count = 0;
  return static_cast<size_t>(QuantumFromValues(state.group, out));
}

size_t DecodeBase64Text(const char* text, size_t length, uint8_t* output) {
  if (output == nullptr || text == nullptr) return 0;
  const void* nul = std::memchr(text, '\0', length);
  if (nul != nullptr) length = static_cast<size_t>(static_cast<const char*>(nul) - text);
  Base64State state;
  size_t n = Base64DecodeStep(state, reinterpret_cast<const uint8_t*>(text), length, output);
  return n + Base64DecodeFinish(state, output + n);
}

}  // namespace wfmime
