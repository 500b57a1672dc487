// The BODYSTRUCTURE parser (see body_structure.h).
#include "imap/body_structure.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "imap/client_record.h"
#include "imap/tokenizer.h"

namespace wfimap {

using wfbase::ByteText;

namespace {

// "%s.%u" under a parent's number, "%u" without one.
ByteText PartNumber(const char* parent_number, int counter) {
  char number[24];
  if (parent_number == nullptr) {
    std::snprintf(number, sizeof(number), "%u", static_cast<unsigned>(counter));
    return ByteText::TryCopy(number);
  }
  const size_t parent_length = std::strlen(parent_number);
  std::snprintf(number, sizeof(number), ".%u", static_cast<unsigned>(counter));
  const size_t own_length = std::strlen(number);
  ByteText text = ByteText::TryAllocate(parent_length + own_length);
  if (text) {
    std::memcpy(text.data(), parent_number, parent_length);
    std::memcpy(text.data() + parent_length, number, own_length + 1);
  }
  return text;
}

bool EqualsNoCase(const ByteText& text, const char* word) {
  const size_t length = std::strlen(word);
  return text && text.length() == length && StartsWithNoCase(text.get(), word, length);
}

// One parse of a structure: whether a part lay beyond the nesting bound.
struct StructureParse {
  bool cut = false;
};

std::unique_ptr<BodyStructureNode> ParseNode(const char** cursor, const char* parent_number, int* counter,
                                             int depth, StructureParse& parse);
std::unique_ptr<BodyStructureNode> ParseNumberedNode(const char** cursor, ByteText number, int* counter,
                                                     int depth, StructureParse& parse);

void ParseMultipart(BodyStructureNode& node, const char** cursor, int* counter, int depth, StructureParse& parse) {
  node.multipart = 1;
  ByteText child_text = ReadToken(cursor);

  // The parts are numbered under this node's own number (none for the
  // root), counting from 1.
  const int saved = *counter;
  *counter = 0;
  BodyStructureNode* last = nullptr;
  while (child_text) {
    const char* child_cursor = child_text.get();
    std::unique_ptr<BodyStructureNode> child =
        ParseNode(&child_cursor, node.part_number.get(), counter, depth + 1, parse);
    if (!child) break;
    BodyStructureNode* added = child.get();
    if (last == nullptr) {
      node.first_child = std::move(child);
    } else {
      last->next_sibling = std::move(child);
    }
    last = added;
    child_text.reset();
    if (*cursor == nullptr || **cursor != '(') break;
    child_text = ReadToken(cursor);
  }
  *counter = saved;

  node.type = ByteText::TryCopy("multipart");
  node.subtype = ReadToken(cursor);
  node.multipart_parameters = ReadToken(cursor);
}

// The body of an attached message (the text of its list), as the first
// child of the message/rfc822 part numbered `message_number`. Servers
// number its parts under the message's number: a multipart body's parts
// are N.1, N.2, ... (the multipart node itself carries N, as any
// multipart carries the number its parts are under), a single-part body
// is N.1. An attached message at the root (no number) is part 1.
std::unique_ptr<BodyStructureNode> ParseAttachedBody(const char* body, const char* message_number, int depth,
                                                     StructureParse& parse) {
  if (body == nullptr) return nullptr;
  const char* cursor = body;
  SkipSpaces(&cursor);
  const char* number = message_number != nullptr ? message_number : "1";
  ByteText own_number = *cursor == '(' ? ByteText::TryCopy(number) : PartNumber(number, 1);
  int counter = 0;
  return ParseNumberedNode(&cursor, std::move(own_number), &counter, depth, parse);
}

// After the size: what a part carries before its extension data. A text
// part: its line count. An attached message (message/rfc822): its
// envelope, its body (which becomes the first child) and its line count.
// Any other part has none; the token after its size (its MD5) goes into
// `lines` as it stands.
void ParseTypeFields(BodyStructureNode& node, const char** cursor, int depth, StructureParse& parse) {
  const bool text = EqualsNoCase(node.type, "text");
  const bool attached_message = EqualsNoCase(node.type, "message") && EqualsNoCase(node.subtype, "rfc822") &&
                                *cursor != nullptr && **cursor == '(';
  if (attached_message) {
    ReadToken(cursor);  // the envelope
    ByteText body = ReadToken(cursor);
    node.first_child = ParseAttachedBody(body.get(), node.part_number.get(), depth + 1, parse);
  }
  node.lines = ReadToken(cursor);
  if (!text && !attached_message) return;
  // The MD5. A list here cannot be one (it is a string or NIL): it is the
  // disposition of a server that left the MD5 out, read as such below.
  if (*cursor != nullptr && **cursor != '(') ReadToken(cursor);
}

void ParseSinglePart(BodyStructureNode& node, const char** cursor, int depth, StructureParse& parse) {
  node.type = ReadToken(cursor);
  node.subtype = ReadToken(cursor);
  ByteText parameters = ReadToken(cursor);
  if (parameters) node.parameters = ParseParameterList(parameters.get());
  node.id = ReadToken(cursor);
  node.description = ReadToken(cursor);
  node.encoding = ReadToken(cursor);
  node.size = ReadToken(cursor);
  ParseTypeFields(node, cursor, depth, parse);
  ByteText disposition = ReadToken(cursor);
  if (disposition) {
    const char* inner = disposition.get();
    node.disposition = ReadToken(&inner);
    ByteText disposition_parameters = ReadToken(&inner);
    if (disposition_parameters) node.disposition_parameters = ParseParameterList(disposition_parameters.get());
  }
}

std::unique_ptr<BodyStructureNode> ParseNumberedNode(const char** cursor, ByteText number, int* counter,
                                                     int depth, StructureParse& parse) {
  if (depth > kMaxBodyStructureDepth) {
    parse.cut = true;
    return nullptr;
  }
  std::unique_ptr<BodyStructureNode> node(new (std::nothrow) BodyStructureNode);
  if (!node) return nullptr;
  node->part_number = std::move(number);
  SkipSpaces(cursor);
  if (**cursor == '(') {
    ParseMultipart(*node, cursor, counter, depth, parse);
  } else {
    ParseSinglePart(*node, cursor, depth, parse);
  }
  return node;
}

std::unique_ptr<BodyStructureNode> ParseNode(const char** cursor, const char* parent_number, int* counter,
                                             int depth, StructureParse& parse) {
  if (cursor == nullptr || *cursor == nullptr || counter == nullptr) return nullptr;
  ++*counter;
  ByteText number = *counter != 0 ? PartNumber(parent_number, *counter) : ByteText();
  return ParseNumberedNode(cursor, std::move(number), counter, depth, parse);
}

}  // namespace

std::unique_ptr<BodyStructureNode> ParseBodyStructure(const char** cursor, const char* parent_number, int* counter,
                                                      ImapClient* client) {
  StructureParse parse;
  std::unique_ptr<BodyStructureNode> root = ParseNode(cursor, parent_number, counter, 0, parse);
  if (parse.cut) LogText(client, kStructureTooDeepMessage);
  return root;
}

std::unique_ptr<ParamPair> ParseParameterList(const char* text) {
  std::unique_ptr<ParamPair> first;
  ParamPair* last = nullptr;
  const char* cursor = text;
  for (;;) {
    ByteText attribute = ReadToken(&cursor);
    if (!attribute) break;
    std::unique_ptr<ParamPair> pair(new (std::nothrow) ParamPair);
    if (!pair) break;
    pair->attribute = std::move(attribute);
    pair->value = ReadToken(&cursor);
    ParamPair* added = pair.get();
    if (last == nullptr) {
      first = std::move(pair);
    } else {
      last->next = std::move(pair);
    }
    last = added;
  }
  return first;
}

}  // namespace wfimap
