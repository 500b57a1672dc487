// The BODYSTRUCTURE parser: the text of a BODYSTRUCTURE or BODY item
// (without its outer parentheses, as ReadToken gives it) into a tree of
// BodyStructureNodes numbered the way IMAP section numbers are written:
// the root has no number, its parts are 1, 2, ..., the parts of part 2
// are 2.1, 2.2, and so on.
//
// A multipart node has its parts as first child and siblings, type
// "multipart", the subtype and the multipart's parameter list text kept
// unparsed. A single part has, in order, type, subtype, parameters, id,
// description, encoding and size; then what its type carries before the
// extension data:
//   text          the line count, into `lines`;
//   message/rfc822 the attached message's envelope (read and dropped),
//                 its body structure, which becomes the part's first
//                 child, and the line count, into `lines`; the attached
//                 body's parts are numbered under the part's own number
//                 as servers number them: N.1, N.2, ... for a multipart
//                 body (whose node carries N, the number its parts are
//                 under), N.1 for a single-part body;
//   any other     nothing: `lines` gets the token after the size (the MD5)
//                 as it stands.
// Then, for text and message/rfc822, the MD5 (dropped); then the
// disposition (type and parameter list), when there is one. A list where
// a text part's MD5 belongs cannot be an MD5: it is taken for the
// disposition. Language and location are not kept.
//
// Every token is read with ReadToken from the text alone (no source): a
// literal inside the structure comes in the text in its wire form, "{n}"
// CRLF and its n bytes, as the FETCH parser's list reading leaves it
// (list_token.h), and is read as the string it is (an attached message's
// subject inside its envelope, a parameter value); a "{n}" without that
// form gives its digits. Nesting is bounded: a part deeper than
// kMaxBodyStructureDepth (a multipart's part, an attached message's body)
// yields no node (and so ends its parent's list of parts), and the parse
// logs kStructureTooDeepMessage once, so no structure can drive the
// recursive parse into a stack overflow.
#pragma once

#include <cstdint>
#include <memory>

#include "base/byte_text.h"
#include "base/linked_chain.h"

struct ImapClient;

struct ParamPair {
  ParamPair() = default;
  ParamPair(const ParamPair&) = delete;
  ParamPair& operator=(const ParamPair&) = delete;
  ~ParamPair() { wfbase::FreeChain(next, &ParamPair::next); }

  wfbase::ByteText attribute;
  wfbase::ByteText value;
  std::unique_ptr<ParamPair> next;
};

struct BodyStructureNode {
  BodyStructureNode() = default;
  BodyStructureNode(const BodyStructureNode&) = delete;
  BodyStructureNode& operator=(const BodyStructureNode&) = delete;
  // Siblings are freed one after the other, children through their own
  // node (as deep as the nesting bound allows).
  ~BodyStructureNode() { wfbase::FreeChain(next_sibling, &BodyStructureNode::next_sibling); }

  uint32_t multipart = 0;  // 1 for a multipart node
  wfbase::ByteText type;  // "multipart" for a multipart node
  wfbase::ByteText encoding;
  wfbase::ByteText subtype;
  std::unique_ptr<ParamPair> parameters;
  wfbase::ByteText id;
  wfbase::ByteText description;
  wfbase::ByteText size;   // as sent
  wfbase::ByteText lines;  // the line count of a text or message/rfc822 part; else the token after the size
  wfbase::ByteText disposition;
  std::unique_ptr<ParamPair> disposition_parameters;
  wfbase::ByteText multipart_parameters;  // unparsed
  wfbase::ByteText part_number;           // null for the root
  std::unique_ptr<BodyStructureNode> first_child;
  std::unique_ptr<BodyStructureNode> next_sibling;
};

namespace wfimap {

constexpr int kMaxBodyStructureDepth = 32;
constexpr char kStructureTooDeepMessage[] = "Body structure nested too deeply.";

// `cursor` points at the structure text and is moved past what was read;
// `parent_number` is null for the root; `counter` starts at -1 for the
// root; `client` receives the log line of a structure cut at the nesting
// bound (may be null). Null when the text is null or memory runs out.
std::unique_ptr<BodyStructureNode> ParseBodyStructure(const char** cursor, const char* parent_number, int* counter,
                                                      ImapClient* client = nullptr);

// A parameter list's text ("attr" "value" "attr" "value" ...) as pairs,
// in order, until no attribute token is left.
std::unique_ptr<ParamPair> ParseParameterList(const char* text);

}  // namespace wfimap
