/*
 * Builds and destroys the flat record of a message. BuildMessageHandle takes the record from the
 * process heap and gives it a private heap, which supplies its texts and file entries; the
 * attachment copies are files on disk. ReleaseMessageHandle undoes this with the last reference:
 * files first if flagged, while the list can still be walked, then the private heap, then the
 * record.
 */
#include "objects/message_handle.h"

#include <cstring>

#include "mime/file_naming.h"
#include "mime/temp_file.h"
#include "platform/file.h"

namespace wfobjects {
namespace {

constexpr SIZE_T kInitialHeapSize = 500;

void CopyField(char* field, size_t size, const std::string& text) {
  // Cuts a long text to leave room for the NUL: a 260-byte field keeps at most 259 bytes. size
  // must not be 0, or size - 1 wraps around.
  const size_t n = text.size() < size - 1 ? text.size() : size - 1;
  std::memcpy(field, text.data(), n);
  field[n] = '\0';
}

}  // namespace

uint32_t MessageHandlePriority(const char* priority) {
  if (priority == nullptr || *priority == '\0') return 2;
  // '1' is looked for first, so "14" gives 1; "3" holds neither digit and gives 2.
  if (std::strchr(priority, '1') != nullptr) return 1;
  if (std::strchr(priority, '4') != nullptr) return 3;
  return 2;
}

std::string MessageHandleTo(const std::vector<MessageHandleSource::Recipient>& to, bool client_form) {
  std::string text;
  for (size_t i = 0; i < to.size(); ++i) {
    // The separator depends on position alone, so a recipient with neither name nor address still
    // leaves its semicolon.
    if (i > 0) text += ';';
    const MessageHandleSource::Recipient& r = to[i];
    if (client_form) {
      if (!r.name.empty()) text += "\"" + r.name + "\" ";
      if (!r.address.empty()) text += "<" + r.address + ">";
    } else {
      text += r.name.empty() ? r.address : r.name;
    }
  }
  return text;
}

char* HeapText(MessageHandle* record, const char* text) {
  if (text == nullptr) return nullptr;
  const size_t length = std::strlen(text);
  char* copy = static_cast<char*>(HeapAlloc(record->heap, 0, length + 1));
  if (copy != nullptr) std::memcpy(copy, text, length + 1);
  return copy;
}

MessageHandle* BuildMessageHandle(const MessageHandleSource& source, bool client_form) {
  auto* record = static_cast<MessageHandle*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(MessageHandle)));
  if (record == nullptr) return nullptr;
  // A maximum size of 0 makes the heap growable, so long bodies fit.
  record->heap = HeapCreate(0, kInitialHeapSize, 0);
  if (record->heap == nullptr) {
    HeapFree(GetProcessHeap(), 0, record);
    return nullptr;
  }
  record->references = 1;
  record->record_size = sizeof(MessageHandle);
  record->handling_flags = kDeleteCopies;
  record->value80 = 1;
  record->priority = MessageHandlePriority(source.priority);
  record->subject = HeapText(record, source.subject);
  record->from = HeapText(record, source.from);
  record->from_address = HeapText(record, source.from_address);
  record->body = HeapText(record, source.body);
  record->date = HeapText(record, source.date);
  record->to = HeapText(record, MessageHandleTo(source.to, client_form).c_str());
  for (const MessageHandleSource::Attachment& attachment : source.attachments) {
    auto* entry =
        static_cast<MessageHandleFile*>(HeapAlloc(record->heap, HEAP_ZERO_MEMORY, sizeof(MessageHandleFile)));
    // Ends the list early but still returns the record, with the entries linked so far.
    if (entry == nullptr) break;
    CopyField(entry->name, sizeof entry->name, attachment.name);
    // The copy's name goes through the cleaner: a name from the message
    // never chooses the directory.
    wfmime::CopyToUniqueName(entry->path, attachment.name.c_str(), attachment.content_path.c_str(),
                             source.copy_directory.c_str());
    // Each new entry takes over the last mark: one entry has position 3, two have 1 and 2, three
    // have 1, 0 and 2.
    entry->position = kLastEntry;
    if (record->last_file == nullptr) {
      entry->position |= kFirstEntry;
      record->first_file = entry;
    } else {
      record->last_file->position &= ~kLastEntry;
      record->last_file->next = entry;
      entry->previous = record->last_file;
    }
    record->last_file = entry;
    ++record->file_count;
  }
  return record;
}

void DeleteMessageHandleCopies(MessageHandle* record) {
  for (MessageHandleFile* entry = record->first_file; entry != nullptr; entry = entry->next) {
    // Entries start zeroed, so an empty path means there is no copy to delete.
    if (entry->path[0] != '\0') platform::FileDelete(entry->path);
  }
}

void ReleaseMessageHandle(MessageHandle* record) {
  if (record == nullptr) return;
  if (InterlockedDecrement(reinterpret_cast<volatile LONG*>(&record->references)) > 0) return;
  if (record->handling_flags & kDeleteCopies) DeleteMessageHandleCopies(record);
  // Every text and entry, a reader's too when it took them from this
  // heap, goes with it.
  HeapDestroy(record->heap);
  HeapFree(GetProcessHeap(), 0, record);
}

}  // namespace wfobjects
