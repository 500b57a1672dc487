/*
 * Gives tests a log file path of their own and a recorder for event-log calls. EventLogRecorder
 * patches the component's import of ReportEventA to RecordReport, which reaches the current
 * recorder's entries through g_entries.
 */
#include "log_file.h"

#include <fstream>
#include <sstream>

namespace comtest {
namespace {

// ReportEventA has no parameter for a context, so the replacement finds its target here; it is
// null when no recorder lives.
std::vector<EventLogEntry>* g_entries = nullptr;

BOOL WINAPI RecordReport(HANDLE, WORD type, WORD, DWORD id, PSID, WORD count, DWORD data_size,
                         LPCSTR* strings, LPVOID data) {
  if (g_entries == nullptr) return FALSE;
  // The data is taken by its size, since raw data need not end in a nul.
  EventLogEntry entry{type, id, count > 0 && strings[0] ? strings[0] : "",
                      data ? std::string(static_cast<const char*>(data), data_size) : ""};
  g_entries->push_back(entry);
  return TRUE;
}

}  // namespace

TempLogFile::TempLogFile() {
  char directory[MAX_PATH];
  char name[MAX_PATH];
  GetTempPathA(MAX_PATH, directory);
  if (GetTempFileNameA(directory, "WLC", 0, name) != 0) {
    reserved_ = name;
    // GetTempFileNameA has created the reserved file; the log's path adds a suffix to that name,
    // so the log itself does not exist yet.
    path_ = reserved_ + ".log";
  }
}

TempLogFile::~TempLogFile() {
  DeleteFileA(path_.c_str());
  DeleteFileA(reserved_.c_str());
}

std::string TempLogFile::Content() const {
  // Binary mode keeps each CR LF, which tests compare byte for byte.
  std::ifstream in(path_, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

void TempLogFile::Write(const std::string& content) const {
  std::ofstream out(path_, std::ios::binary | std::ios::trunc);
  out << content;
}

bool TempLogFile::Exists() const { return GetFileAttributesA(path_.c_str()) != INVALID_FILE_ATTRIBUTES; }

int CountOf(const std::string& text, const std::string& piece) {
  int count = 0;
  // Matches do not overlap: "aa" is counted twice in "aaaa". The piece must not be empty, as the
  // search advances by its length.
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + piece.size())) {
    ++count;
  }
  return count;
}

EventLogRecorder::EventLogRecorder(IUnknown*) {
  static std::vector<EventLogEntry> entries;
  entries.clear();
  // Set before the patch goes in, and cleared after it comes out, so that a patched call finds a
  // place to record.
  g_entries = &entries;
  patch_ = std::make_unique<ImportPatch>(GetModuleHandleW(L"wfimap4.dll"), "advapi32.dll", "ReportEventA",
                                         reinterpret_cast<void*>(&RecordReport));
}

EventLogRecorder::~EventLogRecorder() {
  patch_.reset();
  g_entries = nullptr;
}

const std::vector<EventLogEntry>& EventLogRecorder::entries() const { return *g_entries; }

}  // namespace comtest
