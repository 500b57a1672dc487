// structure: selects the mailbox, downloads the body structure of message
// --message and prints its tree of parts, one indented line per part:
// part number, type/subtype, size, lines, disposition, content id and
// description (what the server gives of each).
#include <string.h>  // _stricmp
#include <string>

#include "com_values.h"
#include "commands.h"
#include "console_output.h"
#include "options.h"
#include "session.h"

namespace wfmail {
namespace {

// The tree comes from the server; deeper nesting than this is not shown
// rather than followed down the stack.
constexpr int kMaxDepth = 32;

wfcom::com_ptr<IBodyStructurePart> PartOf(VARIANT& value) {
  return TakeObject<IBodyStructurePart>(value, IID_IBodyStructurePart);
}

void PrintPart(Console& console, IBodyStructurePart* part, int depth) {
  std::string number = TextOf(part, &IBodyStructurePart::get_IMAPPartID);
  if (number.empty()) number = depth == 0 ? "(root)" : "-";
  long size = 0, lines = 0;
  part->get_Size(&size);
  part->get_Lines(&lines);
  const std::string type = TextOf(part, &IBodyStructurePart::get_ContentType);
  const bool multipart = _stricmp(type.c_str(), "multipart") == 0;
  std::string line = std::string(2 * depth + 2, ' ') + number + "  " + type + "/" +
                     TextOf(part, &IBodyStructurePart::get_ContentSubType);
  // A multipart node has no size or line count of its own.
  if (!multipart) line += ", " + std::to_string(size) + " bytes";
  if (lines > 0) line += ", " + std::to_string(lines) + (lines == 1 ? " line" : " lines");
  const std::string disposition = TextOf(part, &IBodyStructurePart::get_Disposition);
  if (!disposition.empty()) line += ", " + disposition;
  const std::string id = TextOf(part, &IBodyStructurePart::get_ContentID);
  if (!id.empty()) line += ", id " + id;
  const std::string description = TextOf(part, &IBodyStructurePart::get_Description);
  if (!description.empty()) line += ", \"" + description + "\"";
  console.Print("%s", line.c_str());
}

// Prints `part` and its siblings after it, each followed by its children.
void PrintParts(Console& console, wfcom::com_ptr<IBodyStructurePart> part, int depth) {
  if (depth > kMaxDepth) {
    console.Print("%s...", std::string(2 * depth + 2, ' ').c_str());
    return;
  }
  while (part) {
    PrintPart(console, part.get(), depth);
    VARIANT value;
    VariantInit(&value);
    part->get_SubPart(&value);
    PrintParts(console, PartOf(value), depth + 1);
    part->get_NextPart(&value);
    part = PartOf(value);
  }
}

}  // namespace

int RunStructure(CommandContext& context) {
  IWFIMAP4* object = context.session.object();
  if (!SelectForCommand(context)) return kExitCommandFailed;
  Outcome downloaded;
  downloaded.hr = object->DownloadBodyStructure(context.options.message, 0, &downloaded.code);
  if (!Report(context.console, context.session,
              "DownloadBodyStructure " + std::to_string(context.options.message), downloaded)) {
    return kExitCommandFailed;
  }
  VARIANT value;
  VariantInit(&value);
  object->get_RootBodyStructurePart(&value);
  wfcom::com_ptr<IBodyStructurePart> root = PartOf(value);
  if (!root) return kExitCommandFailed;
  context.console.Print("Body structure of message %ld:", context.options.message);
  PrintParts(context.console, std::move(root), 0);
  return kExitDone;
}

}  // namespace wfmail
