// The component's rules for naming files: unique temporary files, copies
// under a chosen name with numbering on collision, and names taken from a
// message made safe to be a path's last element.
#pragma once

#include <string>

#include "platform/file.h"

namespace wfmime {

struct ExtractedPart;

// The name every part without one gets ("unkown.att", spelt so).
constexpr const char* kUnknownAttachmentName = "unkown.att";

// The name a message gave a file, made fit to be the last element of a
// path inside a directory the component chose: the characters \ * ? / : |
// " < > and control characters are removed (which takes separators and
// drive prefixes with them), trailing dots and spaces are dropped, nothing
// left gives fallback, and a Windows device name (NUL, con.txt, COM1.log)
// gets a leading "_". A name from a message never picks the directory or
// a device.
std::string SafeFileName(const char* name, const char* fallback = kUnknownAttachmentName);

// A MIME part's file name as the message object shows it: every \ * ? /
// : | " < > removed, everything else kept in order (a name made only of
// those becomes empty). Steps by characters of the ANSI code page, so the
// trail byte of a double-byte character is never taken for a '\'. Null
// gives "".
std::string CleanPartFileName(const char* name);

// directory (null or "": the system temporary directory) with a separator
// at its end; false when there is no system temporary directory.
bool DirectoryWithSeparator(const char* directory, std::string& out);

// Puts path into a kPathBufferSize field, cut to what the field holds.
void StorePathField(char* path_out, const std::string& path);

// A new empty unique temporary file ("WFI" prefix) in directory (null or
// "": the system's), opened for writing, unshared. path_out
// (kPathBufferSize bytes) receives its path, "" when no name could be
// made. The caller owns the file and deletes it.
platform::File CreateTempFileIn(const char* directory, char* path_out);

// Copies the part's content file to target: with replace, the target is
// deleted first and the copy fails if it still exists; without, an
// existing target is overwritten. The result is not reported.
void CopyPartContent(const ExtractedPart& part, const char* target, bool replace);

// Copies source into directory (null or "": the system temporary
// directory) under SafeFileName(name); on collision under
// "%s%s(%i).%s" (base, n, extension) or, when the name has no '.',
// "%s(%i)%s" (n before the name), n = 1, 2, ... The copy is marked
// temporary. True when a copy was made; path_out (kPathBufferSize bytes)
// names it, "" when none was. A path longer than the component's path
// fields hold is not tried.
bool CopyToUniqueName(char* path_out, const char* name, const char* source,
                      const char* directory);

}  // namespace wfmime
