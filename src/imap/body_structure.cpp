// The BODYSTRUCTURE parser (see body_structure.h).
#include "imap/body_structure.h"

#include <cstdio>
#include <cstring>
#include <new>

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

std::unique_ptr<BodyStructureNode> ParseNode(const char** cursor, const char* parent_number, int* counter,
                                             int depth);

void ParseMultipart(BodyStructureNode& node, const char** cursor, const char* parent_number, int* counter,
                    int depth) {
  node.multipart = 1;
  ByteText child_text = ReadToken(cursor);

  // The parts are numbered under this node's own number, counting from 1;
  // the root's parts have no parent number.
  const int saved = *counter;
  ByteText children_parent;
  if (saved != 0) {
    *counter = 0;
    children_parent = PartNumber(parent_number, saved);
  }

  BodyStructureNode* last = nullptr;
  while (child_text) {
    const char* child_cursor = child_text.get();
    std::unique_ptr<BodyStructureNode> child = ParseNode(&child_cursor, children_parent.get(), counter, depth + 1);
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

void ParseSinglePart(BodyStructureNode& node, const char** cursor) {
  node.type = ReadToken(cursor);
  node.subtype = ReadToken(cursor);
  ByteText parameters = ReadToken(cursor);
  if (parameters) node.parameters = ParseParameterList(parameters.get());
  node.id = ReadToken(cursor);
  node.description = ReadToken(cursor);
  node.encoding = ReadToken(cursor);
  node.size = ReadToken(cursor);
  node.lines = ReadToken(cursor);
  ByteText disposition = ReadToken(cursor);
  if (disposition) {
    const char* inner = disposition.get();
    node.disposition = ReadToken(&inner);
    ByteText disposition_parameters = ReadToken(&inner);
    if (disposition_parameters) node.disposition_parameters = ParseParameterList(disposition_parameters.get());
  }
}

std::unique_ptr<BodyStructureNode> ParseNode(const char** cursor, const char* parent_number, int* counter,
                                             int depth) {
  if (cursor == nullptr || *cursor == nullptr || counter == nullptr) return nullptr;
  if (depth > kMaxBodyStructureDepth) return nullptr;
  std::unique_ptr<BodyStructureNode> node(new (std::nothrow) BodyStructureNode);
  if (!node) return nullptr;
  ++*counter;
  if (*counter != 0) node->part_number = PartNumber(parent_number, *counter);
  SkipSpaces(cursor);
  if (**cursor == '(') {
    ParseMultipart(*node, cursor, parent_number, counter, depth);
  } else {
    ParseSinglePart(*node, cursor);
  }
  return node;
}

}  // namespace

std::unique_ptr<BodyStructureNode> ParseBodyStructure(const char** cursor, const char* parent_number,
                                                      int* counter) {
  return ParseNode(cursor, parent_number, counter, 0);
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
