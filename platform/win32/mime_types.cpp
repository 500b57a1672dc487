// Media type to extension, Win32 backend: the registry's MIME database.
#include <windows.h>

#include <cstring>
#include <new>

#include "platform/mime_types.h"

namespace platform {

bool ExtensionForMediaType(const char* type, const char* subtype, std::string& extension_out) {
  if (type == nullptr || subtype == nullptr || *type == '\0' || *subtype == '\0') return false;
  // The names become one registry key name: no path separators in them.
  if (std::strchr(type, '\\') != nullptr || std::strchr(subtype, '\\') != nullptr) return false;
  try {
    std::string key_name = "MIME\\Database\\Content Type\\";
    key_name += type;
    key_name += '/';
    key_name += subtype;
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, key_name.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
      return false;
    char value[1024];
    DWORD value_type = 0;
    DWORD size = sizeof value - 1;  // up to 1023 bytes, and room for a NUL
    LONG rc = RegQueryValueExA(key, "Extension", nullptr, &value_type,
                               reinterpret_cast<BYTE*>(value), &size);
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS || (value_type != REG_SZ && value_type != REG_EXPAND_SZ)) return false;
    value[size < sizeof value ? size : sizeof value - 1] = '\0';
    size_t len = std::strlen(value);
    if (len == 0) return false;
    extension_out.assign(value, len);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

}  // namespace platform
