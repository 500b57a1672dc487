/*
 * Tests the ownership rules of wfcom::unique_resource: what it holds is closed once, the empty
 * value never, and release and move hand it on unclosed. A made-up integer resource records its
 * closes in g_closed, so the tests can check their number and order. The later tests use the real
 * handle, BSTR and VARIANT kinds and the string copy helpers.
 */
#include "com/unique_resource.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "com/bstr_copy.h"
#include "com/unique_handles.h"

namespace {

// A resource kind whose closes are recorded; -1 is empty.
std::vector<int> g_closed;
struct counted_traits {
  using value_type = int;
  static int empty() noexcept { return -1; }
  static bool is_empty(int v) noexcept { return v == -1; }
  static void close(int v) noexcept { g_closed.push_back(v); }
};
using unique_counted = wfcom::unique_resource<counted_traits>;

class UniqueResourceTest : public testing::Test {
 protected:
  // The record is a global shared by the tests, so each starts with it empty.
  void SetUp() override { g_closed.clear(); }
};

TEST_F(UniqueResourceTest, ClosesWhatItHoldsOnceAndNeverTheEmptyValue) {
  { unique_counted empty; EXPECT_FALSE(empty); }
  EXPECT_TRUE(g_closed.empty());
  { unique_counted held(7); EXPECT_TRUE(held); EXPECT_EQ(7, held.get()); }
  EXPECT_EQ(std::vector<int>{7}, g_closed);
}

TEST_F(UniqueResourceTest, PutClosesFirstAndResetReplaces) {
  unique_counted held(1);
  *held.put() = 2;
  EXPECT_EQ(std::vector<int>{1}, g_closed);
  // The slot went 1, 2, 3: put() closed 1 before handing out the slot, this reset closes 2, and
  // the next one closes 3.
  held.reset(3);
  EXPECT_EQ((std::vector<int>{1, 2}), g_closed);
  held.reset();
  EXPECT_EQ((std::vector<int>{1, 2, 3}), g_closed);
  EXPECT_FALSE(held);
}

TEST_F(UniqueResourceTest, ReleaseAndMoveHandOwnershipOn) {
  unique_counted first(4);
  EXPECT_EQ(4, first.release());
  EXPECT_FALSE(first);
  unique_counted second(5);
  unique_counted third(std::move(second));
  EXPECT_FALSE(second);
  unique_counted fourth(6);
  fourth = std::move(third);
  // Only 6, the value that fourth held, is closed by the assignment. The 5 went through two moves
  // unclosed, and the released 4 is no longer owned by anyone.
  EXPECT_EQ(std::vector<int>{6}, g_closed);
  EXPECT_EQ(5, fourth.get());
}

TEST(UniqueHandlesTest, EachKindKnowsItsEmptyValue) {
  EXPECT_FALSE(wfcom::unique_handle());
  // CreateFile reports failure with INVALID_HANDLE_VALUE instead of null, so this kind treats that
  // value as empty.
  EXPECT_FALSE(wfcom::unique_hfile(INVALID_HANDLE_VALUE));
  EXPECT_FALSE(wfcom::unique_hkey());
  EXPECT_FALSE(wfcom::unique_bstr());
  EXPECT_FALSE(wfcom::unique_variant());

  wfcom::unique_handle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  EXPECT_TRUE(event);
  wfcom::unique_hkey key;
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CLASSES_ROOT, L"CLSID", 0, KEY_READ, key.put()));
  EXPECT_TRUE(key);
}

TEST(UniqueHandlesTest, VariantIsClearedAndReleasedByValue) {
  wfcom::unique_variant value;
  VARIANT* out = value.put();
  out->vt = VT_BSTR;
  out->bstrVal = SysAllocString(L"held");
  EXPECT_TRUE(value);
  // After release the caller owns the string inside the VARIANT and must clear it.
  VARIANT taken = value.release();
  EXPECT_FALSE(value);
  EXPECT_EQ(VT_BSTR, taken.vt);
  EXPECT_STREQ(L"held", taken.bstrVal);
  VariantClear(&taken);
}

TEST(BstrCopyTest, CopiesKeepNulsAndNullStaysNullUnlessAStringIsOwed) {
  wfcom::unique_bstr copy;
  // The explicit length carries the copy past the embedded nul; counting up to the nul would give
  // 1.
  ASSERT_TRUE(wfcom::CopyString(L"a\0b", 3, copy));
  EXPECT_EQ(3u, SysStringLen(copy.get()));
  // A null source counts as success and replaces the earlier copy with null.
  ASSERT_TRUE(wfcom::CopyString(nullptr, copy));
  EXPECT_FALSE(copy);
  ASSERT_TRUE(wfcom::CopyStringOrEmpty(nullptr, copy));
  ASSERT_TRUE(copy);
  EXPECT_EQ(0u, SysStringLen(copy.get()));
}

}  // namespace
