// DownloadMessage and LoadMessage through COM under Wine, for
// bench/download.sh: a C++ client of the registered DLL that reads what a
// client reads afterwards (the body text, the MIME parts' count, every
// attachment's name, file name and size), so the message object's work is
// all done before the clock stops.
//
//   download_com_bench HOST PORT USER PASSWORD MAILBOX N TEMP_DIR
//     connects, logs in, examines MAILBOX, then DownloadMessage N with
//     TempDirectory = TEMP_DIR (the source file and the part files)
//   download_com_bench load TEMP_DIR FILE...
//     LoadMessage of each FILE in turn
//
// Prints "com download|load <bytes> <seconds> <peak-rise> <peak> <parts>
// <decoded-bytes> <creation>": the messages' Size, the seconds from the
// call to the last attachment read, the peak private memory of the process
// over what it held once the object was created, and that peak
// (download_memory.h); decoded bytes are the attachments' sizes; creation
// is what creating the object (loading the DLL) added before that. The
// rise is counted from the created object because Wine copies a DLL's
// image, debug sections included, into private memory as it loads it
// (Windows maps it from the file): a fixed cost of the build, not of the
// download.
#include <windows.h>
#include <objbase.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "automation/wfimap4.h"
#include "com/ansi_text.h"
#include "com/com_ptr.h"
#include "com/unique_handles.h"
#include "com_values.h"
#include "download_memory.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Tally {
  double bytes = 0;
  double parts = 0;
  double decoded = 0;
};

wfcom::unique_bstr Text(const char* text) { return wfcom::unique_bstr(wfcom::AnsiToNewBstr(text)); }

// What a client reads of the message it got; false when it is not there.
bool ReadMessage(IWFIMAP4* object, Tally& tally) {
  VARIANT value;
  VariantInit(&value);
  object->get_Message(&value);
  wfcom::com_ptr<IWFIMAP4Message> message = wfmail::TakeObject<IWFIMAP4Message>(value, IID_IWFIMAP4Message);
  if (!message) return false;
  long size = 0;
  message->get_Size(&size);
  tally.bytes += size;
  wfcom::unique_bstr body;
  message->get_BodyText(body.put());
  message->get_MIMEParts(&value);
  wfcom::com_ptr<IWFIMAP4MimeParts> parts = wfmail::TakeObject<IWFIMAP4MimeParts>(value, IID_IWFIMAP4MimeParts);
  long count = 0;
  if (parts) parts->get_Count(&count);
  tally.parts += count;
  message->get_Attachments(&value);
  wfcom::com_ptr<IWFIMAP4Attachments> attachments =
      wfmail::TakeObject<IWFIMAP4Attachments>(value, IID_IWFIMAP4Attachments);
  if (!attachments) return false;
  attachments->get_Count(&count);
  for (long i = 1; i <= count; ++i) {
    VARIANT item;
    VariantInit(&item);
    attachments->get_Item(i, &item);
    wfcom::com_ptr<IWFIMAP4Attachment> attachment = wfmail::TakeObject<IWFIMAP4Attachment>(item, IID_IWFIMAP4Attachment);
    if (!attachment) return false;
    wfcom::unique_bstr name, file_name;
    attachment->get_Name(name.put());
    attachment->get_FileName(file_name.put());
    long bytes = 0;
    attachment->get_Size(&bytes);
    tally.decoded += bytes;
  }
  return true;
}

wfcom::com_ptr<IWFIMAP4> CreateObject(const char* temp_dir) {
  CLSID clsid;
  wfcom::com_ptr<IWFIMAP4> object;
  if (FAILED(CLSIDFromProgID(L"Wrenfold.IMAP4", &clsid)) ||
      FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IWFIMAP4, object.put_void()))) {
    std::fprintf(stderr, "com: the component cannot be created (is it registered?)\n");
    object.reset();
    return object;
  }
  object->put_TimeOut(120);
  const wfcom::unique_bstr directory = Text(temp_dir);
  object->put_TempDirectory(directory.get());
  return object;
}

void Print(const char* what, const Tally& tally, double seconds, const wfbench::ProcessMemory& before,
           const wfbench::ProcessMemory& created) {
  const wfbench::ProcessMemory end = wfbench::ProcessMemoryNow();
  std::printf("com %s %.0f %.6f %.0f %.0f %.0f %.0f %.0f\n", what, tally.bytes, seconds, end.peak - created.now,
              end.peak, tally.parts, tally.decoded, created.now - before.now);
}

bool Download(char** argv) {
  const wfbench::ProcessMemory before = wfbench::ProcessMemoryNow();
  wfcom::com_ptr<IWFIMAP4> object = CreateObject(argv[7]);
  if (!object) return false;
  const wfbench::ProcessMemory created = wfbench::ProcessMemoryNow();
  long result = -1;
  object->put_MailPort(std::atoi(argv[2]));
  const wfcom::unique_bstr host = Text(argv[1]), user = Text(argv[3]), password = Text(argv[4]), box = Text(argv[5]);
  if (FAILED(object->Connect(host.get(), &result)) || result != 0 ||
      FAILED(object->Login(user.get(), password.get(), &result)) || result != 0 ||
      FAILED(object->ExamineMailbox(box.get(), &result)) || result != 0) {
    std::fprintf(stderr, "com: cannot log in and examine %s (%ld)\n", argv[5], result);
    return false;
  }
  Tally tally;
  const Clock::time_point begun = Clock::now();
  if (FAILED(object->DownloadMessage(std::atol(argv[6]), 0, &result)) || result != 0) {
    std::fprintf(stderr, "com: DownloadMessage gave %ld\n", result);
    return false;
  }
  if (!ReadMessage(object.get(), tally)) return false;
  const double seconds = std::chrono::duration<double>(Clock::now() - begun).count();
  Print("download", tally, seconds, before, created);
  object->Logout(&result);
  return true;
}

bool Load(int argc, char** argv) {
  const wfbench::ProcessMemory before = wfbench::ProcessMemoryNow();
  wfcom::com_ptr<IWFIMAP4> object = CreateObject(argv[2]);
  if (!object) return false;
  const wfbench::ProcessMemory created = wfbench::ProcessMemoryNow();
  Tally tally;
  const Clock::time_point begun = Clock::now();
  for (int i = 3; i < argc; ++i) {
    const wfcom::unique_bstr path = Text(argv[i]);
    long result = -1;
    if (FAILED(object->LoadMessage(path.get(), 0, &result)) || result != 0) {
      std::fprintf(stderr, "com: LoadMessage %s gave %ld\n", argv[i], result);
      return false;
    }
    if (!ReadMessage(object.get(), tally)) return false;
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - begun).count();
  Print("load", tally, seconds, before, created);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const bool load = argc >= 4 && std::string(argv[1]) == "load";
  if (!load && argc < 8) {
    std::fprintf(stderr, "usage: %s HOST PORT USER PASSWORD MAILBOX N TEMP_DIR | load TEMP_DIR FILE...\n", argv[0]);
    return 2;
  }
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  const bool ok = load ? Load(argc, argv) : Download(argv);
  CoUninitialize();
  return ok ? 0 : 1;
}
