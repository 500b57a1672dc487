/*
 * Turns a parsed node tree into linked COM parts and answers property reads from the node each
 * part keeps. Build walks a sibling chain in a loop and passes each node to Keep, which calls
 * Build again for the first child. Stack use therefore grows with nesting depth, not with the
 * number of siblings.
 */
#include "objects/body_structure_part.h"

#include <climits>

#include "com/ansi_text.h"
#include "objects/new_object.h"

namespace wfobjects {

long LeadingNumber(const char* text) {
  if (text == nullptr) return 0;
  long value = 0;
  for (const char* p = text; *p >= '0' && *p <= '9'; ++p) {
    const int digit = *p - '0';
    // Tested before multiplying, so value never overflows. With a 32-bit long, 214748364 followed
    // by 7 still fits; followed by 8 the limit is 214748363 and LONG_MAX is returned.
    if (value > (LONG_MAX - digit) / 10) return LONG_MAX;
    value = value * 10 + digit;
  }
  return value;
}

HRESULT BodyStructurePart::FinalConstruct() {
  // This part is the outer unknown, so the marshaler shares its identity and lifetime.
  return CoCreateFreeThreadedMarshaler(ControllingUnknown(), marshaler_.put());
}

HRESULT BodyStructurePart::QueryAggregated(REFIID iid, void** out) {
  if (!IsEqualIID(iid, IID_IMarshal) || !marshaler_) return E_NOINTERFACE;
  return marshaler_->QueryInterface(iid, out);
}

BodyStructurePart::~BodyStructurePart() {
  // Siblings are let go one after the other instead of each releasing the
  // next from its destructor, so a structure with many parts cannot
  // exhaust the stack; a sibling a client still holds keeps the rest.
  wfcom::com_ptr<BodyStructurePart> next = std::move(next_sibling_);
  while (next && next->MayHoldLastReference()) {
    // Taking the link out first leaves next without a sibling, so its destructor has no chain to
    // follow when the assignment below releases it.
    wfcom::com_ptr<BodyStructurePart> after = std::move(next->next_sibling_);
    next = std::move(after);
  }
}

HRESULT BodyStructurePart::Build(std::unique_ptr<BodyStructureNode> root) {
  BodyStructurePart* part = this;
  std::unique_ptr<BodyStructureNode> node = std::move(root);
  while (node) {
    // Detached before Keep takes the node, which would otherwise carry the rest of the chain with
    // it.
    std::unique_ptr<BodyStructureNode> sibling = std::move(node->next_sibling);
    const HRESULT hr = part->Keep(std::move(node));
    if (FAILED(hr)) return hr;
    if (!sibling) break;
    part->next_sibling_ = NewObject<BodyStructurePart, IBodyStructurePart>();
    if (!part->next_sibling_) return E_OUTOFMEMORY;
    part = part->next_sibling_.get();
    node = std::move(sibling);
  }
  return S_OK;
}

HRESULT BodyStructurePart::Keep(std::unique_ptr<BodyStructureNode> node) {
  std::unique_ptr<BodyStructureNode> child = std::move(node->first_child);
  node_ = std::move(node);
  if (!child) return S_OK;
  first_child_ = NewObject<BodyStructurePart, IBodyStructurePart>();
  if (!first_child_) return E_OUTOFMEMORY;
  return first_child_->Build(std::move(child));
}

// A missing part gives S_OK with VT_EMPTY, which ends a client's walk; a present one carries a
// reference the caller must release.
HRESULT BodyStructurePart::Link(VARIANT* out, const wfcom::com_ptr<BodyStructurePart>& part) {
  return Boundary([&]() -> HRESULT {
    if (!out) return E_POINTER;
    VariantInit(out);
    if (!part) return S_OK;
    IBodyStructurePart* shown = part.get();
    shown->AddRef();
    V_VT(out) = VT_DISPATCH;
    V_DISPATCH(out) = shown;
    return S_OK;
  });
}

HRESULT BodyStructurePart::Text(BSTR* out, wfbase::ByteText BodyStructureNode::*field) {
  return Boundary([&]() -> HRESULT {
    if (!out) return E_POINTER;
    *out = nullptr;
    // An absent field leaves the result unset.
    if (!node_ || (node_.get()->*field).get() == nullptr) return S_OK;
    *out = wfcom::AnsiToNewBstr((node_.get()->*field).get());
    return *out ? S_OK : E_OUTOFMEMORY;
  });
}

HRESULT BodyStructurePart::Number(long* out, wfbase::ByteText BodyStructureNode::*field) {
  return Boundary([&]() -> HRESULT {
    if (!out) return E_POINTER;
    *out = node_ ? LeadingNumber((node_.get()->*field).get()) : 0;
    return S_OK;
  });
}

}  // namespace wfobjects
