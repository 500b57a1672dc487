/*
 * Bytes pass one at a time through a four-phase state machine, so a chunk may end anywhere, even
 * inside a group or between CR and LF. The state carries the partial group and the length total
 * into the next call. UudecodeFinish has to follow the last step, because data that stops without
 * a CR can leave a group pending.
 */
#include "mime/uuencode.h"

namespace wfmime {

namespace {

// A group of count characters (1..4): 4 give 3 bytes, 3 give 2, fewer 1.
inline size_t DecodeGroup(const uint8_t* g, uint8_t count, uint8_t* out) {
  uint32_t v[4] = {0, 0, 0, 0};
  // The mask folds '`' (96 - 32 = 64) to 0. "0V%T" gives 16, 54, 5 and 52, which pack into the
  // bytes of "Cat".
  for (uint8_t i = 0; i < count; ++i) v[i] = static_cast<uint32_t>(g[i] - 32) & 63;
  const uint32_t n = v[0] << 18 | v[1] << 12 | v[2] << 6 | v[3];
  out[0] = static_cast<uint8_t>(n >> 16);
  if (count < 3) return 1;
  out[1] = static_cast<uint8_t>(n >> 8);
  if (count < 4) return 2;
  out[2] = static_cast<uint8_t>(n);
  return 3;
}

}  // namespace

size_t UudecodeStep(UudecodeState& state, const uint8_t* in, size_t len, uint8_t* out) {
  uint8_t* o = out;
  for (size_t i = 0; i < len; ++i) {
    const uint8_t c = in[i];
    switch (state.phase) {
      case UudecodeState::kFirstLength:
        state.declared_total += static_cast<int64_t>(c) - 32;
        state.phase = UudecodeState::kData;
        break;
      case UudecodeState::kData:
        if (c == '\r') {
          if (state.count > 0) {
            o += DecodeGroup(state.group, state.count, o);
            state.count = 0;
          }
          state.phase = UudecodeState::kAfterCr;
        } else {
          state.group[state.count++] = c;
          if (state.count == 4) {
            o += DecodeGroup(state.group, 4, o);
            state.count = 0;
          }
        }
        break;
      case UudecodeState::kAfterCr:  // the LF, whatever it is
        state.phase = UudecodeState::kLength;
        break;
      case UudecodeState::kLength:
        // A '`' here means an empty line, but the subtraction would add 64 to the total.
        if (c != '`') state.declared_total += static_cast<int64_t>(c) - 32;
        state.phase = UudecodeState::kData;
        break;
    }
  }
  return static_cast<size_t>(o - out);
}

size_t UudecodeFinish(UudecodeState& state, uint8_t* out) {
  if (state.count == 0) return 0;
  size_t n = DecodeGroup(state.group, state.count, out);
  state.count = 0;
  return n;
}

}  // namespace wfmime
