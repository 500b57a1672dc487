// Helpers of the body-structure tests: the tree of parts read through
// IDispatch, walked depth first into one line, and DownloadMessagePart.
#pragma once

#include <string>

#include "com_test_support.h"

namespace comtest {

// A new reference to object (null for null).
Ptr<IDispatch> Hold(IDispatch* object);
// RootBodyStructurePart; null when it is not an object.
Ptr<IDispatch> RootPart(IWFIMAP4* object);
// SubPart or NextPart; null, checked to be an empty VARIANT, when none.
Ptr<IDispatch> Link(IDispatch* part, const wchar_t* name);
// A part's text (an absent one reads as empty through IDispatch) and
// number properties.
std::string PartField(IDispatch* part, const wchar_t* name);
long PartNumber(IDispatch* part, const wchar_t* name);
// Depth first: "number type/subtype size lines;" for part, its children
// and its following siblings.
void Walk(IDispatch* part, std::string& out);
// DownloadMessagePart(id, uid, item).
std::wstring PartText(IWFIMAP4* object, long id, long uid, const wchar_t* item);

}  // namespace comtest
