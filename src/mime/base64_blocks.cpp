#include "mime/base64_blocks.h"

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define WF_BASE64_BLOCKS 1
#include <immintrin.h>
#endif

namespace wfmime {

#if WF_BASE64_BLOCKS

namespace {

// The classification of each character by its two nibbles: a character is
// in the alphabet when the bits its low nibble and its high nibble pick
// have nothing in common; then the high nibble (and '/' on its own) picks
// the offset that turns the character into its 6-bit value.
__attribute__((target("ssse3"))) void DecodeBlocksSsse3(const uint8_t*& p_inout,
                                                        const uint8_t* end, uint8_t*& o_inout) {
  const __m128i lut_lo = _mm_setr_epi8(0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11,
                                       0x11, 0x13, 0x1A, 0x1B, 0x1B, 0x1B, 0x1A);
  const __m128i lut_hi = _mm_setr_epi8(0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08, 0x10,
                                       0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10);
  const __m128i lut_roll = _mm_setr_epi8(0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0);
  const __m128i nibble = _mm_set1_epi8(0x0F);
  const __m128i slash = _mm_set1_epi8('/');
  // Pairs of 6-bit values into 12 bits, pairs of those into 24, then the
  // three bytes of each group in writing order.
  const __m128i merge_pairs = _mm_set1_epi32(0x01400140);
  const __m128i merge_quads = _mm_set1_epi32(0x00011000);
  const __m128i pack = _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);

  const uint8_t* p = p_inout;
  uint8_t* o = o_inout;
  while (end - p >= 24) {
    const __m128i text = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i hi = _mm_and_si128(_mm_srli_epi32(text, 4), nibble);
    const __m128i lo = _mm_and_si128(text, nibble);
    const __m128i class_lo = _mm_shuffle_epi8(lut_lo, lo);
    const __m128i class_hi = _mm_shuffle_epi8(lut_hi, hi);
    const __m128i plain = _mm_cmpeq_epi8(_mm_and_si128(class_lo, class_hi), _mm_setzero_si128());
    const unsigned foreign = ~static_cast<unsigned>(_mm_movemask_epi8(plain)) & 0xFFFF;
    // Whole groups before a line break still come out right: each group
    // of four is decoded on its own.
    const unsigned used = foreign == 0 ? 16 : static_cast<unsigned>(__builtin_ctz(foreign));
    if (used % 4 != 0) break;
    size_t skip = 0;
    if (used < 16) {
      if (p[used] == '\r' && p[used + 1] == '\n') {
        skip = 2;
      } else if (p[used] == '\n') {
        skip = 1;
      } else if (used == 0) {
        break;
      }
    }
    const __m128i roll = _mm_shuffle_epi8(lut_roll, _mm_add_epi8(_mm_cmpeq_epi8(text, slash), hi));
    const __m128i values = _mm_add_epi8(text, roll);
    const __m128i pairs = _mm_maddubs_epi16(values, merge_pairs);
    const __m128i quads = _mm_madd_epi16(pairs, merge_quads);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_shuffle_epi8(quads, pack));
    p += used + skip;
    o += used / 4 * 3;
    if (used < 16 && skip == 0) break;  // a pad or a foreign byte: the caller's loops go on
  }
  p_inout = p;
  o_inout = o;
}

}  // namespace

void DecodeBase64Blocks(const uint8_t*& p, const uint8_t* end, uint8_t*& o) {
  static const bool usable = __builtin_cpu_supports("ssse3");
  if (usable) DecodeBlocksSsse3(p, end, o);
}

#else

void DecodeBase64Blocks(const uint8_t*&, const uint8_t*, uint8_t*&) {}

#endif

}  // namespace wfmime
