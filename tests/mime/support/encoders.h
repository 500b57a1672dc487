// Reference encoders for the decoder tests: written from the formats, not
// from the decoders, so that a round trip checks the decoder against an
// independent reading of the format.
#pragma once

#include <cstdint>
#include <string>

namespace wfmime_test {

// Base64 with '=' padding, lines of line_length characters ended by CR LF
// (0: one line, no break).
std::string Base64Encode(const std::string& bytes, size_t line_length = 76);

// Quoted-printable: printable ASCII but '=' as is, everything else as
// "=XX", soft line breaks "=\r\n" keeping lines at most 76 characters;
// "\r\n" in the input stays a hard line break.
std::string QuotedPrintableEncode(const std::string& bytes);

// Uuencoded data lines (45 bytes a line, CR LF ends, '`' for zero), then
// the "`" line; without the begin and end lines.
std::string UuencodeLines(const std::string& bytes);

struct BinHexFile {
  std::string name = "file";
  std::string type = "TEXT";
  std::string creator = "ttxt";
  uint16_t flags = 0;
  std::string data_fork;
  std::string resource_fork;
};

// The decoded BinHex stream (header, forks, CRCs), before run-length
// coding.
std::string BinHexStream(const BinHexFile& file);
// Run-length codes a stream: runs of 3 to 255 equal bytes become byte,
// 0x90, count; a literal 0x90 becomes 0x90 0x00.
std::string BinHexRunLength(const std::string& stream);
// The 6-bit text: the "(This file ..." line, then ':' data ':' in lines of
// 64 characters.
std::string BinHexText(const std::string& run_length_coded);
// All three.
std::string BinHexEncode(const BinHexFile& file);
// The CRC bit by bit, as the format describes it (data bits shifted in at
// the bottom, two zero bytes to finish).
uint16_t BinHexCrcBitwise(const std::string& bytes);

}  // namespace wfmime_test
