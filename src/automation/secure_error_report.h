// Reporting a connection's secure-channel error to the add-on's SSL error
// object: the certificate-trust codes the add-on reports are turned into
// the numbers and texts clients know (656 to 670); any other code reaches
// the error object as itself, with the text "Error.".
#pragma once

#include <windows.h>

#include <cstdint>

#include "automation/secure_channel.h"

namespace wfauto {

struct SecureErrorText {
  long number;
  const char* text;
};

// The number and text for a secure-channel error code.
SecureErrorText SecureErrorTextFor(uint32_t code);

// Asks the add-on for its SSL error object (none: S_OK, nothing to do) and
// calls the error object's SetError with (code negative, number, text).
// The first failing call's HRESULT is returned.
HRESULT ReportSecureError(IWFSecureChannel& channel, uint32_t code);

}  // namespace wfauto
