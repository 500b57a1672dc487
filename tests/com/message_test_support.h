// Helpers of the message tests: a private TempDirectory whose listing
// shows what the component keeps, the message object's values read
// through IDispatch, file contents, and the stand-in dialog library's
// record of what DoViewDlg handed it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

#include "com_test_support.h"

namespace comtest {

// The names of the files and directories in dir (ending in "\").
std::set<std::string> DirectoryNames(const std::string& dir);

// A private directory for TempDirectory, emptied and removed at the end.
class TempDirectory {
 public:
  TempDirectory();
  ~TempDirectory();
  TempDirectory(const TempDirectory&) = delete;
  TempDirectory& operator=(const TempDirectory&) = delete;
  // Ends in "\".
  const std::string& path() const { return path_; }
  std::set<std::string> Names() const { return DirectoryNames(path_); }

 private:
  std::string path_;
};

// A property read through IDispatch: "<not text>", -12345 or null when it
// is not of the type asked for.
std::wstring TextOf(IDispatch* object, const wchar_t* name);
long NumberOf(IDispatch* object, const wchar_t* name);
Ptr<IDispatch> ObjectOf(IDispatch* object, const wchar_t* name);
// Element index (from 1) of a collection.
Ptr<IDispatch> ItemOf(IDispatch* collection, long index);
Ptr<IWFIMAP4Message> MessageOf(IWFIMAP4* object);

// "<missing>" when the file cannot be opened.
std::string FileContent(const std::string& path);
bool WriteFileContent(const std::string& path, const std::string& bytes);

// What the stand-in dialog library wrote of the record it was handed.
class DialogRecord {
 public:
  explicit DialogRecord(const std::string& bytes) : bytes_(bytes) {}
  bool complete() const { return !failed_ && at_ == bytes_.size(); }
  uint32_t Word();
  std::string Bytes(size_t size);
  // A text field: "<null>" when absent; the heap flag tells whether it
  // was a block of the record's own heap.
  std::string Text(bool* on_heap);

 private:
  bool Take(size_t size);
  std::string bytes_;
  size_t at_ = 0;
  bool failed_ = false;
};

uint32_t WordOf(const std::string& block, size_t offset);
// A NUL-terminated text in a field of size bytes at offset.
std::string CString(const std::string& block, size_t offset, size_t size);

// A main object of the component's private copy, whose folder holds the
// stand-in dialog library.
Ptr<IWFIMAP4> CreatePrivateMain();

}  // namespace comtest
