#include "fuzz_support.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/temp_files.h"

namespace wfmime_fuzz {

namespace {

// The unique name of a marker file, plus ".dir". Once the marker is gone
// again another process (libFuzzer's -jobs and -fork workers share the
// temporary directory) may be given the same name, find the directory
// there and try the next one.
std::string MakeScratchDirectory() {
  std::string base;
  if (platform::SystemTempDirectory(base) != platform::kOk) {
    std::fprintf(stderr, "fuzz: no temporary directory\n");
    std::abort();
  }
  for (int tries = 0; tries < 100; ++tries) {
    std::string marker;
    if (platform::CreateUniqueTempFile(base.c_str(), "FZD", marker) != platform::kOk) break;
    const std::string dir = marker + ".dir";
    const platform::ErrorCode made = platform::DirectoryCreate(dir.c_str());
    platform::FileDelete(marker.c_str());
    if (made == platform::kOk) return dir;
    if (made != platform::kErrorAlreadyExists) break;
  }
  std::fprintf(stderr, "fuzz: no scratch directory in %s\n", base.c_str());
  std::abort();
}

// Directories count as files do: a directory the code made and did not
// remove is left behind as surely. only_ours: count only names with the
// code's own prefixes ("WFI" scratch files, "~SY" mapped buffers), for a
// directory other processes use too.
void AbortIfLeftBehind(const std::string& dir, const char* what, bool only_ours) {
  std::vector<std::string> names;
  if (platform::DirectoryList(dir.c_str(), names) != platform::kOk) {
    std::fprintf(stderr, "fuzz: %s cannot be listed\n", what);
    std::abort();
  }
  for (const std::string& name : names) {
    if (only_ours && name.compare(0, 3, "WFI") != 0 && name.compare(0, 3, "~SY") != 0) continue;
    const bool is_dir = platform::DirectoryExists(platform::JoinPath(dir, name).c_str());
    std::fprintf(stderr, "fuzz: %s holds a %s left behind: %s\n", what,
                 is_dir ? "directory" : "file", name.c_str());
    std::abort();
  }
}

}  // namespace

// The directory's path for the exit handler, which may run after the
// string's destructor.
char g_scratch_for_exit[4096];

void RemoveScratchAtExit() { platform::DirectoryRemove(g_scratch_for_exit); }

const std::string& ScratchDirectory() {
  static const std::string dir = [] {
    std::string made = MakeScratchDirectory();
    // Gone again when the fuzzer exits (only if empty: a file left in it
    // is evidence).
    if (made.size() < sizeof g_scratch_for_exit) {
      std::memcpy(g_scratch_for_exit, made.c_str(), made.size() + 1);
      std::atexit(RemoveScratchAtExit);
    }
    return made;
  }();
  return dir;
}

platform::File WriteInput(const std::string& name, const uint8_t* data, size_t size) {
  platform::File file;
  const std::string path = platform::JoinPath(ScratchDirectory(), name);
  if (platform::File::Open(path.c_str(), platform::FileAccess::ReadWrite,
                           platform::FileDisposition::CreateAlways, platform::FileShare::None,
                           platform::FileAttribute::Normal, file) != platform::kOk ||
      file.Write(data, static_cast<uint32_t>(size)) != platform::kOk ||
      file.Seek(0, platform::SeekOrigin::Begin) != platform::kOk) {
    std::abort();
  }
  return file;
}

platform::File CreateOutput(const std::string& name) {
  platform::File file;
  const std::string path = platform::JoinPath(ScratchDirectory(), name);
  if (platform::File::Open(path.c_str(), platform::FileAccess::ReadWrite,
                           platform::FileDisposition::CreateAlways, platform::FileShare::None,
                           platform::FileAttribute::Normal, file) != platform::kOk) {
    std::abort();
  }
  return file;
}

void RemoveFile(const std::string& name) {
  const std::string path = platform::JoinPath(ScratchDirectory(), name);
  errno = 0;
  const platform::ErrorCode code = platform::FileDelete(path.c_str());
  if (code == platform::kOk) return;
  // The error code tells a sharing violation (some other open of the file
  // still holds it) from a missing file or a refused unlink.
  const int saved_errno = errno;
  std::fprintf(stderr, "fuzz: the delete of %s failed with error %u (errno %d: %s)\n",
               path.c_str(), static_cast<unsigned>(code), saved_errno, std::strerror(saved_errno));
  std::abort();
}

std::string ReadWhole(platform::File& file) {
  std::string out;
  if (file.Seek(0, platform::SeekOrigin::Begin) != platform::kOk) std::abort();
  char buffer[65536];
  for (;;) {
    uint32_t got = 0;
    if (file.Read(buffer, sizeof buffer, got) != platform::kOk) std::abort();
    if (got == 0) break;
    out.append(buffer, got);
  }
  return out;
}

void CheckNoFilesLeft() {
  AbortIfLeftBehind(ScratchDirectory(), "the scratch directory", false);
  std::string system;
  if (platform::SystemTempDirectory(system) == platform::kOk) {
    AbortIfLeftBehind(system, "the system temporary directory", true);
  }
}

uint32_t ChunkSizeFromByte(uint8_t byte) { return byte >= 0xF0 ? 3584u : 7u + byte % 41u; }

}  // namespace wfmime_fuzz
