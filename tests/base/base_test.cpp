// The shared helpers: the owned byte text's two ways of making one, its
// kept length, and chain freeing that holds a long chain without recursion.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <new>

#include "base/byte_text.h"
#include "base/linked_chain.h"
#include "base/scope_exit.h"

namespace {

using wfbase::ByteText;

// The NUL at index 1 would cut the text to 1 byte if the length were measured with strlen, so 4
// shows that the count is stored beside the bytes. Index 4 is the terminator, which the length
// leaves out.
TEST(ByteTextTest, KeepsItsLengthAcrossNulBytesAndMoves) {
  const char bytes[] = {'a', '\0', 'b', 'c'};
  ByteText made[] = {ByteText::Copy(bytes, 4), ByteText::TryCopy(bytes, 4)};
  for (ByteText& text : made) {
    ASSERT_TRUE(text);
    EXPECT_EQ(text.length(), 4u);
    EXPECT_EQ(std::memcmp(text.get(), bytes, 4), 0);
    EXPECT_EQ(text.get()[4], '\0');
    // The source is read again after the move on purpose: it must be null with length 0, not keep
    // a stale count.
    ByteText moved = std::move(text);
    EXPECT_EQ(moved.length(), 4u);
    EXPECT_FALSE(text);
    EXPECT_EQ(text.length(), 0u);
  }
}

TEST(ByteTextTest, NullSourceAndOverflowGiveNullWithoutThrowingWhereAsked) {
  EXPECT_FALSE(ByteText::Copy(nullptr));
  EXPECT_FALSE(ByteText::TryCopy(nullptr));
  // One more byte for a terminator would wrap the largest size_t round to 0. TryAllocate answers
  // that with null, Allocate with bad_alloc.
  EXPECT_FALSE(ByteText::TryAllocate(static_cast<size_t>(-1)));
  EXPECT_THROW(ByteText::Allocate(static_cast<size_t>(-1)), std::bad_alloc);
  EXPECT_TRUE(ByteText().IsNullOrEmpty());
  EXPECT_TRUE(ByteText::Copy("").IsNullOrEmpty());
  EXPECT_FALSE(ByteText::Copy("x").IsNullOrEmpty());
}

TEST(ByteTextTest, AllocateZeroFillsAndShrinkFollowsAnInPlaceEdit) {
  ByteText text = ByteText::Allocate(8);
  ASSERT_TRUE(text);
  // The loop runs to 8 inclusive, because the terminator lies behind the 8 counted bytes.
  for (size_t i = 0; i <= 8; ++i) EXPECT_EQ(text.get()[i], '\0') << i;
  std::memcpy(text.data(), "abcdef", 6);
  // The edit ends the text after "abc", yet the length stays 8 until ShrinkToTerminator finds the
  // first NUL and makes it 3.
  text.data()[3] = '\0';
  EXPECT_EQ(text.length(), 8u);
  text.ShrinkToTerminator();
  EXPECT_EQ(text.length(), 3u);
  EXPECT_STREQ(text.get(), "abc");
  std::unique_ptr<char[]> released(text.release());
  EXPECT_FALSE(text);
  EXPECT_EQ(text.length(), 0u);
}

struct Link {
  explicit Link(int* live) : live(live) { ++*live; }
  // Left to the default destructor, next would destroy its own next inside its destructor, one
  // stack level for each link.
  ~Link() {
    --*live;
    wfbase::FreeChain(next, &Link::next);
  }
  int* live;
  std::unique_ptr<Link> next;
};

TEST(LinkedChainTest, FreesAChainFarLongerThanTheStackCouldRecurse) {
  int live = 0;
  {
    auto head = std::make_unique<Link>(&live);
    Link* last = head.get();
    for (int i = 0; i < 1000000; ++i) {
      last->next = std::make_unique<Link>(&live);
      last = last->next.get();
    }
    // The head and the 1000000 links appended to it.
    EXPECT_EQ(live, 1000001);
  }
  EXPECT_EQ(live, 0);
}

TEST(ScopeExitTest, RunsOnLeavingUnlessDismissed) {
  int runs = 0;
  { wfbase::ScopeExit guard([&] { ++runs; }); }
  EXPECT_EQ(runs, 1);
  {
    wfbase::ScopeExit guard([&] { ++runs; });
    guard.Dismiss();
  }
  EXPECT_EQ(runs, 1);
  try {
    wfbase::ScopeExit guard([&] { ++runs; });
    // Unwinding destroys the guard before the handler runs, which takes the count from 1 to 2.
    throw 1;
  } catch (int) {
  }
  EXPECT_EQ(runs, 2);
}

}  // namespace
