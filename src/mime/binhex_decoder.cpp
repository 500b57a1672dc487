// The stages of the BinHex 4.0 decoder: 6-bit characters to bytes,
// run-length expansion, the CRC.
#include <algorithm>

#include "mime/binhex.h"

namespace wfmime {

namespace {

// The 64 characters of the BinHex 4.0 alphabet, in value order.
constexpr char kAlphabet[] =
    "!\"#$%&'()*+,-012345689@ABCDEFGHIJKLMNPQRSTUVXYZ[`abcdefhijklmpqr";

struct SixBitTable {
  uint8_t value[256];
};

// Every byte has an entry, so no character can index outside the table;
// one outside the alphabet reads as 0 and the CRCs judge the result.
constexpr SixBitTable MakeSixBitTable() {
  SixBitTable t{};
  for (int i = 0; i < 64; ++i) t.value[static_cast<uint8_t>(kAlphabet[i])] = static_cast<uint8_t>(i);
  return t;
}
constexpr SixBitTable kSixBit = MakeSixBitTable();

struct CrcTable {
  uint16_t value[256];
};

// The CRC is fed one data bit at a time at the bottom while the top bit
// falls out; over eight bits only the register's high byte decides what
// is XORed in, so a byte step is crc << 8 ^ byte ^ table[crc >> 8].
constexpr CrcTable MakeCrcTable() {
  CrcTable t{};
  for (int h = 0; h < 256; ++h) {
    uint16_t crc = static_cast<uint16_t>(h << 8);
    for (int bit = 0; bit < 8; ++bit) {
      bool top = (crc & 0x8000) != 0;
      crc = static_cast<uint16_t>(crc << 1);
      if (top) crc ^= 0x1021;
    }
    t.value[h] = crc;
  }
  return t;
}
constexpr CrcTable kCrc = MakeCrcTable();

constexpr uint32_t kWritePiece = 512;

}  // namespace

uint16_t BinHexCrcUpdate(uint16_t crc, uint8_t byte) {
  return static_cast<uint16_t>(crc << 8 ^ byte ^ kCrc.value[crc >> 8]);
}

BinHexDecoder::BinHexDecoder(platform::File& input, uint32_t read_size)
    : input_(input), buffer_(AllocateBuffer(read_size)), read_size_(read_size) {}

int BinHexDecoder::NextChar() {
  if (buffer_pos_ == buffer_fill_) {
    uint32_t got = 0;
    platform::ErrorCode code = input_.Read(buffer_.get(), read_size_, got);
    if (code != platform::kOk) {
      read_error_ = code;
      return -1;
    }
    if (got == 0) return -1;
    buffer_fill_ = got;
    buffer_pos_ = 0;
  }
  return buffer_[buffer_pos_++];
}

uint8_t BinHexDecoder::NextRawByte() {
  if (group_index_ < group_end_) return group_[group_index_++];
  if (data_ended_) {
    exhausted_ = true;
    return 0;
  }
  slots_[0] = slots_[1] = slots_[2] = slots_[3] = 0;
  int filled = 0;
  while (filled < 4) {
    int c = NextChar();
    if (c < 0 || c == ':' || c == 0) {
      data_ended_ = true;
      break;
    }
    if (c == '\r' || c == '\n' || c == '\t' || c == ' ') continue;
    slots_[filled++] = kSixBit.value[c];
  }
  group_[0] = static_cast<uint8_t>(slots_[0] << 2 | slots_[1] >> 4);
  group_[1] = static_cast<uint8_t>(slots_[1] << 4 | slots_[2] >> 2);
  group_[2] = static_cast<uint8_t>(slots_[2] << 6 | slots_[3]);
  // k characters carry k - 1 whole bytes: the last group of the data may
  // be short, and a byte asked for beyond it is past the data's end.
  group_end_ = static_cast<uint8_t>(filled == 4 ? 3 : (filled > 0 ? filled - 1 : 0));
  group_index_ = 0;
  if (group_end_ == 0) {
    exhausted_ = true;
    return 0;
  }
  return group_[group_index_++];
}

uint8_t BinHexDecoder::NextByte() {
  if (repeat_count_ > 0) {
    --repeat_count_;
    crc_ = BinHexCrcUpdate(crc_, last_byte_);
    return last_byte_;
  }
  for (;;) {
    uint8_t b = NextRawByte();
    if (b != 0x90) {
      last_byte_ = b;
      break;
    }
    uint8_t n = NextRawByte();
    if (n == 0) {  // an escaped marker: a literal 0x90
      last_byte_ = 0x90;
      break;
    }
    // A count of 1 says the byte before the marker occurs once in all:
    // nothing more to give, read on.
    if (n == 1) continue;
    repeat_count_ = n - 2u;  // n in all, one of them already given
    break;
  }
  crc_ = BinHexCrcUpdate(crc_, last_byte_);
  return last_byte_;
}

void BinHexDecoder::ReadBytes(uint8_t* out, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) out[i] = NextByte();
}

uint16_t BinHexDecoder::ReadU16() {
  uint16_t hi = NextByte();
  return static_cast<uint16_t>(hi << 8 | NextByte());
}

uint32_t BinHexDecoder::ReadU32() {
  uint32_t hi = ReadU16();
  return hi << 16 | ReadU16();
}

uint16_t BinHexDecoder::FinishCrc() {
  crc_ = BinHexCrcUpdate(crc_, 0);
  crc_ = BinHexCrcUpdate(crc_, 0);
  return crc_;
}

uint32_t BinHexDecoder::WriteBytes(platform::File& file, uint32_t n) {
  uint8_t piece[kWritePiece];
  while (n > 0) {
    const uint32_t len = std::min(n, kWritePiece);
    ReadBytes(piece, len);
    if (read_error_ != kMimeOk) return read_error_;
    // A damaged or cut file whose header declares gigabytes must not be
    // expanded into zeros: the data's end is the verdict.
    if (exhausted_) return kMimeBinHexCrcMismatch;
    platform::ErrorCode code = file.Write(piece, len);
    if (code != platform::kOk) return code;
    n -= len;
  }
  return kMimeOk;
}

}  // namespace wfmime
