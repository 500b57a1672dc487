// The names of unique temporary files, for the backends that make such
// files themselves: the directory, a separator when it lacks one, the
// prefix (up to three characters), a hexadecimal number of one to four
// digits and ".TMP", the form of the Windows temporary-name service.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "platform/error.h"
#include "platform/file.h"

namespace platform {
namespace temp_names {

// The start of CreateOwnedTempFile and CreateOpenUniqueTempFile: empties
// their results, then checks dir before the system is asked: kOk, or the
// error to return (null, empty, too long for a MAX_PATH name).
ErrorCode BeginCreate(const char* dir, std::string& path_out, File& file_out);

// dir with its separator and the prefix's first three characters.
std::string NameBase(const char* dir, const char* prefix);

// The number to try first: the millisecond tick's low 16 bits, or one past
// the last number taken when that is just below it, so that calls in quick
// succession do not probe the same names again (GetTempFileName does the
// same). Never 0.
uint32_t FirstNumber();
// The number after n, wrapping past 0xFFFF to 1.
uint32_t NextNumber(uint32_t n);
// Records n as the last number that named a new file.
void NumberTaken(uint32_t n);
// base + n in upper-case hexadecimal + ".TMP".
std::string Name(const std::string& base, uint32_t n);

// How many numbers there are to try.
constexpr uint32_t kNumbers = 0xFFFFu;

// Makes a file under the first free name of dir and prefix: create(path)
// answers kOk, kErrorFileExists for a name another file holds (the next
// one is tried), or an error that ends the search. path_out is the name
// made, untouched on failure.
template <class Create>
ErrorCode CreateUnderFreeName(const char* dir, const char* prefix, std::string& path_out,
                              Create create) {
  const std::string base = NameBase(dir, prefix);
  uint32_t n = FirstNumber();
  for (uint32_t tries = 0; tries < kNumbers; ++tries) {
    std::string path = Name(base, n);
    const ErrorCode code = create(path);
    if (code == kOk) {
      NumberTaken(n);
      path_out = std::move(path);
      return kOk;
    }
    if (code != kErrorFileExists) return code;
    n = NextNumber(n);
  }
  return kErrorFileExists;
}

}  // namespace temp_names
}  // namespace platform
