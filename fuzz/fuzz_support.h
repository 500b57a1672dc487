// Shared by the fuzz targets: a private scratch directory, input files,
// and the leak check (a file left behind by the code under test is a
// finding, as a crash is).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/file.h"

namespace wfmime_fuzz {

// The process's scratch directory (made on first use, in the system
// temporary directory).
const std::string& ScratchDirectory();

// Writes bytes to a file of the scratch directory and opens it for reading
// and writing at offset 0.
platform::File WriteInput(const std::string& name, const uint8_t* data, size_t size);
// Opens (emptying) a file of the scratch directory for reading and writing.
platform::File CreateOutput(const std::string& name);
// Deletes a file of the scratch directory; aborts, naming the error code
// and errno, when the delete fails.
void RemoveFile(const std::string& name);
std::string ReadWhole(platform::File& file);

// Aborts when the scratch directory holds anything, file or directory, or
// the system temporary directory a name with one of the code's own
// prefixes.
void CheckNoFilesLeft();

// A chunk size from the input's first byte: mostly tiny ones, so chunk
// boundaries fall everywhere in short inputs, sometimes the real one.
uint32_t ChunkSizeFromByte(uint8_t byte);

}  // namespace wfmime_fuzz
