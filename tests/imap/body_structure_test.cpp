// ParseBodyStructure: the node tree, the part numbers, parameters and
// dispositions, and the nesting bound. Each structure is the text of a
// BODYSTRUCTURE item without its outer parentheses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/guard_page.h"
#include "imap/body_structure.h"

namespace {

using wfbase::ByteText;

// Shows a null text as "<null>", so that the comparisons can tell an absent field from an empty
// one.
std::string Text(const ByteText& text) { return text ? std::string(text.get()) : "<null>"; }

// Parses a root: no parent, and a counter of -1 that the root itself raises to 0. The argument is
// often a temporary that is gone before the tree is read, so the nodes must not point into it.
std::unique_ptr<BodyStructureNode> Parse(const std::string& structure) {
  const char* cursor = structure.c_str();
  int counter = -1;
  return wfimap::ParseBodyStructure(&cursor, nullptr, &counter);
}

// Every node's part number, depth first.
void Numbers(const BodyStructureNode* node, std::vector<std::string>& out) {
  // Siblings are walked in a loop and children by recursion, so the stack grows with the nesting
  // and not with the number of parts. A node comes before its children, and those before its next
  // sibling.
  for (; node != nullptr; node = node->next_sibling.get()) {
    out.push_back(Text(node->part_number));
    Numbers(node->first_child.get(), out);
  }
}

// The tree is freed on return; the numbers are copies.
std::vector<std::string> Numbers(const std::string& structure) {
  std::vector<std::string> out;
  std::unique_ptr<BodyStructureNode> root = Parse(structure);
  Numbers(root.get(), out);
  return out;
}

// Keeps its own parentheses because it is used as a part inside a larger structure. A root is
// parsed without them.
const char kText[] = "(\"text\" \"plain\" (\"charset\" \"us-ascii\") NIL NIL \"7bit\" 10 1 NIL NIL NIL NIL)";

TEST(ParseBodyStructure, ASinglePartHasNoPartNumber) {
  std::unique_ptr<BodyStructureNode> node =
      Parse("\"text\" \"plain\" (\"charset\" \"us-ascii\" \"format\" \"flowed\") \"<id@x>\" \"desc\" \"7bit\" 138 7 NIL NIL "
            "NIL NIL");
  ASSERT_TRUE(node);
  EXPECT_EQ(node->multipart, 0u);
  EXPECT_FALSE(node->part_number);
  EXPECT_EQ(Text(node->type), "text");
  EXPECT_EQ(Text(node->subtype), "plain");
  EXPECT_EQ(Text(node->id), "<id@x>");
  EXPECT_EQ(Text(node->description), "desc");
  EXPECT_EQ(Text(node->encoding), "7bit");
  EXPECT_EQ(Text(node->size), "138");
  EXPECT_EQ(Text(node->lines), "7");
  EXPECT_FALSE(node->disposition);  // the MD5 (NIL) after the line count
  ASSERT_TRUE(node->parameters);
  EXPECT_EQ(Text(node->parameters->attribute), "charset");
  EXPECT_EQ(Text(node->parameters->value), "us-ascii");
  ASSERT_TRUE(node->parameters->next);
  EXPECT_EQ(Text(node->parameters->next->attribute), "format");
  EXPECT_EQ(Text(node->parameters->next->value), "flowed");
  EXPECT_FALSE(node->parameters->next->next);
  EXPECT_FALSE(node->first_child);
}

TEST(ParseBodyStructure, NilParametersStayNull) {
  // NIL gives a null list, not a list with an empty entry.
  std::unique_ptr<BodyStructureNode> node = Parse("\"text\" \"plain\" NIL NIL NIL \"7bit\" 1 1");
  ASSERT_TRUE(node);
  EXPECT_FALSE(node->parameters);
}

TEST(ParseBodyStructure, ANonTextPartWithADisposition) {
  // The names contain a ")" inside quotes. A parser that only counted parentheses would end both
  // lists too early and lose the disposition.
  std::unique_ptr<BodyStructureNode> node =
      Parse("\"application\" \"pdf\" (\"name\" \"a).pdf\") NIL NIL \"base64\" 4096 NIL "
            "(\"attachment\" (\"filename\" \"a).pdf\" \"size\" \"4096\")) NIL NIL");
  ASSERT_TRUE(node);
  EXPECT_EQ(Text(node->size), "4096");
  EXPECT_FALSE(node->lines);  // the MD5 token
  EXPECT_EQ(Text(node->disposition), "attachment");
  ASSERT_TRUE(node->disposition_parameters);
  EXPECT_EQ(Text(node->disposition_parameters->attribute), "filename");
  EXPECT_EQ(Text(node->disposition_parameters->value), "a).pdf");  // a ")" inside a string
  ASSERT_TRUE(node->disposition_parameters->next);
  EXPECT_EQ(Text(node->disposition_parameters->next->value), "4096");
  EXPECT_EQ(Text(node->parameters->value), "a).pdf");
}

TEST(ParseBodyStructure, AnAlternativeRootNumbersItsPartsFromOne) {
  // Parts follow each other without a space, and the first text after them that is not a
  // parenthesis is the subtype.
  const std::string structure = std::string(kText) + kText + " \"alternative\" (\"boundary\" \"b\") NIL NIL NIL";
  std::unique_ptr<BodyStructureNode> root = Parse(structure);
  ASSERT_TRUE(root);
  EXPECT_EQ(root->multipart, 1u);
  EXPECT_EQ(Text(root->type), "multipart");
  EXPECT_EQ(Text(root->subtype), "alternative");
  // A multipart keeps its parameters as the raw text between the parentheses, quotes included,
  // unlike the parsed attribute and value list of a single part.
  EXPECT_EQ(Text(root->multipart_parameters), "\"boundary\" \"b\"");
  // The root has no number and adds no level, so its parts are 1 and 2 and not 1.1 and 1.2.
  EXPECT_EQ(Numbers(structure), (std::vector<std::string>{"<null>", "1", "2"}));
}

TEST(ParseBodyStructure, NestedPartsNumberUnderTheirParent) {
  const std::string alternative = "(" + std::string(kText) + kText + " \"alternative\" NIL NIL NIL NIL)";
  const std::string structure = std::string(kText) + alternative + " \"mixed\" NIL NIL NIL NIL";
  EXPECT_EQ(Numbers(structure), (std::vector<std::string>{"<null>", "1", "2", "2.1", "2.2"}));

  const std::string inner = "(" + std::string(kText) + kText + " \"related\" NIL NIL NIL NIL)";
  const std::string middle = "(" + std::string(kText) + inner + " \"alternative\" NIL NIL NIL NIL)";
  // The part after the nested one checks that the outer count resumes: after 2.2.2 the next part
  // is 3.
  const std::string three = std::string(kText) + middle + kText + " \"mixed\" NIL NIL NIL NIL";
  EXPECT_EQ(Numbers(three),
            (std::vector<std::string>{"<null>", "1", "2", "2.1", "2.2", "2.2.1", "2.2.2", "3"}));
}

TEST(ParseBodyStructure, NestingBeyondTheBoundEndsTheListOfParts) {
  std::string structure = kText;
  // Five levels more than the bound, so the parser has to stop before it reaches the innermost
  // text.
  for (int i = 0; i < wfimap::kMaxBodyStructureDepth + 5; ++i) {
    structure = "(" + structure + " \"mixed\" NIL NIL NIL NIL)";
  }
  structure = structure.substr(1, structure.size() - 2);  // the item's text: without the outer parentheses
  std::unique_ptr<BodyStructureNode> root = Parse(structure);
  ASSERT_TRUE(root);
  int depth = 0;
  for (const BodyStructureNode* n = root.get(); n != nullptr; n = n->first_child.get()) ++depth;
  // The count includes the root, hence the + 1.
  EXPECT_LE(depth, wfimap::kMaxBodyStructureDepth + 1);
}

// The parts hang on one chain of next_sibling pointers. A default destructor of such a chain calls
// itself once per node, 200000 deep here, so the node's own cleanup has to unlink the siblings in
// a loop. The walk below is a loop for the same reason.
TEST(ParseBodyStructure, ManySiblingsAreFreedWithoutRecursion) {
  std::string structure;
  for (int i = 0; i < 200000; ++i) structure += "(\"text\" \"plain\" NIL NIL NIL \"7bit\" 1 1)";
  structure += " \"mixed\" NIL NIL NIL NIL";
  std::unique_ptr<BodyStructureNode> root = Parse(structure);
  ASSERT_TRUE(root);
  size_t parts = 0;
  for (const BodyStructureNode* n = root->first_child.get(); n != nullptr; n = n->next_sibling.get()) ++parts;
  EXPECT_EQ(parts, 200000u);
  root.reset();  // a recursive free would overflow the stack here
}

// Single parts as servers send them: what stands between the size and
// the disposition depends on the type (a text part's line count comes
// first, then its MD5).
struct PartRow {
  const char* name;
  const char* structure;
  const char* lines;          // "<null>": absent
  const char* disposition;
  const char* file_name;      // the first disposition parameter's value
};

// In a text part the token after the size is the line count and the next one is skipped as the
// MD5; an opening parenthesis in the MD5's place is already the disposition. In a non-text part
// the token after the size lands in lines even if it is an MD5, so one row expects "bWQ1" there.
// The quoted file name has its backslash escapes removed. A disposition with NIL has a name but no
// parameters.
const PartRow kPartRows[] = {
    {"Dovecot: a CSV attachment (text/csv with a disposition)",
     "\"text\" \"csv\" (\"charset\" \"us-ascii\" \"name\" \"quarterly report.csv\") NIL NIL \"base64\" 82 1 NIL "
     "(\"attachment\" (\"filename\" \"quarterly report.csv\")) NIL NIL",
     "1", "attachment", "quarterly report.csv"},
    {"Gmail: an attached text file in upper case",
     "\"TEXT\" \"PLAIN\" (\"CHARSET\" \"UTF-8\" \"NAME\" \"notes.txt\") NIL NIL \"BASE64\" 1234 16 NIL "
     "(\"ATTACHMENT\" (\"FILENAME\" \"notes.txt\")) NIL",
     "16", "ATTACHMENT", "notes.txt"},
    {"Exchange: an inline text part with language and location",
     "\"text\" \"plain\" (\"charset\" \"utf-8\") NIL NIL \"quoted-printable\" 420 12 NIL (\"inline\" NIL) "
     "\"en-US\" NIL",
     "12", "inline", "<null>"},
    {"a text part with an MD5 and a quoted file name",
     "\"text\" \"plain\" (\"charset\" \"us-ascii\") NIL NIL \"7bit\" 25 1 \"Q2hlY2sgSW50ZWdyaXR5IQ==\" "
     "(\"attachment\" (\"filename\" \"say \\\"hi\\\" \\\\ bye.txt\")) NIL NIL",
     "1", "attachment", "say \"hi\" \\ bye.txt"},
    {"a text part without extension data (BODY)", "\"text\" \"plain\" (\"charset\" \"us-ascii\") NIL NIL \"7bit\" 25 1",
     "1", "<null>", "<null>"},
    {"a text part whose MD5 was left out", "\"text\" \"plain\" NIL NIL NIL \"7bit\" 7 1 (\"attachment\" "
     "(\"filename\" \"x.txt\")) NIL NIL",
     "1", "attachment", "x.txt"},
    {"a non-text part: its MD5 where the line count would be",
     "\"application\" \"octet-stream\" (\"name\" \"a.bin\") NIL NIL \"base64\" 100 \"bWQ1\" (\"attachment\" "
     "(\"filename\" \"a.bin\")) NIL NIL",
     "bWQ1", "attachment", "a.bin"},
    {"message/rfc822 without its envelope: read as any other part",
     "\"message\" \"rfc822\" NIL NIL NIL \"7bit\" 99 NIL (\"attachment\" NIL) NIL NIL", "<null>", "attachment",
     "<null>"},
};

TEST(ParseBodyStructure, LineCountsAndDispositionsWhereTheyStand) {
  for (size_t i = 0; i < sizeof(kPartRows) / sizeof(kPartRows[0]); ++i) {
    const PartRow& row = kPartRows[i];
    std::unique_ptr<BodyStructureNode> node = Parse(row.structure);
    ASSERT_TRUE(node) << "row " << i << ": " << row.name;
    EXPECT_EQ(Text(node->lines), row.lines) << "row " << i << ": " << row.name;
    EXPECT_EQ(Text(node->disposition), row.disposition) << "row " << i << ": " << row.name;
    // A null parameter list reads as "<null>", the same as a parameter without a value.
    const std::string file_name =
        node->disposition_parameters ? Text(node->disposition_parameters->value) : std::string("<null>");
    EXPECT_EQ(file_name, row.file_name) << "row " << i << ": " << row.name;
    // None of these rows has a nested body, and the message/rfc822 row without an envelope must
    // not invent one.
    EXPECT_FALSE(node->first_child) << "row " << i;
  }
}

// A forwarded message (message/rfc822): envelope, body structure and line
// count after the size; the attached body becomes the part's first child,
// its parts numbered under the part.
const char kInnerEnvelope[] =
    "(\"Mon, 3 Mar 2025 09:00:00 +0100\" \"Quarterly \\\"draft\\\" (v2)\" ((\"Carol\" NIL \"carol\" "
    "\"example.net\")) ((\"Carol\" NIL \"carol\" \"example.net\")) ((\"Carol\" NIL \"carol\" \"example.net\")) "
    "((NIL NIL \"dave\" \"example.org\")) NIL NIL NIL \"<fwd-1@example.net>\")";
// A multipart body with its own parentheses and with line counts that differ from the forwarding
// part's, so a value taken from the wrong level shows.
const char kInnerMixed[] =
    "((\"text\" \"plain\" (\"charset\" \"utf-8\") NIL NIL \"quoted-printable\" 310 9 NIL NIL NIL NIL)"
    "(\"application\" \"pdf\" (\"name\" \"draft.pdf\") NIL NIL \"base64\" 1024 NIL (\"attachment\" "
    "(\"filename\" \"draft.pdf\")) NIL NIL) \"mixed\" (\"boundary\" \"inner\") NIL NIL NIL)";
const char kInnerPlain[] = "(\"text\" \"plain\" (\"charset\" \"iso-8859-1\") NIL NIL \"8bit\" 120 4 NIL NIL NIL NIL)";

// Builds a message/rfc822 part in the order the parser must follow: size, envelope, body, line
// count, then the extension data from the MD5 on. The envelope's subject has escaped quotes and
// parentheses inside a string, so skipping the envelope must respect strings, or the body would be
// read from the wrong place.
std::string Forwarded(const std::string& body, const char* lines, const char* extension) {
  return "(\"message\" \"rfc822\" (\"name\" \"Fwd.eml\") NIL NIL \"7bit\" 1834 " + std::string(kInnerEnvelope) +
         " " + body + " " + lines + " " + extension + ")";
}

struct ForwardRow {
  const char* name;
  std::string structure;
  std::vector<std::string> numbers;  // depth first
};

// Finds a part by number, depth first, and returns null if there is none. The result points into
// the tree and lives only as long as its root.
const BodyStructureNode* Part(const BodyStructureNode* node, const std::string& number) {
  for (; node != nullptr; node = node->next_sibling.get()) {
    // A forwarded multipart body has the same number as the message part that holds it, so
    // multiparts are passed over and "2" finds the message.
    if (Text(node->part_number) == number && !node->multipart) return node;
    if (const BodyStructureNode* found = Part(node->first_child.get(), number)) return found;
  }
  return nullptr;
}

TEST(ParseBodyStructure, AForwardedMessagesBodyIsThePartsChild) {
  const std::string text = kText;
  // A multipart body repeats its message's number and puts its parts under it: message 2, body 2,
  // then 2.1 and 2.2. A single-part body is counted as the first part instead, so it is 2.1. In
  // the last row both happen: the outer message and its body are 2, the inner message is 2.2 and
  // its plain body 2.2.1.
  const ForwardRow rows[] = {
      {"a forwarded multipart message with a disposition",
       text + Forwarded(kInnerMixed, "41", "NIL (\"attachment\" (\"filename\" \"Fwd.eml\")) NIL NIL") +
           " \"mixed\" (\"boundary\" \"outer\") NIL NIL NIL",
       {"<null>", "1", "2", "2", "2.1", "2.2"}},
      {"a forwarded single-part message, a part after it",
       text + Forwarded(kInnerPlain, "17", "NIL (\"inline\" NIL) NIL NIL") +
           "(\"application\" \"zip\" NIL NIL NIL \"base64\" 300 NIL NIL NIL NIL) \"mixed\" NIL NIL NIL NIL",
       {"<null>", "1", "2", "2.1", "3"}},
      {"a forward inside a forward",
       text + Forwarded("(" + text + Forwarded(kInnerPlain, "9", "NIL NIL NIL NIL") +
                            " \"mixed\" (\"boundary\" \"mid\") NIL NIL NIL)",
                        "60", "NIL NIL NIL NIL") +
           " \"mixed\" NIL NIL NIL NIL",
       {"<null>", "1", "2", "2", "2.1", "2.2", "2.2.1"}},
  };
  for (size_t i = 0; i < sizeof(rows) / sizeof(rows[0]); ++i) {
    SCOPED_TRACE(testing::Message() << "row " << i << ": " << rows[i].name);
    EXPECT_EQ(Numbers(rows[i].structure), rows[i].numbers);
  }

  // Parsed again because Numbers has already freed its own tree.
  std::unique_ptr<BodyStructureNode> root = Parse(rows[0].structure);
  ASSERT_TRUE(root);
  const BodyStructureNode* forwarded = Part(root.get(), "2");
  ASSERT_NE(forwarded, nullptr);
  EXPECT_EQ(Text(forwarded->type), "message");
  EXPECT_EQ(Text(forwarded->size), "1834");
  EXPECT_EQ(Text(forwarded->lines), "41");
  EXPECT_EQ(Text(forwarded->disposition), "attachment");
  ASSERT_TRUE(forwarded->disposition_parameters);
  EXPECT_EQ(Text(forwarded->disposition_parameters->value), "Fwd.eml");
  ASSERT_TRUE(forwarded->first_child);
  const BodyStructureNode& body = *forwarded->first_child;
  EXPECT_EQ(body.multipart, 1u);
  EXPECT_EQ(Text(body.subtype), "mixed");
  EXPECT_EQ(Text(body.multipart_parameters), "\"boundary\" \"inner\"");
  // The message has one child, its body; the body's parts hang below that and not beside it.
  EXPECT_FALSE(body.next_sibling);
  const BodyStructureNode* pdf = Part(root.get(), "2.2");
  ASSERT_NE(pdf, nullptr);
  EXPECT_EQ(Text(pdf->subtype), "pdf");
  EXPECT_EQ(Text(pdf->disposition), "attachment");
  EXPECT_EQ(Text(Part(root.get(), "2.1")->lines), "9");

  // Assigning a new tree frees the old one, so forwarded, body and pdf point to freed nodes from
  // here on. forwarded is looked up again before its next use.
  root = Parse(rows[1].structure);
  ASSERT_TRUE(root);
  forwarded = Part(root.get(), "2");
  ASSERT_NE(forwarded, nullptr);
  EXPECT_EQ(Text(forwarded->lines), "17");
  EXPECT_EQ(Text(forwarded->disposition), "inline");
  ASSERT_TRUE(forwarded->first_child);
  EXPECT_EQ(Text(forwarded->first_child->part_number), "2.1");
  // The inner text has 4 lines and the message part 17, so the two counts must not be swapped.
  EXPECT_EQ(Text(forwarded->first_child->lines), "4");
  EXPECT_EQ(Text(Part(root.get(), "3")->subtype), "zip");
}

TEST(ParseBodyStructure, AForwardedMessageAtTheRootIsPartOne) {
  // substr(1) removes the opening parenthesis to give a root's text; the closing one stays and
  // must simply end the part. The root still has no number of its own, but what it forwards is
  // numbered as if it were part 1.
  EXPECT_EQ(Numbers(Forwarded(kInnerPlain, "5", "NIL NIL NIL NIL").substr(1)),
            (std::vector<std::string>{"<null>", "1.1"}));
  EXPECT_EQ(Numbers(Forwarded(kInnerMixed, "5", "NIL NIL NIL NIL").substr(1)),
            (std::vector<std::string>{"<null>", "1", "1.1", "1.2"}));
}

TEST(ParseBodyStructure, ForwardsBeyondTheBoundEndTheChain) {
  std::string structure = kText;
  for (int i = 0; i < wfimap::kMaxBodyStructureDepth + 5; ++i) {
    structure = "(\"message\" \"rfc822\" NIL NIL NIL \"7bit\" 10 (NIL NIL NIL NIL NIL NIL NIL NIL NIL NIL) " +
                structure + " 1 NIL NIL NIL NIL)";
  }
  structure = structure.substr(1, structure.size() - 2);
  std::unique_ptr<BodyStructureNode> root = Parse(structure);
  ASSERT_TRUE(root);
  int depth = 0;
  for (const BodyStructureNode* n = root.get(); n != nullptr; n = n->first_child.get()) ++depth;
  // The chain is followed right up to the bound, so this expects the exact depth where the
  // multipart test sets an upper limit.
  EXPECT_EQ(depth, wfimap::kMaxBodyStructureDepth + 1);
  // The line count stands after the nested body, so it can be read only if the parser gets past
  // the levels it did not build.
  EXPECT_EQ(Text(root->lines), "1");  // the outermost part is whole
}

TEST(ParseBodyStructure, ShortAndOddTextsAgainstAGuardPage) {
  // Empty, cut-off and unbalanced texts, where a parser that trusts the next character would run
  // past the terminator.
  const char* const texts[] = {"", "(", "((", "\"text\"", "\"text\" \"plain\" (", "(\"a\")(", "NIL", "(NIL",
                               "(\"text\" \"plain\" NIL NIL NIL \"7bit\" 1 1) \"mixed\" (\"b\"", ")"};
  for (const char* text : texts) {
    wftest::GuardedText guarded(text);
    const char* cursor = guarded.c_str();
    int counter = -1;
    // The returned tree is dropped at once; what matters is that the parse stays inside the text
    // and leaves the counter right.
    wfimap::ParseBodyStructure(&cursor, nullptr, &counter);
    EXPECT_EQ(counter, -1 + 1) << text;  // the root's own count, restored after its parts
  }
  // Here the cursor exists but the text it points to is null, which must give no node.
  const char* null_cursor = nullptr;
  int counter = -1;
  EXPECT_FALSE(wfimap::ParseBodyStructure(&null_cursor, nullptr, &counter));
}

}  // namespace
