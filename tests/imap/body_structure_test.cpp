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

std::string Text(const ByteText& text) { return text ? std::string(text.get()) : "<null>"; }

std::unique_ptr<BodyStructureNode> Parse(const std::string& structure) {
  const char* cursor = structure.c_str();
  int counter = -1;
  return wfimap::ParseBodyStructure(&cursor, nullptr, &counter);
}

// Every node's part number, depth first.
void Numbers(const BodyStructureNode* node, std::vector<std::string>& out) {
  for (; node != nullptr; node = node->next_sibling.get()) {
    out.push_back(Text(node->part_number));
    Numbers(node->first_child.get(), out);
  }
}

std::vector<std::string> Numbers(const std::string& structure) {
  std::vector<std::string> out;
  std::unique_ptr<BodyStructureNode> root = Parse(structure);
  Numbers(root.get(), out);
  return out;
}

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
  std::unique_ptr<BodyStructureNode> node = Parse("\"text\" \"plain\" NIL NIL NIL \"7bit\" 1 1");
  ASSERT_TRUE(node);
  EXPECT_FALSE(node->parameters);
}

TEST(ParseBodyStructure, ANonTextPartWithADisposition) {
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
  const std::string structure = std::string(kText) + kText + " \"alternative\" (\"boundary\" \"b\") NIL NIL NIL";
  std::unique_ptr<BodyStructureNode> root = Parse(structure);
  ASSERT_TRUE(root);
  EXPECT_EQ(root->multipart, 1u);
  EXPECT_EQ(Text(root->type), "multipart");
  EXPECT_EQ(Text(root->subtype), "alternative");
  EXPECT_EQ(Text(root->multipart_parameters), "\"boundary\" \"b\"");
  EXPECT_EQ(Numbers(structure), (std::vector<std::string>{"<null>", "1", "2"}));
}

TEST(ParseBodyStructure, NestedPartsNumberUnderTheirParent) {
  const std::string alternative = "(" + std::string(kText) + kText + " \"alternative\" NIL NIL NIL NIL)";
  const std::string structure = std::string(kText) + alternative + " \"mixed\" NIL NIL NIL NIL";
  EXPECT_EQ(Numbers(structure), (std::vector<std::string>{"<null>", "1", "2", "2.1", "2.2"}));

  const std::string inner = "(" + std::string(kText) + kText + " \"related\" NIL NIL NIL NIL)";
  const std::string middle = "(" + std::string(kText) + inner + " \"alternative\" NIL NIL NIL NIL)";
  const std::string three = std::string(kText) + middle + kText + " \"mixed\" NIL NIL NIL NIL";
  EXPECT_EQ(Numbers(three),
            (std::vector<std::string>{"<null>", "1", "2", "2.1", "2.2", "2.2.1", "2.2.2", "3"}));
}

TEST(ParseBodyStructure, NestingBeyondTheBoundEndsTheListOfParts) {
  std::string structure = kText;
  for (int i = 0; i < wfimap::kMaxBodyStructureDepth + 5; ++i) {
    structure = "(" + structure + " \"mixed\" NIL NIL NIL NIL)";
  }
  structure = structure.substr(1, structure.size() - 2);  // the item's text: without the outer parentheses
  std::unique_ptr<BodyStructureNode> root = Parse(structure);
  ASSERT_TRUE(root);
  int depth = 0;
  for (const BodyStructureNode* n = root.get(); n != nullptr; n = n->first_child.get()) ++depth;
  EXPECT_LE(depth, wfimap::kMaxBodyStructureDepth + 1);
}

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

TEST(ParseBodyStructure, ShortAndOddTextsAgainstAGuardPage) {
  const char* const texts[] = {"", "(", "((", "\"text\"", "\"text\" \"plain\" (", "(\"a\")(", "NIL", "(NIL",
                               "(\"text\" \"plain\" NIL NIL NIL \"7bit\" 1 1) \"mixed\" (\"b\"", ")"};
  for (const char* text : texts) {
    wftest::GuardedText guarded(text);
    const char* cursor = guarded.c_str();
    int counter = -1;
    wfimap::ParseBodyStructure(&cursor, nullptr, &counter);
    EXPECT_EQ(counter, -1 + 1) << text;  // the root's own count, restored after its parts
  }
  const char* null_cursor = nullptr;
  int counter = -1;
  EXPECT_FALSE(wfimap::ParseBodyStructure(&null_cursor, nullptr, &counter));
}

}  // namespace
