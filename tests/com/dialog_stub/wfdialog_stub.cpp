// A stand-in dialog library for the COM tests: DoSendDlg shows nothing; it
// writes what it was handed to the file named by WF_DIALOG_RECORD, for
// the test to read back after the record is gone:
//   the record's 92 bytes;
//   for each text field (offsets 12, 16, 20, 24, 28, 40, 44, 48, 64): its
//     length as a 32-bit word (0xFFFFFFFF when null), its bytes, and one
//     byte that is 1 when the text is a block of the record's own heap;
//   for each file entry, from the first by its next pointers: the entry's
//     544 bytes, then the length and bytes of the copy it names
//     (0xFFFFFFFF when the copy cannot be read).
#include <windows.h>

#include <cstdint>
#include <string>

namespace {

constexpr int kRecordSize = 92;
constexpr int kEntrySize = 544;
constexpr int kTextOffsets[] = {12, 16, 20, 24, 28, 40, 44, 48, 64};
constexpr uint32_t kNone = 0xFFFFFFFFu;
constexpr long kShownResult = 4321;

uint32_t WordAt(const char* base, int offset) {
  uint32_t word;
  CopyMemory(&word, base + offset, sizeof word);
  return word;
}

void PutWord(std::string& out, uint32_t word) { out.append(reinterpret_cast<const char*>(&word), sizeof word); }

void PutBlock(std::string& out, const char* data, uint32_t size) {
  PutWord(out, size);
  out.append(data, size);
}

std::string FileBytes(const char* path) {
  HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::string();
  std::string bytes;
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) bytes.append(buffer, got);
  CloseHandle(file);
  return bytes;
}

bool Readable(const char* path) { return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES; }

}  // namespace

extern "C" long WINAPI DoSendDlg(const char* record) {
  char target[MAX_PATH];
  DWORD length = GetEnvironmentVariableA("WF_DIALOG_RECORD", target, MAX_PATH);
  if (record == nullptr || length == 0 || length >= MAX_PATH) return kShownResult;
  std::string out(record, kRecordSize);
  HANDLE heap = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(WordAt(record, 8)));
  for (int offset : kTextOffsets) {
    const char* text = reinterpret_cast<const char*>(static_cast<uintptr_t>(WordAt(record, offset)));
    if (text == nullptr) {
      PutWord(out, kNone);
      continue;
    }
    PutBlock(out, text, static_cast<uint32_t>(lstrlenA(text)));
    out.push_back(heap != nullptr && HeapValidate(heap, 0, text) ? 1 : 0);
  }
  const char* entry = reinterpret_cast<const char*>(static_cast<uintptr_t>(WordAt(record, 52)));
  for (int guard = 0; entry != nullptr && guard < 64; ++guard) {
    out.append(entry, kEntrySize);
    const char* copy = entry + 16;
    if (Readable(copy)) {
      const std::string bytes = FileBytes(copy);
      PutBlock(out, bytes.data(), static_cast<uint32_t>(bytes.size()));
    } else {
      PutWord(out, kNone);
    }
    entry = reinterpret_cast<const char*>(static_cast<uintptr_t>(WordAt(entry, 12)));
  }
  HANDLE file = CreateFileA(target, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    DWORD written = 0;
    WriteFile(file, out.data(), static_cast<DWORD>(out.size()), &written, nullptr);
    CloseHandle(file);
  }
  return kShownResult;
}
