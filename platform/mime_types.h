// Media type to file-extension lookup.
#pragma once

#include <string>

namespace platform {

// The extension, with its leading dot, that the system's MIME database
// gives for type/subtype: the registry's "MIME\Database\Content Type" on
// Windows, /etc/mime.types (read once) on POSIX. Case-insensitive. False
// when the type is unknown or there is no database.
bool ExtensionForMediaType(const char* type, const char* subtype, std::string& extension_out);

}  // namespace platform
