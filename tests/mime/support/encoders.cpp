/*
 * Turns plain bytes into the encoded texts that the decoder tests feed in. Base64,
 * quoted-printable and uuencode are each built directly from the input. BinHex passes through
 * stream, run-length coding and 6-bit text in that order, so its checksums cover the bytes as they
 * were before run-length coding.
 */
#include "support/encoders.h"

#include <cstdio>

namespace wfmime_test {

std::string Base64Encode(const std::string& bytes, size_t line_length) {
  static const char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string chars;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    // Missing bytes stay zero. The single byte 'M' (0x4D) makes n 0x4D0000, so the indexes are 19
    // and 16 and the output is "TQ==".
    uint32_t n = static_cast<uint8_t>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) n |= static_cast<uint8_t>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) n |= static_cast<uint8_t>(bytes[i + 2]);
    chars += kAlphabet[n >> 18 & 63];
    chars += kAlphabet[n >> 12 & 63];
    chars += i + 1 < bytes.size() ? kAlphabet[n >> 6 & 63] : '=';
    chars += i + 2 < bytes.size() ? kAlphabet[n & 63] : '=';
  }
  if (line_length == 0) return chars;
  std::string out;
  for (size_t i = 0; i < chars.size(); i += line_length) {
    out += chars.substr(i, line_length);
    out += "\r\n";
  }
  return out;
}

std::string QuotedPrintableEncode(const std::string& bytes) {
  std::string out;
  size_t line = 0;
  for (size_t i = 0; i < bytes.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
      out += "\r\n";
      ++i;
      line = 0;
      continue;
    }
    std::string piece;
    if (c >= 33 && c <= 126 && c != '=') {
      piece = std::string(1, static_cast<char>(c));
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "=%02X", c);
      piece = hex;
    }
    if (line + piece.size() > 75) {
      out += "=\r\n";
      line = 0;
    }
    out += piece;
    line += piece.size();
  }
  return out;
}

std::string UuencodeLines(const std::string& bytes) {
  auto enc = [](uint32_t v) { return v == 0 ? '`' : static_cast<char>(v + 32); };
  std::string out;
  for (size_t i = 0; i < bytes.size(); i += 45) {
    const size_t n = bytes.size() - i < 45 ? bytes.size() - i : 45;
    // The length character counts real bytes, which tells the zero fill of the last group from
    // data: a full line starts with 'M' (45 + 32 = 77), a one-byte line with '!'.
    out += enc(static_cast<uint32_t>(n));
    for (size_t j = 0; j < n; j += 3) {
      uint32_t v = static_cast<uint8_t>(bytes[i + j]) << 16;
      if (j + 1 < n) v |= static_cast<uint8_t>(bytes[i + j + 1]) << 8;
      if (j + 2 < n) v |= static_cast<uint8_t>(bytes[i + j + 2]);
      out += enc(v >> 18 & 63);
      out += enc(v >> 12 & 63);
      out += enc(v >> 6 & 63);
      out += enc(v & 63);
    }
    out += "\r\n";
  }
  out += "`\r\n";
  return out;
}

uint16_t BinHexCrcBitwise(const std::string& bytes) {
  uint32_t crc = 0;
  auto feed = [&crc](uint8_t byte) {
    for (int bit = 7; bit >= 0; --bit) {
      // The top bit is read before the shift drops it, since it decides the XOR. For the single
      // byte 0x01 the register holds 1 after the data, and the sixteen zero bits push that bit out
      // of the top, giving 0x1021.
      const bool top = (crc & 0x8000) != 0;
      crc = ((crc << 1) | ((byte >> bit) & 1)) & 0xFFFF;
      if (top) crc ^= 0x1021;
    }
  };
  for (char c : bytes) feed(static_cast<uint8_t>(c));
  feed(0);
  feed(0);
  return static_cast<uint16_t>(crc);
}

namespace {

void AppendU16(std::string& out, uint16_t v) {
  out += static_cast<char>(v >> 8);
  out += static_cast<char>(v & 0xFF);
}

void AppendU32(std::string& out, uint32_t v) {
  AppendU16(out, static_cast<uint16_t>(v >> 16));
  AppendU16(out, static_cast<uint16_t>(v & 0xFFFF));
}

}  // namespace

std::string BinHexStream(const BinHexFile& file) {
  std::string header;
  // The length is one byte, so a name may have at most 255 characters. The type and creator are
  // cut to four characters but not padded, so shorter ones would shift the fields after them.
  header += static_cast<char>(file.name.size());
  header += file.name;
  header += '\0';  // version
  header += file.type.substr(0, 4);
  header += file.creator.substr(0, 4);
  AppendU16(header, file.flags);
  AppendU32(header, static_cast<uint32_t>(file.data_fork.size()));
  AppendU32(header, static_cast<uint32_t>(file.resource_fork.size()));
  std::string out = header;
  AppendU16(out, BinHexCrcBitwise(header));
  out += file.data_fork;
  AppendU16(out, BinHexCrcBitwise(file.data_fork));
  out += file.resource_fork;
  AppendU16(out, BinHexCrcBitwise(file.resource_fork));
  return out;
}

std::string BinHexRunLength(const std::string& stream) {
  std::string out;
  size_t i = 0;
  while (i < stream.size()) {
    const char c = stream[i];
    size_t run = 1;
    while (i + run < stream.size() && stream[i + run] == c && run < 255) ++run;
    if (c == '\x90') {
      // Each 0x90 escaped on its own keeps the coder simple.
      out += "\x90";
      // Appended as a char, because a zero in a string literal would end it and add nothing.
      out += '\0';
      ++i;
      continue;
    }
    // A run of two stays as it is, since the coded form takes three bytes. 300 equal bytes become
    // a run of 255 and one of 45.
    if (run >= 3) {
      out += c;
      out += '\x90';
      out += static_cast<char>(run);
      i += run;
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

std::string BinHexText(const std::string& coded) {
  static const char kAlphabet[] =
      "!\"#$%&'()*+,-012345689@ABCDEFGHIJKLMNPQRSTUVXYZ[`abcdefhijklmpqr";
  std::string chars;
  for (size_t i = 0; i < coded.size(); i += 3) {
    const size_t left = coded.size() - i;
    uint32_t n = static_cast<uint8_t>(coded[i]) << 16;
    if (left > 1) n |= static_cast<uint8_t>(coded[i + 1]) << 8;
    if (left > 2) n |= static_cast<uint8_t>(coded[i + 2]);
    chars += kAlphabet[n >> 18 & 63];
    chars += kAlphabet[n >> 12 & 63];
    // There is no padding: one leftover byte gives two characters, two give three.
    if (left > 1) chars += kAlphabet[n >> 6 & 63];
    if (left > 2) chars += kAlphabet[n & 63];
  }
  std::string out = "(This file must be converted with BinHex 4.0)\r\n\r\n:";
  // The first line holds 63 characters after the ':', the rest 64.
  size_t line = 1;
  for (char c : chars) {
    if (line == 64) {
      out += "\r\n";
      line = 0;
    }
    out += c;
    ++line;
  }
  out += ":\r\n";
  return out;
}

std::string BinHexEncode(const BinHexFile& file) {
  return BinHexText(BinHexRunLength(BinHexStream(file)));
}

}  // namespace wfmime_test
