// The body of both DecodeHeaderValue targets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "fuzz_support.h"
#include "mime/header_value.h"

namespace wfmime_fuzz {

inline void FuzzHeaderValue(const uint8_t* data, size_t size, wfmime::HeaderDecodeMode mode) {
  // An exact-size heap copy: ASan sees any access past the terminator.
  std::unique_ptr<char[]> value = std::make_unique<char[]>(size + 1);
  std::memcpy(value.get(), data, size);
  value[size] = '\0';
  const size_t before = std::strlen(value.get());
  char* text = value.get();
  const int result = wfmime::DecodeHeaderString(&text, mode);
  // In place, never longer, 0 exactly for an empty value.
  if (text != value.get()) std::abort();
  if (std::strlen(text) > before) std::abort();
  if ((result == wfmime::kHeaderValueEmpty) != (before == 0)) std::abort();
  CheckNoFilesLeft();  // the scratch files of B words
}

}  // namespace wfmime_fuzz
