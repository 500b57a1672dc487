// The dotted numeric IPv4 parser shared by both socket backends.
//
// Written out rather than taken from inet_addr/inet_pton: inet_addr
// accepts octal, hexadecimal and short forms ("127.1"), gives INADDR_NONE
// for both a failure and "255.255.255.255", and differs between Winsock
// versions on the empty text. The engine needs one answer on every build.
#include "platform/socket.h"

#include <cstring>

namespace platform {

int ParseDottedIPv4(const char* text, uint32_t& address_out) {
  if (text == nullptr) return kWsaEAddrNotAvail;
  unsigned char bytes[4];
  const char* p = text;
  for (int part = 0; part < 4; ++part) {
    if (part > 0) {
      if (*p != '.') return kWsaEAddrNotAvail;
      ++p;
    }
    unsigned value = 0;
    int digits = 0;
    while (*p >= '0' && *p <= '9') {
      if (++digits > 3) return kWsaEAddrNotAvail;
      value = value * 10 + static_cast<unsigned>(*p - '0');
      ++p;
    }
    if (digits == 0 || value > 255) return kWsaEAddrNotAvail;
    bytes[part] = static_cast<unsigned char>(value);
  }
  if (*p != '\0') return kWsaEAddrNotAvail;
  // The bytes in text order are the address in network byte order.
  std::memcpy(&address_out, bytes, sizeof(address_out));
  return 0;
}

}  // namespace platform
