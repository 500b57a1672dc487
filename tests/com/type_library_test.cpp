// The registered type library against the published interface shape:
// DISPIDs, v-table slots, parameter names, types and flags, help strings.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "com_test_support.h"
#include "member_table.h"

namespace comtest {
namespace {

// Each test gets its own load of the registered library and walks from library_ to the type
// information it needs, so no test depends on another having run.
class TypeLibraryTest : public testing::Test {
 protected:
  void SetUp() override {
    // LoadRegTypeLib finds the library through the registry by GUID, version and language, so it
    // has to be registered before these tests run. A fatal failure here keeps the test body from
    // running with an empty library_.
    ASSERT_EQ(S_OK, LoadRegTypeLib(LIBID_WRENFOLDIMAP4Lib, 5, 0, 0x409, library_.put()));
  }

  // The v-table half of the dual interface.
  Ptr<ITypeInfo> MainInterface() {
    Ptr<ITypeInfo> dispatch_info;
    EXPECT_EQ(S_OK, library_->GetTypeInfoOfGuid(IID_IWFIMAP4, dispatch_info.put()));
    if (!dispatch_info) return {};
    Ptr<ITypeInfo> interface_info;
    HREFTYPE ref = 0;
    // For a dual interface the index -1 is special: from the dispatch half it leads to the v-table
    // half of the same interface. If that fails, the returned pointer stays empty, and the callers
    // stop on it with ASSERT_TRUE.
    if (SUCCEEDED(dispatch_info->GetRefTypeOfImplType(-1, &ref))) {
      dispatch_info->GetRefTypeInfo(ref, interface_info.put());
    }
    return interface_info;
  }

  std::wstring DocString(ITypeInfo* info, MEMBERID member) {
    Bstr doc;
    // Only the help string is requested; the name and the help file are passed as null.
    // MEMBERID_NIL as the member asks for the help string of the type itself.
    info->GetDocumentation(member, nullptr, doc.put(), nullptr, nullptr);
    return doc.str();
  }

  Ptr<ITypeLib> library_;
};

// Spells a parameter type in the short form the member table uses, with a star for a pointer
// followed by a letter for the base type. VT_I4 gives "l" and a pointer to VT_BSTR gives "*s". One
// pointer level is unwrapped, so a pointer to a pointer comes out as "*?26", which names the
// unexpected type in the failure text.
std::string TypeCode(const TYPEDESC& type) {
  std::string prefix;
  const TYPEDESC* t = &type;
  if (t->vt == VT_PTR) {
    prefix = "*";
    t = t->lptdesc;
  }
  switch (t->vt) {
    case VT_BSTR: return prefix + "s";
    case VT_I4: return prefix + "l";
    case VT_VARIANT: return prefix + "v";
    default: return prefix + "?" + std::to_string(t->vt);
  }
}

TEST_F(TypeLibraryTest, LibraryAttributes) {
  TLIBATTR* attributes = nullptr;
  ASSERT_EQ(S_OK, library_->GetLibAttr(&attributes));
  EXPECT_EQ(5, attributes->wMajorVerNum);
  EXPECT_EQ(0, attributes->wMinorVerNum);
  EXPECT_EQ(0x409u, attributes->lcid);
  // SYS_WIN32 marks a library built for 32-bit Windows; a 64-bit one would report SYS_WIN64.
  EXPECT_EQ(SYS_WIN32, attributes->syskind);
  library_->ReleaseTLibAttr(attributes);

  Bstr name, doc;
  // The index -1 asks for the documentation of the library itself, not of one of its types.
  ASSERT_EQ(S_OK, library_->GetDocumentation(-1, name.put(), doc.put(), nullptr, nullptr));
  EXPECT_EQ(L"WRENFOLDIMAP4Lib", name.str());
  EXPECT_EQ(L"Wrenfold IMAP4 Type Library", doc.str());
}

TEST_F(TypeLibraryTest, InterfaceIsDualWithItsHelpString) {
  Ptr<ITypeInfo> info;
  ASSERT_EQ(S_OK, library_->GetTypeInfoOfGuid(IID_IWFIMAP4, info.put()));
  TYPEATTR* attributes = nullptr;
  ASSERT_EQ(S_OK, info->GetTypeAttr(&attributes));
  EXPECT_TRUE(attributes->wTypeFlags & TYPEFLAG_FDUAL);
  // The attributes belong to the type information and go back to it before the pointer is reused
  // for the v-table half below.
  info->ReleaseTypeAttr(attributes);
  EXPECT_EQ(L"Wrenfold IMAP4 Interface", DocString(info.get(), MEMBERID_NIL));

  // The v-table half is marshalled through the type library.
  Ptr<ITypeInfo> vtable = MainInterface();
  ASSERT_TRUE(vtable);
  ASSERT_EQ(S_OK, vtable->GetTypeAttr(&attributes));
  EXPECT_EQ(TKIND_INTERFACE, attributes->typekind);
  EXPECT_TRUE(attributes->wTypeFlags & TYPEFLAG_FDUAL);
  EXPECT_TRUE(attributes->wTypeFlags & TYPEFLAG_FOLEAUTOMATION);
  vtable->ReleaseTypeAttr(attributes);
}

TEST_F(TypeLibraryTest, MembersInVtableOrderWithDispidsAndParameters) {
  Ptr<ITypeInfo> info = MainInterface();
  ASSERT_TRUE(info);
  TYPEATTR* attributes = nullptr;
  ASSERT_EQ(S_OK, info->GetTypeAttr(&attributes));
  // The count is copied out because the attributes may not be read after ReleaseTypeAttr.
  const UINT function_count = attributes->cFuncs;
  info->ReleaseTypeAttr(attributes);

  const auto& members = MainInterfaceMembers();
  // Fatal on purpose: the loop uses one index for both the table and the library, so a shorter
  // table would be read past its end.
  ASSERT_EQ(members.size(), function_count);
  // Row i of the table must describe function i, which makes the order of the table part of the
  // contract. With 4-byte pointers function 0 sits at offset 28 and function 2 at offset 36.
  for (UINT i = 0; i < function_count; ++i) {
    const MemberShape& expected = members[i];
    SCOPED_TRACE(testing::Message() << "slot " << i << " " << Narrow(expected.name));
    FUNCDESC* function = nullptr;
    ASSERT_EQ(S_OK, info->GetFuncDesc(i, &function));
    EXPECT_EQ(expected.dispid, function->memid);
    // A property's get and put share one DISPID, so the invocation kind is what tells their slots
    // apart.
    EXPECT_EQ(expected.kind, function->invkind);
    // IDispatch's seven slots come first.
    EXPECT_EQ(static_cast<SHORT>((7 + i) * sizeof(void*)), function->oVft);
    // In the v-table half the return value is the HRESULT; what a script sees as the result
    // travels through a parameter marked as retval.
    EXPECT_EQ(VT_HRESULT, function->elemdescFunc.tdesc.vt);
    ASSERT_EQ(expected.params.size(), static_cast<size_t>(function->cParams));

    // GetNames puts the member's name first and the parameter names after it, so eight entries
    // leave room for seven parameters.
    BSTR names[8] = {};
    UINT name_count = 0;
    ASSERT_EQ(S_OK, info->GetNames(function->memid, names, 8, &name_count));
    // GetNames answers by DISPID and so describes a property's get; the
    // put's value parameter has no name of its own to compare.
    std::wstring member_name(names[0]);
    EXPECT_EQ(expected.name, member_name);
    for (size_t p = 0; p < expected.params.size(); ++p) {
      const ELEMDESC& param = function->lprgelemdescParam[p];
      SCOPED_TRACE(testing::Message() << "parameter " << p);
      EXPECT_EQ(expected.params[p].type, TypeCode(param.tdesc));
      // The star in the table's type code doubles as the direction. A "*l" must be out and retval
      // but not in, while a plain "s" must be in and neither of the others.
      const bool is_result = expected.params[p].type[0] == '*';
      const USHORT flags = param.paramdesc.wParamFlags;
      EXPECT_EQ(is_result, (flags & PARAMFLAG_FRETVAL) != 0);
      EXPECT_EQ(is_result, (flags & PARAMFLAG_FOUT) != 0);
      EXPECT_EQ(!is_result, (flags & PARAMFLAG_FIN) != 0);
    }
    if (expected.kind != INVOKE_PROPERTYPUT && expected.kind != INVOKE_PROPERTYPUTREF) {
      // Three parameters give four names, since entry 0 is the member. The check is fatal because
      // the loop below reads names[1 + p].
      ASSERT_EQ(1 + expected.params.size(), name_count);
      for (size_t p = 0; p < expected.params.size(); ++p) {
        EXPECT_EQ(std::wstring(expected.params[p].name), std::wstring(names[1 + p]));
      }
    }
    // The caller owns the strings GetNames returns; name_count says how many were filled in.
    for (UINT n = 0; n < name_count; ++n) SysFreeString(names[n]);
    info->ReleaseFuncDesc(function);
  }
}

TEST_F(TypeLibraryTest, RetiredDispidsStayUnused) {
  Ptr<ITypeInfo> info = MainInterface();
  ASSERT_TRUE(info);
  std::set<DISPID> used;
  // The table is checked along with the library, so a retired number entered in both still fails
  // here.
  for (const MemberShape& member : MainInterfaceMembers()) used.insert(member.dispid);
  for (DISPID retired : {30, 31, 48}) {
    EXPECT_EQ(0u, used.count(retired));
    BSTR name = nullptr;
    UINT count = 0;
    EXPECT_EQ(TYPE_E_ELEMENTNOTFOUND, info->GetNames(retired, &name, 1, &count)) << retired;
    EXPECT_EQ(0u, count);
  }
}

TEST_F(TypeLibraryTest, CopyMessagesOptionalArgumentsHaveDefaults) {
  Ptr<ITypeInfo> info = MainInterface();
  ASSERT_TRUE(info);
  const auto& members = MainInterfaceMembers();
  // The position in the table serves as the function index, which relies on both having the same
  // order. If the name is not found, index ends at the table's size, past the last function, and
  // GetFuncDesc fails.
  UINT index = 0;
  while (index < members.size() && std::wstring(members[index].name) != L"CopyMessages") ++index;
  FUNCDESC* function = nullptr;
  ASSERT_EQ(S_OK, info->GetFuncDesc(index, &function));
  ASSERT_EQ(5, function->cParams);
  struct Expected {
    int param;
    LONG default_value;
  };
  // Parameters count from zero: the third defaults to -1 and the fourth to 0.
  for (Expected e : {Expected{2, -1}, Expected{3, 0}}) {
    SCOPED_TRACE(e.param);
    const PARAMDESC& desc = function->lprgelemdescParam[e.param].paramdesc;
    EXPECT_TRUE(desc.wParamFlags & PARAMFLAG_FOPT);
    // pparamdescex has meaning only when this flag is set, so both checks are fatal and come
    // before the pointer is followed.
    ASSERT_TRUE(desc.wParamFlags & PARAMFLAG_FHASDEFAULT);
    ASSERT_NE(nullptr, desc.pparamdescex);
    VARIANT value;
    VariantInit(&value);
    // The default may be stored as another integer type, so it is converted to VT_I4 before its
    // value is compared.
    ASSERT_EQ(S_OK, VariantChangeType(&value, &desc.pparamdescex->varDefaultValue, 0, VT_I4));
    EXPECT_EQ(e.default_value, V_I4(&value));
  }
  for (int required : {0, 1}) {
    EXPECT_FALSE(function->lprgelemdescParam[required].paramdesc.wParamFlags & PARAMFLAG_FOPT);
  }
  info->ReleaseFuncDesc(function);
}

TEST_F(TypeLibraryTest, MemberHelpStrings) {
  Ptr<ITypeInfo> info = MainInterface();
  ASSERT_TRUE(info);
  const struct {
    DISPID dispid;
    const wchar_t* help;
  } cases[] = {
      {1, L"Used to connect to the mail server."},
      {2, L"Port of IMAP Server"},
      {27, L"Appends Message to server"},
      {28, L"CopyMessages to another mailbox"},
      {29, L"Closes the currently selected mailbox."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.help, DocString(info.get(), c.dispid)) << c.dispid;
  }
}

TEST_F(TypeLibraryTest, EventInterface) {
  Ptr<ITypeInfo> info;
  ASSERT_EQ(S_OK, library_->GetTypeInfoOfGuid(DIID__IWFIMAP4Events, info.put()));
  TYPEATTR* attributes = nullptr;
  ASSERT_EQ(S_OK, info->GetTypeAttr(&attributes));
  // The event interface is a plain dispinterface without a v-table half, so its own type
  // information is read directly and MainInterface is not involved.
  EXPECT_EQ(TKIND_DISPATCH, attributes->typekind);
  EXPECT_FALSE(attributes->wTypeFlags & TYPEFLAG_FDUAL);
  info->ReleaseTypeAttr(attributes);

  const struct {
    DISPID dispid;
    std::vector<std::wstring> names;
    std::vector<VARTYPE> types;
  } events[] = {
      {1, {L"Status", L"nEvent", L"nValue1", L"nValue2"}, {VT_I4, VT_I4, VT_I4}},
      {2, {L"OnAlert", L"strMessage"}, {VT_BSTR}},
  };
  for (const auto& e : events) {
    SCOPED_TRACE(e.dispid);
    BSTR names[8] = {};
    UINT count = 0;
    ASSERT_EQ(S_OK, info->GetNames(e.dispid, names, 8, &count));
    // Status with its three values has four names. A different count must stop the test, because
    // the loop indexes the expected names by it.
    ASSERT_EQ(e.names.size(), count);
    for (UINT n = 0; n < count; ++n) {
      EXPECT_EQ(e.names[n], std::wstring(names[n]));
      SysFreeString(names[n]);
    }
    MEMBERID id = e.dispid;
    LPOLESTR name = const_cast<LPOLESTR>(e.names[0].c_str());
    // The lookup must also work the other way, from the name to the DISPID. The cast above is
    // needed because GetIDsOfNames takes a non-const string, though it only reads it.
    ASSERT_EQ(S_OK, info->GetIDsOfNames(&name, 1, &id));
    EXPECT_EQ(e.dispid, id);
  }
}

TEST_F(TypeLibraryTest, CoclassNamesDefaultInterfaceAndDefaultSource) {
  Ptr<ITypeInfo> info;
  ASSERT_EQ(S_OK, library_->GetTypeInfoOfGuid(CLSID_WrenfoldIMAP4, info.put()));
  Bstr name;
  Bstr doc;
  ASSERT_EQ(S_OK, info->GetDocumentation(MEMBERID_NIL, name.put(), doc.put(), nullptr, nullptr));
  EXPECT_EQ(L"WrenfoldIMAP4", name.str());
  EXPECT_EQ(L"Wrenfold IMAP4 Object", doc.str());

  TYPEATTR* attributes = nullptr;
  ASSERT_EQ(S_OK, info->GetTypeAttr(&attributes));
  EXPECT_EQ(TKIND_COCLASS, attributes->typekind);
  // This flag tells clients that the class can be created by its CLSID.
  EXPECT_TRUE(attributes->wTypeFlags & TYPEFLAG_FCANCREATE);
  ASSERT_EQ(2, attributes->cImplTypes);
  info->ReleaseTypeAttr(attributes);

  // The rows follow the order in which the coclass lists its interfaces. FSOURCE marks one that
  // the object calls on its clients instead of implementing it, so each direction has its own
  // default.
  const struct {
    const GUID* guid;
    INT flags;
  } implemented[] = {
      {&IID_IWFIMAP4, IMPLTYPEFLAG_FDEFAULT},
      {&DIID__IWFIMAP4Events, IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE},
  };
  for (UINT i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    INT flags = 0;
    ASSERT_EQ(S_OK, info->GetImplTypeFlags(i, &flags));
    EXPECT_EQ(implemented[i].flags, flags);
    HREFTYPE ref = 0;
    // A coclass refers to its interfaces by handle: the index gives the handle, the handle gives
    // the type information, and the GUID is read from there.
    ASSERT_EQ(S_OK, info->GetRefTypeOfImplType(i, &ref));
    Ptr<ITypeInfo> referenced;
    ASSERT_EQ(S_OK, info->GetRefTypeInfo(ref, referenced.put()));
    TYPEATTR* referenced_attributes = nullptr;
    ASSERT_EQ(S_OK, referenced->GetTypeAttr(&referenced_attributes));
    EXPECT_TRUE(IsEqualGUID(*implemented[i].guid, referenced_attributes->guid));
    referenced->ReleaseTypeAttr(referenced_attributes);
  }
}

}  // namespace
}  // namespace comtest
