// The data-object classes by themselves: creation through their class
// objects (also aggregated), the collection members' edge cases, the
// component's RemoveFirst and AppendNew, enumerators over a copy, and
// element objects that outlive their holders.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "com_test_support.h"

namespace comtest {
namespace {

// Makes an object through its class object and not through the main object, so the class is tested
// by itself. A failed creation is recorded and gives a null pointer.
template <class I>
Ptr<I> Create(REFCLSID clsid, REFIID iid) {
  Ptr<I> out;
  EXPECT_EQ(S_OK, CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, iid, out.put_void()));
  return out;
}

// Whether item holds VT_UNKNOWN with a null pointer.
bool IsNullUnknown(VARIANT* item) { return V_VT(item) == VT_UNKNOWN && V_UNKNOWN(item) == nullptr; }

// Builds a collection whose elements carry their first position as Tag, "1" up to count. After a
// deletion the tag still tells which element stands at an index.
Ptr<IWFIMAP4Mailboxes> MailboxesWith(long count) {
  Ptr<IWFIMAP4Mailboxes> boxes = Create<IWFIMAP4Mailboxes>(CLSID_WFIMAP4Mailboxes, IID_IWFIMAP4Mailboxes);
  for (long i = 0; i < count; ++i) {
    EXPECT_EQ(S_OK, boxes->AppendNew());
    // Items count from 1, hence i + 1. The tag is written through a reference from get_Item and
    // read back later through another one, so this works only because get_Item gives the element
    // itself and not a copy.
    Variant item;
    EXPECT_EQ(S_OK, boxes->get_Item(i + 1, item.get()));
    Ptr<IWFIMAP4Mailbox> box;
    V_DISPATCH(item.get())->QueryInterface(IID_IWFIMAP4Mailbox, box.put_void());
    Bstr tag(std::to_wstring(i + 1));
    EXPECT_EQ(S_OK, box->put_Tag(tag.get()));
  }
  return boxes;
}

std::wstring TagOf(IDispatch* item) {
  Ptr<IWFIMAP4Mailbox> box;
  item->QueryInterface(IID_IWFIMAP4Mailbox, box.put_void());
  Bstr tag;
  EXPECT_EQ(S_OK, box->get_Tag(tag.put()));
  return tag.str();
}

// Reads from the enumerator's present position to its end and leaves it there, so a second call on
// the same enumerator would find nothing.
std::vector<std::wstring> Tags(IEnumVARIANT* items) {
  std::vector<std::wstring> out;
  VARIANT v;
  VariantInit(&v);
  ULONG fetched = 0;
  // At the end Next answers S_FALSE with nothing fetched. Each variant is cleared before the next
  // round, because Next overwrites it without releasing the object it holds.
  while (items->Next(1, &v, &fetched) == S_OK && fetched == 1) {
    out.push_back(TagOf(V_DISPATCH(&v)));
    VariantClear(&v);
  }
  return out;
}

TEST(CollectionsTest, EveryClassIsCreatableByItsProgIdsAndAggregatable) {
  // Names with and without ".1" must lead to the same class. "Envelops" is the spelling under
  // which the class is registered, so changing it here would make the lookup fail.
  const struct {
    const wchar_t* progid;
    const CLSID* clsid;
  } rows[] = {{L"Wrenfold.IMAP4Envelops", &CLSID_WFIMAP4Envelopes},
              {L"Wrenfold.IMAP4Envelops.1", &CLSID_WFIMAP4Envelopes},
              {L"Wrenfold.IMAP4Envelope", &CLSID_WFIMAP4Envelope},
              {L"Wrenfold.IMAP4Mailboxes", &CLSID_WFIMAP4Mailboxes},
              {L"Wrenfold.IMAP4Mailbox.1", &CLSID_WFIMAP4Mailbox},
              {L"Wrenfold.IMAP4Recipient", &CLSID_WFIMAP4Recipient},
              {L"Wrenfold.IMAP4Recipients.1", &CLSID_WFIMAP4Recipients},
              {L"Wrenfold.IMAP4Message", &CLSID_WFIMAP4Message},
              {L"Wrenfold.IMAP4Message.1", &CLSID_WFIMAP4Message},
              {L"Wrenfold.IMAP4MessageParts", &CLSID_WFIMAP4MimeParts},
              {L"Wrenfold.IMAP4MessageParts.1", &CLSID_WFIMAP4MimeParts},
              {L"Wrenfold.IMAP4MessagePart", &CLSID_WFIMAP4MimePart},
              {L"Wrenfold.IMAP4MessagePart.1", &CLSID_WFIMAP4MimePart},
              {L"Wrenfold.IMAP4Attachments", &CLSID_WFIMAP4Attachments},
              {L"Wrenfold.IMAP4Attachments.1", &CLSID_WFIMAP4Attachments},
              {L"Wrenfold.IMAP4Attachment", &CLSID_WFIMAP4Attachment},
              {L"Wrenfold.IMAP4Attachment.1", &CLSID_WFIMAP4Attachment},
              {L"Wrenfold.IMAP4BodyStructure", &CLSID_WFIMAP4BodyStructurePart},
              {L"Wrenfold.IMAP4BodyStructure.1", &CLSID_WFIMAP4BodyStructurePart}};
  for (const auto& row : rows) {
    CLSID clsid;
    // This must stop the test on failure, because clsid has no value otherwise and the creations
    // below depend on it.
    ASSERT_EQ(S_OK, CLSIDFromProgID(row.progid, &clsid)) << Narrow(row.progid);
    EXPECT_TRUE(IsEqualCLSID(*row.clsid, clsid)) << Narrow(row.progid);
    Ptr<IDispatch> object;
    EXPECT_EQ(S_OK, CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, object.put_void()));
    // Aggregated: the outer object gets the inner unknown.
    Ptr<IWFIMAP4> outer = CreateMain();
    // Declared after outer, so it is released first: an aggregated object relies on its outer
    // object for as long as it lives.
    Ptr<IUnknown> inner;
    EXPECT_EQ(S_OK, CoCreateInstance(clsid, outer.get(), CLSCTX_INPROC_SERVER, IID_IUnknown, inner.put_void()))
        << Narrow(row.progid);
    // COM allows aggregation only when IUnknown is asked for, since the outer object needs the
    // inner one's own unknown to control its lifetime. Asking for IDispatch must be refused.
    EXPECT_EQ(CLASS_E_NOAGGREGATION,
              CoCreateInstance(clsid, outer.get(), CLSCTX_INPROC_SERVER, IID_IDispatch, object.put_void()));
  }
}

TEST(CollectionsTest, ItemOutOfRangeIsInvalidWithANullUnknown) {
  // With no elements even index 1, otherwise the first valid one, is out of range.
  Ptr<IWFIMAP4Mailboxes> boxes = MailboxesWith(0);
  Variant empty;
  EXPECT_EQ(E_INVALIDARG, boxes->get_Item(1, empty.get()));
  EXPECT_TRUE(IsNullUnknown(empty.get()));
  boxes = MailboxesWith(2);
  // With two elements the valid indexes are 1 and 2. Index 0 shows that counting does not start at
  // zero, and 3 is the first one past the end.
  for (long index : {0L, -1L, 3L}) {
    Variant item;
    EXPECT_EQ(E_INVALIDARG, boxes->get_Item(index, item.get())) << index;
    // The output is written on failure too: a caller that ignores the HRESULT finds a null object
    // and no leftover value.
    EXPECT_TRUE(IsNullUnknown(item.get())) << index;
  }
  Variant second;
  EXPECT_EQ(S_OK, boxes->get_Item(2, second.get()));
  ASSERT_EQ(VT_DISPATCH, V_VT(second.get()));
  EXPECT_EQ(L"2", TagOf(V_DISPATCH(second.get())));
  EXPECT_EQ(E_POINTER, boxes->get_Item(1, nullptr));
  EXPECT_EQ(E_POINTER, boxes->get_Count(nullptr));
}

TEST(CollectionsTest, DeleteMovesLaterElementsDownAndAnEarlierEnumeratorKeepsThem) {
  Ptr<IWFIMAP4Mailboxes> boxes = MailboxesWith(3);
  Ptr<IUnknown> unknown;
  // The enumerator must be taken before the deletion, since the test is about what it still shows
  // afterwards.
  ASSERT_EQ(S_OK, boxes->get__NewEnum(unknown.put()));
  Ptr<IEnumVARIANT> before = unknown.query<IEnumVARIANT>(IID_IEnumVARIANT);
  ASSERT_TRUE(before);
  // Both ends of the range for three elements: 0 and 4 are refused and remove nothing, which the
  // count of 2 after the one good deletion confirms.
  EXPECT_EQ(E_INVALIDARG, boxes->Delete(0));
  EXPECT_EQ(E_INVALIDARG, boxes->Delete(4));
  EXPECT_EQ(S_OK, boxes->Delete(2));
  long count = -1;
  ASSERT_EQ(S_OK, boxes->get_Count(&count));
  EXPECT_EQ(2, count);
  Variant moved;
  ASSERT_EQ(S_OK, boxes->get_Item(2, moved.get()));
  // Removing the element tagged "2" moves the one tagged "3" from index 3 to index 2.
  EXPECT_EQ(L"3", TagOf(V_DISPATCH(moved.get())));
  // The earlier enumerator still gives all three, the deleted one included, so it holds its own
  // references and is not disturbed by changes to the collection. The one made next sees only "1"
  // and "3".
  EXPECT_EQ((std::vector<std::wstring>{L"1", L"2", L"3"}), Tags(before.get()));
  ASSERT_EQ(S_OK, boxes->get__NewEnum(unknown.put()));
  Ptr<IEnumVARIANT> after = unknown.query<IEnumVARIANT>(IID_IEnumVARIANT);
  EXPECT_EQ((std::vector<std::wstring>{L"1", L"3"}), Tags(after.get()));
  // RemoveFirst and DeleteAll empty it; DeleteAll on an empty one is fine.
  EXPECT_EQ(S_OK, boxes->RemoveFirst());
  ASSERT_EQ(S_OK, boxes->get_Count(&count));
  EXPECT_EQ(1, count);
  EXPECT_EQ(S_OK, boxes->DeleteAll());
  ASSERT_EQ(S_OK, boxes->get_Count(&count));
  EXPECT_EQ(0, count);
  EXPECT_EQ(S_OK, boxes->DeleteAll());
  // Unlike Delete with a bad index, RemoveFirst on an empty collection succeeds and does nothing.
  EXPECT_EQ(S_OK, boxes->RemoveFirst());
}

TEST(CollectionsTest, NewElementsHaveTheirDefaultValues) {
  Ptr<IWFIMAP4Recipients> recipients = Create<IWFIMAP4Recipients>(CLSID_WFIMAP4Recipients, IID_IWFIMAP4Recipients);
  ASSERT_EQ(S_OK, recipients->AppendNew());
  Variant item;
  ASSERT_EQ(S_OK, recipients->get_Item(1, item.get()));
  Ptr<IWFIMAP4Recipient> recipient;
  ASSERT_EQ(S_OK, V_DISPATCH(item.get())->QueryInterface(IID_IWFIMAP4Recipient, recipient.put_void()));
  Bstr name, address, tag;
  ASSERT_EQ(S_OK, recipient->get_Name(name.put()));
  ASSERT_EQ(S_OK, recipient->get_Address(address.put()));
  ASSERT_EQ(S_OK, recipient->get_Tag(tag.put()));
  // By COM convention a null BSTR also means an empty string, so comparing the text alone would
  // not show the difference. The getter must hand out a real, empty string.
  EXPECT_FALSE(name.is_null());
  EXPECT_EQ(L"", name.str());
  EXPECT_EQ(L"", address.str());
  EXPECT_FALSE(tag.is_null());  // a null field reads as an empty string
  // Starting from -1 shows that the getter wrote the 0 itself.
  long type = -1;
  ASSERT_EQ(S_OK, recipient->get_Type(&type));
  EXPECT_EQ(0, type);

  Ptr<IWFIMAP4Envelope> envelope = Create<IWFIMAP4Envelope>(CLSID_WFIMAP4Envelope, IID_IWFIMAP4Envelope);
  long number = -1;
  // An envelope's Tag is a number, while those of mailboxes and recipients are texts. Writing -7
  // and reading it back shows that the sign is kept.
  ASSERT_EQ(S_OK, envelope->get_Tag(&number));
  EXPECT_EQ(0, number);
  ASSERT_EQ(S_OK, envelope->put_Tag(-7));
  ASSERT_EQ(S_OK, envelope->get_Tag(&number));
  EXPECT_EQ(-7, number);
  Bstr subject;
  ASSERT_EQ(S_OK, envelope->get_Subject(subject.put()));
  EXPECT_EQ(L"", subject.str());
  EXPECT_FALSE(subject.is_null());
  // The same recipients collection every time.
  Variant first, second;
  ASSERT_EQ(S_OK, envelope->get_Recipients(first.get()));
  ASSERT_EQ(S_OK, envelope->get_Recipients(second.get()));
  ASSERT_EQ(VT_DISPATCH, V_VT(first.get()));
  // Both variants hold their references at this point, so equal pointers mean one object and not
  // an address used twice.
  EXPECT_EQ(V_DISPATCH(first.get()), V_DISPATCH(second.get()));
  EXPECT_EQ(E_POINTER, envelope->get_Recipients(nullptr));
}

TEST(CollectionsTest, ScriptsEnumerateThroughDispatch) {
  Ptr<IWFIMAP4Mailboxes> boxes = MailboxesWith(2);
  // JScript asks for _NewEnum as a method.
  for (WORD flags : {WORD(DISPATCH_PROPERTYGET), WORD(DISPATCH_METHOD)}) {
    DISPPARAMS none{};
    Variant result;
    ASSERT_EQ(S_OK, boxes->Invoke(DISPID_NEWENUM, IID_NULL, 0, flags, &none, result.get(), nullptr, nullptr))
        << flags;
    // The enumerator comes as a plain unknown, not as a dispatch object, so the caller has to
    // query it for IEnumVARIANT.
    ASSERT_EQ(VT_UNKNOWN, V_VT(result.get()));
    Ptr<IEnumVARIANT> items;
    ASSERT_EQ(S_OK, V_UNKNOWN(result.get())->QueryInterface(IID_IEnumVARIANT, items.put_void()));
    EXPECT_EQ((std::vector<std::wstring>{L"1", L"2"}), Tags(items.get()));
  }
  // The component's own members are not for scripts.
  DISPID id = 0;
  // GetIDsOfNames takes pointers to writable text, although the name is only an input; the cast
  // satisfies the type.
  LPOLESTR name = const_cast<LPOLESTR>(L"Count");
  EXPECT_EQ(S_OK, boxes->GetIDsOfNames(IID_NULL, &name, 1, 0, &id));
  EXPECT_EQ(1, id);
}

TEST(CollectionsTest, ElementsOutliveTheirHoldersAndKeepTheModuleLoaded) {
  // Declared outside the block so that it is the last reference left: the main object, the
  // collection and the variants are released when the block ends.
  Ptr<IWFIMAP4Mailbox> kept;
  {
    Ptr<IWFIMAP4> main = CreateMain();
    Variant v;
    ASSERT_EQ(S_OK, main->get_Mailboxes(v.get()));
    Ptr<IWFIMAP4Mailboxes> boxes;
    ASSERT_EQ(S_OK, V_DISPATCH(v.get())->QueryInterface(IID_IWFIMAP4Mailboxes, boxes.put_void()));
    ASSERT_EQ(S_OK, boxes->AppendNew());
    Variant item;
    ASSERT_EQ(S_OK, boxes->get_Item(1, item.get()));
    ASSERT_EQ(S_OK, V_DISPATCH(item.get())->QueryInterface(IID_IWFIMAP4Mailbox, kept.put_void()));
    Bstr tag(L"kept");
    ASSERT_EQ(S_OK, kept->put_Tag(tag.get()));
  }
  // S_FALSE means that the module is still in use. Answering S_OK here would let COM unload the
  // code which the calls on the kept element below still need.
  EXPECT_EQ(S_FALSE, ComponentCanUnloadNow());
  Bstr tag;
  ASSERT_EQ(S_OK, kept->get_Tag(tag.put()));
  EXPECT_EQ(L"kept", tag.str());
}

}  // namespace
}  // namespace comtest

namespace comtest {
namespace {

TEST(CollectionsTest, PartsAttachmentsAndBodyStructuresThroughTheComponent) {
  Ptr<IWFIMAP4MimeParts> parts = Create<IWFIMAP4MimeParts>(CLSID_WFIMAP4MimeParts, IID_IWFIMAP4MimeParts);
  ASSERT_EQ(S_OK, parts->AppendNew());
  Variant item;
  ASSERT_EQ(S_OK, parts->get_Item(1, item.get()));
  Ptr<IWFIMAP4MimePart> part;
  ASSERT_EQ(S_OK, V_DISPATCH(item.get())->QueryInterface(IID_IWFIMAP4MimePart, part.put_void()));
  Bstr name, path, chunk;
  ASSERT_EQ(S_OK, part->get_Name(name.put()));
  EXPECT_FALSE(name.is_null());
  ASSERT_EQ(S_OK, part->get_TempFileName(path.put()));
  EXPECT_EQ(L"", path.str());
  // No content file: nothing to read, and no failure.
  EXPECT_EQ(S_OK, part->GetChunk(0, 10, chunk.put()));
  // Success without content gives a null string, unlike the text properties above, which give an
  // empty one.
  EXPECT_TRUE(chunk.is_null());
  // The same part accepts a length of 10, so the length itself is refused, even though there is no
  // content to read.
  EXPECT_EQ(E_INVALIDARG, part->GetChunk(0, 65535, chunk.put()));
  Variant none;
  // One element was appended, so 2 is the first index past the end; the failure looks the same as
  // in the mailbox collection.
  EXPECT_EQ(E_INVALIDARG, parts->get_Item(2, none.get()));
  EXPECT_TRUE(IsNullUnknown(none.get()));

  Ptr<IWFIMAP4Attachments> attachments =
      Create<IWFIMAP4Attachments>(CLSID_WFIMAP4Attachments, IID_IWFIMAP4Attachments);
  Variant empty;
  EXPECT_EQ(E_INVALIDARG, attachments->get_Item(0, empty.get()));
  EXPECT_TRUE(IsNullUnknown(empty.get()));
  ASSERT_EQ(S_OK, attachments->AppendNew());
  Variant shown;
  // Reads the part's Size by name, as a script would; only the success of the call matters here.
  // The attachment's Size below is also checked for its value.
  ASSERT_EQ(S_OK, GetProperty(V_DISPATCH(item.get()), L"Size", shown.get()));
  Variant attachment;
  ASSERT_EQ(S_OK, attachments->get_Item(1, attachment.get()));
  Variant size;
  ASSERT_EQ(S_OK, GetProperty(V_DISPATCH(attachment.get()), L"Size", size.get()));
  EXPECT_EQ(0, V_I4(size.get()));

  // A body-structure part made by a client has no node: every property
  // is empty, through the type library too.
  Ptr<IDispatch> structure = Create<IDispatch>(CLSID_WFIMAP4BodyStructurePart, IID_IDispatch);
  Variant sub;
  ASSERT_EQ(S_OK, GetProperty(structure.get(), L"SubPart", sub.get()));
  // A missing child is an empty variant and not a null object, so a client can tell from the type
  // alone that there is nothing to follow.
  EXPECT_EQ(VT_EMPTY, V_VT(sub.get()));
  Variant lines;
  ASSERT_EQ(S_OK, GetProperty(structure.get(), L"Lines", lines.get()));
  EXPECT_EQ(0, V_I4(lines.get()));
  Ptr<IUnknown> marshal;
  // An object that answers for IMarshal takes charge of how it is passed between apartments;
  // without it COM would use its standard marshaling.
  EXPECT_EQ(S_OK, structure->QueryInterface(IID_IMarshal, marshal.put_void()));
}

}  // namespace
}  // namespace comtest
