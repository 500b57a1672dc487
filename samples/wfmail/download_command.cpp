// download: selects the mailbox, downloads message --message with a
// progress bar drawn from the Status events (100: the literal's size and
// the bytes so far, (100, 0, 0) at its end; 102: fetched, then done),
// prints the message's subject, sender, body text and attachments, and
// saves the attachments into --save DIR.
#include <cstdio>
#include <string>

#include "com/unique_handles.h"
#include "com_values.h"
#include "commands.h"
#include "console_output.h"
#include "options.h"
#include "session.h"

namespace wfmail {
namespace {

// RunDownload hands the printer's status events to a ProgressBar for the length of one
// DownloadMessage call, so the bar is drawn from inside that call. Once the call has reported
// success, the message is read back from the main object: its header fields first, then the
// opening lines of the body, then the attachments. A failure up to that point ends the command,
// while a failed save only changes the exit code.
constexpr int kBarWidth = 40;

// Draws the bar line from the progress events, rewritten in place. A
// large literal brings an event for every read (a thousand for a few
// megabytes), so the line is redrawn only when its percentage changes.
class ProgressBar final : public EventHandler {
 public:
  explicit ProgressBar(Console& console) : console_(console) {}
  // A download that fails in the middle of a literal leaves the bar line open; closing it here
  // lets the result print on a line of its own.
  ~ProgressBar() { EndLine(); }
  void OnStatus(long event, long value1, long value2) override {
    if (event == 100 && value1 > 0) {
      // The 100.0 makes this floating-point arithmetic: with a 32-bit long, 100 * value2 would
      // overflow from about 21 MB. 512 of 2048 bytes gives 25.
      const int percent = static_cast<int>(100.0 * value2 / value1);
      // The percentage counts as shown only while a line is open, so a second literal that starts
      // at the percentage the last one ended on is still drawn.
      if (open_line_ && percent == shown_percent_) return;
      shown_percent_ = percent;
      const int filled = static_cast<int>(static_cast<double>(value2) / value1 * kBarWidth);
      // The precision cuts the string of 40 marks to `filled` and the width pads it back to 40:
      // 25% prints 10 marks and 30 spaces.
      std::printf("\r  [%-*.*s] %3d%% %ld of %ld bytes", kBarWidth, filled,
                  "########################################", percent, value2, value1);
      // The line has no newline yet, so buffered output could hold it back.
      std::fflush(stdout);
      open_line_ = true;
    } else if (event == 100) {
      EndLine();
    } else if (event == 102) {
      EndLine();
      console_.Print(value1 ? "DOWNLOAD fetched, processing" : "DOWNLOAD done");
    }
  }
  void OnAlert(const std::wstring& text) override { console_.Print("ALERT    %s", ToConsole(text).c_str()); }

 private:
  void EndLine() {
    if (open_line_) std::printf("\n");
    open_line_ = false;
  }
  Console& console_;
  bool open_line_ = false;
  int shown_percent_ = -1;
};

}  // namespace

int RunDownload(CommandContext& context) {
  Session& session = context.session;
  IWFIMAP4* object = session.object();
  if (!SelectForCommand(context)) return kExitCommandFailed;
  Outcome downloaded;
  {
    ProgressBar bar(context.console);
    // The printer keeps a bare pointer to the bar, so it must be reset before the bar's scope
    // ends.
    context.printer.Divert(&bar);
    downloaded.hr = object->DownloadMessage(context.options.message, 0, &downloaded.code);
    context.printer.Divert(nullptr);
  }
  if (!Report(context.console, session, "DownloadMessage " + std::to_string(context.options.message), downloaded)) {
    return kExitCommandFailed;
  }
  VARIANT value;
  VariantInit(&value);
  object->get_Message(&value);
  wfcom::com_ptr<IWFIMAP4Message> message = TakeObject<IWFIMAP4Message>(value, IID_IWFIMAP4Message);
  if (!message) return kExitCommandFailed;
  long size = 0;
  message->get_Size(&size);
  context.console.Print("Subject: %s", TextOf(message.get(), &IWFIMAP4Message::get_Subject).c_str());
  context.console.Print("From:    %s <%s>", TextOf(message.get(), &IWFIMAP4Message::get_From).c_str(),
                        TextOf(message.get(), &IWFIMAP4Message::get_FromAddr).c_str());
  context.console.Print("Date:    %s (%ld bytes)", TextOf(message.get(), &IWFIMAP4Message::get_Date).c_str(), size);
  const std::string body = TextOf(message.get(), &IWFIMAP4Message::get_BodyText);
  size_t start = 0;
  // Shows at most eight lines. For "a\r\nb" the first pass ends at 2 and prints "a", the second
  // finds no newline, takes the size 4 as its end and prints "b"; start is then 5, which stops the
  // loop.
  for (int line = 0; line < 8 && start < body.size(); ++line) {
    size_t end = body.find('\n', start);
    if (end == std::string::npos) end = body.size();
    std::string text = body.substr(start, end - start);
    if (!text.empty() && text.back() == '\r') text.pop_back();
    context.console.Print("  | %s", text.c_str());
    start = end + 1;
  }

  message->get_Attachments(&value);
  wfcom::com_ptr<IWFIMAP4Attachments> attachments = TakeObject<IWFIMAP4Attachments>(value, IID_IWFIMAP4Attachments);
  long count = 0;
  // Without a collection count stays 0, so the loop below never touches the null pointer.
  if (attachments) attachments->get_Count(&count);
  context.console.Print("%ld attachment(s)", count);
  int exit_code = kExitDone;
  for (long i = 1; i <= count; ++i) {
    VARIANT item;
    VariantInit(&item);
    attachments->get_Item(i, &item);
    wfcom::com_ptr<IWFIMAP4Attachment> attachment = TakeObject<IWFIMAP4Attachment>(item, IID_IWFIMAP4Attachment);
    if (!attachment) continue;
    long bytes = 0;
    attachment->get_Size(&bytes);
    wfcom::unique_bstr file_name;
    attachment->get_FileName(file_name.put());
    context.console.Print("  %s (%s/%s, %ld bytes)", TextOf(attachment.get(), &IWFIMAP4Attachment::get_FileName).c_str(),
                          TextOf(attachment.get(), &IWFIMAP4Attachment::get_ContentType).c_str(),
                          TextOf(attachment.get(), &IWFIMAP4Attachment::get_ContentSubType).c_str(), bytes);
    // Past this check the directory is not empty, which target.back() below relies on.
    if (context.options.save_directory.empty() || !file_name) continue;
    std::wstring target = context.options.save_directory;
    if (target.back() != L'\\') target += L'\\';
    target.append(file_name.get(), SysStringLen(file_name.get()));
    const wfcom::unique_bstr path(SysAllocString(target.c_str()));
    // Starts as a failure, so a Save that returns without writing a result is not taken for
    // success.
    long saved = -1;
    attachment->Save(path.get(), 1, &saved);
    context.console.Print("    saved to %s: %s", ToConsole(target).c_str(), saved == 0 ? "ok" : std::to_string(saved).c_str());
    // One failed save does not stop the others; the exit code remembers it.
    if (saved != 0) exit_code = kExitCommandFailed;
  }
  return exit_code;
}

}  // namespace wfmail
