// BinHex 4.0: a Macintosh file (header, data fork, resource fork, each
// with its CRC) in a 6-bit text form, run-length coded with the 0x90
// marker. The decoder turns a part's content into the data fork, or the
// resource fork when the data fork is empty, and checks all three CRCs.
#pragma once

#include <cstdint>

#include "mime/byte_buffer.h"
#include "mime/mime_result.h"
#include "mime/temp_file.h"
#include "platform/file.h"

namespace wfmime {

class MimeParser;
struct ExtractedPart;

// The CRC-16 of BinHex 4.0: polynomial 0x1021, starting at 0, bits shifted
// in most significant first; checked by shifting in two zero bytes.
uint16_t BinHexCrcUpdate(uint16_t crc, uint8_t byte);

// The decoding stages over one input file, the caller's state between
// calls. Input is read in ChunkSize blocks.
class BinHexDecoder {
 public:
  BinHexDecoder(platform::File& input, uint32_t read_size);

  // False when the read buffer cannot be had.
  bool ok() const { return buffer_ != nullptr; }

  // The next byte after run-length expansion, fed to the CRC.
  uint8_t NextByte();
  // The next 8-bit byte of the 6-bit stream; 0 once the data has ended.
  uint8_t NextRawByte();
  void ReadBytes(uint8_t* out, uint32_t n);
  uint16_t ReadU16();  // big-endian
  uint32_t ReadU32();  // big-endian
  // Shifts two zero bytes through the CRC and returns the result, which a
  // stored CRC must equal.
  uint16_t FinishCrc();
  void ResetCrc() { crc_ = 0; }
  // Writes n bytes of the run-length stage to file, in pieces of up to 512
  // bytes. kMimeOk, the platform's write error, or kMimeBinHexCrcMismatch
  // when the data ends first.
  uint32_t WriteBytes(platform::File& file, uint32_t n);

  // True once a byte was asked for after the data's end (':', a NUL or
  // the end of the file) was reached: the rest can only be zeros.
  bool exhausted() const { return exhausted_; }
  // The platform's error of a failed read, or kMimeOk.
  uint32_t read_error() const { return read_error_; }

 private:
  // The next input character, or -1 at the end of the file.
  int NextChar();

  uint16_t crc_ = 0;
  platform::File& input_;
  uint8_t slots_[4] = {};
  uint8_t group_[3] = {};
  uint8_t group_index_ = 0;  // next byte of the group to hand out
  uint8_t group_end_ = 0;    // bytes the group holds: 3, fewer for the data's last
  uint8_t last_byte_ = 0;
  uint32_t repeat_count_ = 0;
  bool data_ended_ = false;
  bool exhausted_ = false;
  uint32_t read_error_ = kMimeOk;
  ByteBuffer buffer_;
  uint32_t read_size_;
  uint32_t buffer_fill_ = 0;
  uint32_t buffer_pos_ = 0;
};

struct BinHexHeader {
  int16_t name_length = 0;
  char name[64] = {};  // up to 63 bytes of the Macintosh file name and a NUL
  uint8_t type[4] = {};
  uint8_t creator[4] = {};
  uint16_t flags = 0;
  uint32_t data_length = 0;
  uint32_t resource_length = 0;
  uint16_t header_crc = 0;
  TempFile data_fork;
  uint16_t data_crc = 0;
  TempFile resource_fork;
  uint16_t resource_crc = 0;
};

// Finds the "(This file" line and the ':' that starts the data, then
// decodes the header and both forks into scratch files of the parser's
// temporary directory. kMimeOk; kMimeBinHexCrcMismatch (a CRC differs, or
// the data end before the lengths the header declares are filled);
// kMimeFailed when the header line or the data start is missing or a fork
// file cannot be made; kMimeOutOfMemory; or the platform's error of a read
// or write.
uint32_t ReadBinHex(BinHexDecoder& decoder, platform::File& input, BinHexHeader& header,
                    const MimeParser& parser);

// Replaces the part's content by its decoded fork and marks it decoded.
// kMimeOk; kMimeBinHexCrcMismatch (the part is unchanged);
// kMimeOutOfMemory; kMimeInvalidRecord when the part has no content file;
// or the failure code of the open or of ReadBinHex.
uint32_t DecodeBinHexPart(ExtractedPart* part, const MimeParser& parser);

}  // namespace wfmime
