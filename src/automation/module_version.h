// The module's version text, made from its own version resource.
#pragma once

namespace wfauto {

// "major, minor, release, build" of the module's file version, e.g.
// "5, 0, 1, 1"; empty when the file or its version resource cannot be
// read. MakeVersionText is idempotent and cheap after the first success.
void MakeVersionText();
const char* VersionText();

}  // namespace wfauto
