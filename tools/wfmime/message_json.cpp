/*
 * Turns an extracted message and the reports about its parts into one JSON object, and computes
 * the digests those reports carry. MessageJson walks the part, recipient and HTML file lists from
 * first() along next, closes each inner object or array, and adds the finished text to the one
 * around it. Members appear in the order of the Add calls. ContentSha256 stands apart: the caller
 * runs it beforehand and stores its result in the PartReport.
 */
#include "message_json.h"

#include "json_writer.h"
#include "platform/file.h"
#include "sha256.h"

namespace wfmime_tool {

namespace {

// Goes through the const char* overload, so a null pointer from get() becomes a bare null, while
// an empty string becomes "".
std::string Text(const wfbase::ByteText& s) { return JsonString(s.get()); }

std::string PartJson(const wfmime::ExtractedPart& part, const PartReport& report) {
  JsonObject o;
  o.AddNumber("size", part.size);
  o.AddNumber("kind", part.kind);
  o.Add("content_id", Text(part.content_id));
  o.Add("media_type", Text(part.media_type));
  o.Add("subtype", Text(part.subtype));
  o.Add("transfer_encoding", Text(part.transfer_encoding));
  o.Add("description", Text(part.description));
  o.Add("disposition", Text(part.disposition));
  o.Add("charset", Text(part.charset));
  o.Add("name", Text(part.name));
  o.Add("file_name", Text(part.file_name));
  o.Add("headers", Text(part.headers));
  // Without decoding both members are left out, so a reader can tell "not decoded" from a decode
  // whose digest is null.
  if (report.decoded) {
    o.AddNumber("decode_result", report.decode_result);
    // Null here means that no digest could be made; an empty content file still has one, of 64
    // digits.
    o.Add("sha256", report.sha256.empty() ? "null" : JsonString(report.sha256));
  }
  if (!report.written.empty()) o.Add("written", JsonString(report.written));
  return o.Close();
}

}  // namespace

// hex_out is assigned only on success, so after false it holds what the caller had in it.
bool ContentSha256(const char* path, std::string& hex_out) {
  platform::File file;
  if (path == nullptr || path[0] == '\0' ||
      platform::File::Open(path, platform::FileAccess::Read, platform::FileDisposition::OpenExisting,
                           platform::FileShare::All, platform::FileAttribute::Normal,
                           file) != platform::kOk) {
    return false;
  }
  Sha256 hash;
  char buffer[65536];
  // Hashes in pieces of up to 64 KiB, so memory use does not grow with the file. A successful read
  // of 0 bytes marks the end; a read error gives up the digest instead of returning one for part
  // of the file.
  for (;;) {
    uint32_t got = 0;
    if (file.Read(buffer, sizeof buffer, got) != platform::kOk) return false;
    if (got == 0) break;
    hash.Update(buffer, got);
  }
  hex_out = hash.HexDigest();
  return true;
}

std::string MessageJson(const wfmime::ExtractedMessage& message, const std::string& file,
                        const std::vector<PartReport>& reports, const HtmlReport& html) {
  JsonObject o;
  o.Add("file", JsonString(file));
  o.AddNumber("size", message.size);
  o.Add("subject", Text(message.subject));
  o.Add("date", Text(message.date));
  o.Add("priority", Text(message.priority));
  o.Add("reply_to_name", Text(message.reply_to_name));
  o.Add("reply_to_address", Text(message.reply_to_address));
  o.Add("content_type", Text(message.content_type));
  o.Add("content_subtype", Text(message.content_subtype));
  o.Add("transfer_encoding", Text(message.transfer_encoding));
  o.Add("message_id", Text(message.message_id));
  o.Add("from_name", Text(message.from_name));
  o.Add("from_address", Text(message.from_address));
  o.Add("headers", Text(message.headers));
  o.Add("body_text", Text(message.body_text));

  JsonArray parts;
  size_t index = 0;
  for (const wfmime::ExtractedPart* p = message.parts.first(); p != nullptr; p = p->next, ++index) {
    // Reports pair with parts by position. If there are fewer reports than parts, the rest get a
    // default one, which adds no decode or written members.
    parts.Add(PartJson(*p, index < reports.size() ? reports[index] : PartReport()));
  }
  o.Add("parts", parts.Close());

  JsonArray recipients;
  for (const wfmime::ExtractedRecipient* r = message.recipients.first(); r != nullptr;
       r = r->next) {
    JsonObject ro;
    ro.Add("name", Text(r->name));
    ro.Add("address", Text(r->address));
    ro.AddNumber("type", static_cast<uint64_t>(r->type));
    recipients.Add(ro.Close());
  }
  o.Add("recipients", recipients.Close());

  // The member is absent when no directory was requested. When one was, "files" is always there,
  // as [] if the list is null or empty, and "result" tells how the build went.
  if (html.built) {
    JsonObject ho;
    ho.AddNumber("result", html.result);
    JsonArray files;
    for (const wfmime::HtmlPartFile* e = html.files ? html.files->first() : nullptr; e != nullptr;
         e = e->next) {
      JsonObject fo;
      fo.Add("path", JsonString(e->path));
      fo.Add("content_id", Text(e->content_id));
      files.Add(fo.Close());
    }
    ho.Add("files", files.Close());
    o.Add("html", ho.Close());
  }
  return o.Close();
}

}  // namespace wfmime_tool
