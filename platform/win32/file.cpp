// Files and directories, Win32 backend (ANSI API).
#include <windows.h>

#include "platform/codepage.h"
#include "platform/file.h"

namespace platform {

namespace {

// Wraps Win32 file handles and path calls behind the File class and a set of free functions that
// return an ErrorCode, or a bool for the existence tests. A File holds one native handle: Open and
// CreateTemporary fill it, the transfer, seek and size methods use it, and Close or DeleteAndClose
// gives it up. Reads, writes, Seek and Truncate share the handle's single file position, so their
// order matters. The path functions keep no state and go through the ANSI API, so names are in the
// system's code page.
HANDLE H(intptr_t native) { return reinterpret_cast<HANDLE>(native); }

// Call this straight after the failed call, since another API call may overwrite the thread's
// error. A zero error becomes kErrorGenFailure, so a failure is not reported with a zero code.
ErrorCode Last() {
  DWORD e = GetLastError();
  return e != 0 ? static_cast<ErrorCode>(e) : kErrorGenFailure;
}

// Only null is refused here; an empty path goes on to Windows, whose own error is returned.
bool Ok(const char* path) { return path != nullptr; }

}  // namespace

ErrorCode File::Open(const char* path, FileAccess access, FileDisposition disposition,
                     FileShare share, FileAttribute attribute, File& out) {
  // Closing first means that every error return below leaves out closed, and that a handle it
  // already held is not leaked.
  out.Close();
  if (!Ok(path)) return kErrorInvalidParameter;
  DWORD desired = 0;
  switch (access) {
    case FileAccess::Read: desired = GENERIC_READ; break;
    case FileAccess::Write: desired = GENERIC_WRITE; break;
    case FileAccess::ReadWrite: desired = GENERIC_READ | GENERIC_WRITE; break;
    case FileAccess::ReadWriteDelete: desired = GENERIC_READ | GENERIC_WRITE | DELETE; break;
  }
  DWORD creation = OPEN_EXISTING;
  switch (disposition) {
    case FileDisposition::OpenExisting: creation = OPEN_EXISTING; break;
    case FileDisposition::CreateNew: creation = CREATE_NEW; break;
    case FileDisposition::CreateAlways: creation = CREATE_ALWAYS; break;
    case FileDisposition::OpenAlways: creation = OPEN_ALWAYS; break;
    case FileDisposition::TruncateExisting:
      // Documented to need GENERIC_WRITE; refuse it the same way everywhere.
      if (access == FileAccess::Read) return kErrorInvalidParameter;
      creation = TRUNCATE_EXISTING;
      break;
  }
  // Zero makes other opens fail while this handle lives. The shared mode also lets others rename
  // or delete the file while it is open.
  DWORD share_mode =
      share == FileShare::None ? 0 : (FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
  DWORD flags =
      attribute == FileAttribute::Temporary ? FILE_ATTRIBUTE_TEMPORARY : FILE_ATTRIBUTE_NORMAL;
  HANDLE h = CreateFileA(path, desired, share_mode, nullptr, creation, flags, nullptr);
  if (h == INVALID_HANDLE_VALUE) return Last();
  out.native_ = reinterpret_cast<intptr_t>(h);
  return kOk;
}

// CREATE_NEW fails when the name is taken, so an existing file is never opened or emptied. The
// DELETE right is what lets DeleteAndClose mark the file through this handle.
ErrorCode File::CreateTemporary(const char* path, File& out) {
  out.Close();
  if (!Ok(path)) return kErrorInvalidParameter;
  // DELETE access costs nothing here: the file is the caller's own and
  // must be deletable anyway, and no other open shares it.
  HANDLE h = CreateFileA(path, GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_TEMPORARY, nullptr);
  if (h == INVALID_HANDLE_VALUE) return Last();
  out.native_ = reinterpret_cast<intptr_t>(h);
  return kOk;
}

// The file is closed on both routes once the handle was open, even if the delete then fails. The
// path matters only to the fallback, where the close has to come first: an unshared handle would
// block the delete by name.
ErrorCode File::DeleteAndClose(const char* path) {
  if (!IsOpen()) return kErrorInvalidHandle;
  // Marked for deletion through the handle, the file goes when it closes;
  // an open without delete access fails here and deletes by name after
  // the close instead.
  FILE_DISPOSITION_INFO disposition = {};
  disposition.DeleteFile = TRUE;
  if (SetFileInformationByHandle(H(native_), FileDispositionInfo, &disposition,
                                 sizeof disposition)) {
    Close();
    return kOk;
  }
  Close();
  return FileDelete(path);
}

void File::Close() {
  if (native_ != kInvalid) {
    CloseHandle(H(native_));
    // Resetting to kInvalid makes a second Close do nothing, rather than close a handle value
    // Windows may have reused.
    native_ = kInvalid;
  }
}

// Does not check IsOpen, so the caller must have. read_out is written only when ReadFile succeeds;
// on the other paths it keeps the value the caller gave it. At the end of a disk file ReadFile
// succeeds with 0 bytes, so kOk with 0 means end of data.
ErrorCode File::ReadOpen(void* buffer, uint32_t len, uint32_t& read_out) {
  DWORD got = 0;
  if (!ReadFile(H(native_), buffer, len, &got, nullptr)) {
    DWORD e = GetLastError();
    if (e == ERROR_HANDLE_EOF || e == ERROR_BROKEN_PIPE) return kOk;  // end of data
    return e != 0 ? e : kErrorGenFailure;
  }
  read_out = got;
  return kOk;
}

// Moves the shared file position: after reading 100 bytes at offset 4096, the next plain read
// starts at 4196.
ErrorCode File::ReadAtOpen(uint64_t offset, void* buffer, uint32_t len, uint32_t& read_out) {
  // A seek and a plain read, not ReadFile with an OVERLAPPED offset: Wine
  // answers both of these in the process, but posts a completion through
  // the wineserver for every read given an OVERLAPPED.
  ErrorCode code = Seek(static_cast<int64_t>(offset), SeekOrigin::Begin);
  if (code != kOk) return code;
  return ReadOpen(buffer, len, read_out);
}

ErrorCode File::WriteOpen(const void* buffer, uint32_t len) {
  const char* p = static_cast<const char*>(buffer);
  // One WriteFile may take only part of the data. With len 10 and 4 bytes written, p advances by 4
  // and the next pass offers the other 6. A failure midway leaves the earlier bytes in the file,
  // and a len of 0 succeeds without a call.
  while (len > 0) {
    DWORD wrote = 0;
    if (!WriteFile(H(native_), p, len, &wrote, nullptr)) return Last();
    // Success with no progress would otherwise repeat this loop forever.
    if (wrote == 0) return kErrorDiskFull;
    p += wrote;
    len -= wrote;
  }
  return kOk;
}

ErrorCode File::Seek(int64_t offset, SeekOrigin origin, uint64_t* new_position) {
  if (!IsOpen()) return kErrorInvalidHandle;
  DWORD method = FILE_BEGIN;
  switch (origin) {
    case SeekOrigin::Begin: method = FILE_BEGIN; break;
    case SeekOrigin::Current: method = FILE_CURRENT; break;
    case SeekOrigin::End: method = FILE_END; break;
  }
  LARGE_INTEGER distance;
  distance.QuadPart = offset;
  LARGE_INTEGER result;
  // Seeking past the end is allowed and does not grow the file by itself; a later write or
  // Truncate does. new_position is left untouched on failure.
  if (!SetFilePointerEx(H(native_), distance, &result, method)) return Last();
  if (new_position) *new_position = static_cast<uint64_t>(result.QuadPart);
  return kOk;
}

ErrorCode File::Size(uint64_t& size_out) {
  size_out = 0;
  if (!IsOpen()) return kErrorInvalidHandle;
  LARGE_INTEGER size;
  if (!GetFileSizeEx(H(native_), &size)) return Last();
  size_out = static_cast<uint64_t>(size.QuadPart);
  return kOk;
}

// Windows copies byte ranges between open files only through the
// caller's reads and writes.
ErrorCode File::CopyRangeTo(File& destination, uint64_t count, uint64_t& copied_out) {
  (void)destination;
  (void)count;
  copied_out = 0;
  return kErrorNotSupported;
}

// Cuts or extends the file at the current position, so Seek to the wanted length first.
ErrorCode File::Truncate() {
  if (!IsOpen()) return kErrorInvalidHandle;
  if (!SetEndOfFile(H(native_))) return Last();
  return kOk;
}

ErrorCode File::Flush() {
  if (!IsOpen()) return kErrorInvalidHandle;
  if (!FlushFileBuffers(H(native_))) {
    // A handle without write access has nothing to flush.
    if (GetLastError() == ERROR_ACCESS_DENIED) return kOk;
    return Last();
  }
  return kOk;
}

ErrorCode FileDelete(const char* path) {
  if (!Ok(path)) return kErrorInvalidParameter;
  if (!DeleteFileA(path)) return Last();
  return kOk;
}

ErrorCode FileCopy(const char* source, const char* destination, bool overwrite) {
  if (!Ok(source) || !Ok(destination)) return kErrorInvalidParameter;
  // The last argument of CopyFileA means "fail if it exists", the inverse of overwrite.
  if (!CopyFileA(source, destination, overwrite ? FALSE : TRUE)) return Last();
  return kOk;
}

ErrorCode FileSetAttribute(const char* path, FileAttribute attribute) {
  if (!Ok(path)) return kErrorInvalidParameter;
  DWORD value =
      attribute == FileAttribute::Temporary ? FILE_ATTRIBUTE_TEMPORARY : FILE_ATTRIBUTE_NORMAL;
  // This replaces the whole attribute set, so flags such as read-only or hidden are cleared as
  // well.
  if (!SetFileAttributesA(path, value)) return Last();
  return kOk;
}

bool FileExists(const char* path) {
  if (path == nullptr || *path == '\0') return false;
  DWORD attributes = GetFileAttributesA(path);
  // A failed query, for whatever reason, counts as not existing.
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

ErrorCode FileSizeOf(const char* path, uint64_t& size_out) {
  size_out = 0;
  if (!Ok(path)) return kErrorInvalidParameter;
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(path, GetFileExInfoStandard, &data)) return Last();
  if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return kErrorAccessDenied;
  // The size comes in two 32-bit halves, and the high one must be widened before the shift. High 1
  // and low 5 give 4294967296 + 5 = 4294967301.
  size_out = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  return kOk;
}

ErrorCode DirectoryCreate(const char* path) {
  if (!Ok(path)) return kErrorInvalidParameter;
  if (!CreateDirectoryA(path, nullptr)) return Last();
  return kOk;
}

ErrorCode DirectoryRemove(const char* path) {
  if (!Ok(path)) return kErrorInvalidParameter;
  // Windows removes only an empty directory; the contents have to be deleted beforehand.
  if (!RemoveDirectoryA(path)) return Last();
  return kOk;
}

bool DirectoryExists(const char* path) {
  if (path == nullptr || *path == '\0') return false;
  DWORD attributes = GetFileAttributesA(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

ErrorCode DirectoryList(const char* path, std::vector<std::string>& names_out) {
  names_out.clear();
  if (!Ok(path)) return kErrorInvalidParameter;
  // JoinPath would turn an empty path into plain "*", which lists the current directory.
  if (*path == '\0') return kErrorPathNotFound;
  std::string pattern;
  try {
    pattern = JoinPath(path, "*");
  } catch (...) {
    return kErrorNotEnoughMemory;
  }
  WIN32_FIND_DATAA data;
  HANDLE find = FindFirstFileA(pattern.c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) {
    DWORD e = GetLastError();
    // A directory without even "." and ".." (a drive's root, when empty).
    if (e == ERROR_FILE_NOT_FOUND || e == ERROR_NO_MORE_FILES) return kOk;
    return e != 0 ? e : kErrorGenFailure;
  }
  ErrorCode code = kOk;
  try {
    do {
      const char* name = data.cFileName;
      // Skips exactly "." and ".."; names such as ".x" or "..." are kept. In a do-while, continue
      // jumps to the condition, so FindNextFileA still advances.
      if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
      names_out.emplace_back(name);
    } while (FindNextFileA(find, &data));
    // Read before FindClose, which could change the error. ERROR_NO_MORE_FILES is the normal end
    // of the listing.
    DWORD e = GetLastError();
    if (e != ERROR_NO_MORE_FILES) code = e != 0 ? e : kErrorGenFailure;
  } catch (...) {
    // Caught here so that control still reaches FindClose and the search handle is not leaked.
    code = kErrorNotEnoughMemory;
  }
  FindClose(find);
  // The list is all or nothing: an error partway drops the names already gathered.
  if (code != kOk) names_out.clear();
  return code;
}

std::string JoinPath(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  // The last character, stepped to in the code page: in a double-byte code
  // page a trail byte can have the value of '\'.
  const char* p = dir.c_str();
  const char* last = p;
  while (*p != '\0') {
    last = p;
    p = NextChar(p);
  }
  // The length test confirms that the walk ended at the string's real end, not at an embedded NUL.
  // "C:\tmp\" is joined as it stands, while "C:\tmp" gets a kPathSeparator first.
  if ((*last == '\\' || *last == '/') && last + 1 == dir.c_str() + dir.size()) return dir + name;
  return dir + kPathSeparator + name;
}

}  // namespace platform
