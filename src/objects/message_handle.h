// MessageHandle: the record a message builds of itself for the dialog
// library and for other programs, which read it by its address. Its
// layout is fixed (32-bit fields at the byte offsets checked below); its
// texts and file entries are NUL-terminated ANSI texts allocated from the
// record's own private heap, a null pointer for an absent one.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace wfobjects {

static_assert(sizeof(void*) == 4, "the record's layout is that of a 32-bit process");

// One attachment copy of the record (544 bytes, zeroed, from the heap).
struct MessageHandleFile {
  uint32_t zero0;
  uint32_t position;  // kFirstEntry | kLastEntry
  MessageHandleFile* previous;
  MessageHandleFile* next;
  char path[260];  // the copy
  char name[260];  // the attachment's name
  uint32_t zero536;
  uint32_t zero540;
};
static_assert(sizeof(MessageHandleFile) == 544 && offsetof(MessageHandleFile, path) == 16 &&
                  offsetof(MessageHandleFile, name) == 276 && offsetof(MessageHandleFile, zero540) == 540,
              "the entry's published layout");

struct MessageHandle {
  int32_t references;  // 1 at creation; destroyed when it drops to 0
  uint32_t record_size;  // 92
  HANDLE heap;
  char* subject;
  char* from;
  char* from_address;
  char* body;
  char* date;
  uint32_t priority;  // 1, 2 or 3
  uint32_t reserved;
  char* to;
  char* further_text1;  // freed with the record if a reader sets them
  char* further_text2;
  MessageHandleFile* first_file;
  MessageHandleFile* last_file;
  uint32_t file_count;
  char* caption;          // display only
  uint32_t dialog_flags;  // display only
  uint32_t handling_flags;
  HWND window;            // display only
  uint32_t value80;       // 1
  uint32_t reader_words[2];  // not set by this component
};
static_assert(sizeof(MessageHandle) == 92 && offsetof(MessageHandle, heap) == 8 &&
                  offsetof(MessageHandle, priority) == 32 && offsetof(MessageHandle, to) == 40 &&
                  offsetof(MessageHandle, first_file) == 52 && offsetof(MessageHandle, file_count) == 60 &&
                  offsetof(MessageHandle, caption) == 64 && offsetof(MessageHandle, handling_flags) == 72 &&
                  offsetof(MessageHandle, window) == 76 && offsetof(MessageHandle, value80) == 80,
              "the record's published layout");

constexpr uint32_t kFirstEntry = 1;
constexpr uint32_t kLastEntry = 2;
// Handling flags: the copies are deleted with the record; the record is
// for display.
constexpr uint32_t kDeleteCopies = 16;
constexpr uint32_t kForDisplay = 2;

// What a record is built from: the message's texts in ANSI, its To
// recipients and its attachments.
struct MessageHandleSource {
  struct Recipient {
    std::string name;
    std::string address;
  };
  struct Attachment {
    std::string name;
    std::string content_path;
  };
  const char* subject = nullptr;  // null: absent
  const char* from = nullptr;
  const char* from_address = nullptr;
  const char* body = nullptr;
  const char* date = nullptr;
  const char* priority = nullptr;
  std::vector<Recipient> to;
  std::vector<Attachment> attachments;
  std::string copy_directory;  // "" for the system's temporary directory
};

// 1 when the priority text holds a '1', else 3 when it holds a '4', else
// 2 (also when it is absent or empty).
uint32_t MessageHandlePriority(const char* priority);
// The To text: ";" between recipients; with client_form a name as
// "\"name\" " and an address as "<address>", else the name or, when it is
// empty, the address.
std::string MessageHandleTo(const std::vector<MessageHandleSource::Recipient>& to, bool client_form);

// A new record (references 1, handling flags kDeleteCopies), with a copy
// of every attachment under its cleaned name; null when the record or its
// heap cannot be made.
MessageHandle* BuildMessageHandle(const MessageHandleSource& source, bool client_form);
// Copies a text onto the record's heap; null for null or when the heap is full.
char* HeapText(MessageHandle* record, const char* text);
// Drops one reference; the last destroys the record (with the copies when
// its handling flags have kDeleteCopies).
void ReleaseMessageHandle(MessageHandle* record);
// Deletes every copy listed.
void DeleteMessageHandleCopies(MessageHandle* record);

}  // namespace wfobjects
