/*
 * Flattens a message's body structure, read through IDispatch, into one comparable line; failed
 * property reads are recorded as test failures without ending the walk.
 */
#include "body_structure_walk.h"

#include <gtest/gtest.h>

namespace comtest {

Ptr<IDispatch> Hold(IDispatch* object) {
  Ptr<IDispatch> out;
  if (object) object->QueryInterface(IID_IDispatch, out.put_void());
  return out;
}

Ptr<IDispatch> RootPart(IWFIMAP4* object) {
  Variant v;
  EXPECT_EQ(S_OK, object->get_RootBodyStructurePart(v.get()));
  Ptr<IDispatch> out;
  // Hold takes a reference of its own, since v releases the one it carries on return.
  if (V_VT(v.get()) == VT_DISPATCH) out = Hold(V_DISPATCH(v.get()));
  return out;
}

Ptr<IDispatch> Link(IDispatch* part, const wchar_t* name) {
  Variant v;
  EXPECT_EQ(S_OK, GetProperty(part, name, v.get()));
  Ptr<IDispatch> out;
  if (V_VT(v.get()) == VT_DISPATCH) out = Hold(V_DISPATCH(v.get()));
  else EXPECT_EQ(VT_EMPTY, V_VT(v.get()));
  return out;
}

std::string PartField(IDispatch* part, const wchar_t* name) {
  Variant v;
  EXPECT_EQ(S_OK, GetProperty(part, name, v.get()));
  if (V_VT(v.get()) != VT_BSTR) return "<not text>";
  // Taking the length from the BSTR keeps any embedded NULs in the text.
  return Narrow(std::wstring(V_BSTR(v.get()), SysStringLen(V_BSTR(v.get()))));
}

long PartNumber(IDispatch* part, const wchar_t* name) {
  Variant v;
  EXPECT_EQ(S_OK, GetProperty(part, name, v.get()));
  // -12345 makes a wrong type visible in the walked line, where 0 would pass for a real size.
  return V_VT(v.get()) == VT_I4 ? V_I4(v.get()) : -12345;
}

void Walk(IDispatch* part, std::string& out) {
  for (Ptr<IDispatch> at = Hold(part); at; at = Link(at.get(), L"NextPart")) {
    // An empty part number leaves a leading space, as in " text/plain 354 16;".
    out += PartField(at.get(), L"IMAPPartID") + " " + PartField(at.get(), L"ContentType") + "/" +
           PartField(at.get(), L"ContentSubType") + " " + std::to_string(PartNumber(at.get(), L"Size")) + " " +
           std::to_string(PartNumber(at.get(), L"Lines")) + ";";
    // Children come before the next sibling, so 2.1 directly follows 2; recursion goes only as
    // deep as the nesting.
    if (Ptr<IDispatch> child = Link(at.get(), L"SubPart")) Walk(child.get(), out);
  }
}

std::wstring PartText(IWFIMAP4* object, long id, long uid, const wchar_t* item) {
  Bstr part_id(item);
  Bstr text;
  EXPECT_EQ(S_OK, object->DownloadMessagePart(id, uid, part_id.get(), text.put()));
  return text.str();
}

}  // namespace comtest
