// One node of a fetched body structure (WFIMAP4BodyStructurePart), with
// its first part (SubPart) and next sibling (NextPart) as objects of the
// same class. The tree mirrors the engine's node tree: Build takes the
// nodes over, each object keeping its own node with its links cut, so
// every object frees only its own. The tree is read-only once built and
// aggregates the free-threaded marshaler: any thread may call it directly.
//
// A part made without a node (the main object's root before the first
// download, or one a client creates) has every property empty.
#pragma once

#include <memory>

#include "automation/wfimap4.h"
#include "com/com_ptr.h"
#include "com/dispatch_object.h"
#include "com/unique_handles.h"
#include "imap/body_structure.h"

namespace wfobjects {

class BodyStructurePart final
    : public wfcom::DispatchObject<BodyStructurePart, IBodyStructurePart> {
 public:
  ~BodyStructurePart();

  STDMETHODIMP get_SubPart(VARIANT* pVal) override { return Link(pVal, first_child_); }
  STDMETHODIMP get_NextPart(VARIANT* pVal) override { return Link(pVal, next_sibling_); }
  STDMETHODIMP get_ContentType(BSTR* pVal) override { return Text(pVal, &BodyStructureNode::type); }
  STDMETHODIMP get_ContentSubType(BSTR* pVal) override {
    return Text(pVal, &BodyStructureNode::subtype);
  }
  STDMETHODIMP get_Size(long* pVal) override { return Number(pVal, &BodyStructureNode::size); }
  STDMETHODIMP get_Lines(long* pVal) override { return Number(pVal, &BodyStructureNode::lines); }
  STDMETHODIMP get_ContentID(BSTR* pVal) override { return Text(pVal, &BodyStructureNode::id); }
  STDMETHODIMP get_IMAPPartID(BSTR* pVal) override {
    return Text(pVal, &BodyStructureNode::part_number);
  }
  STDMETHODIMP get_Disposition(BSTR* pVal) override {
    return Text(pVal, &BodyStructureNode::disposition);
  }
  STDMETHODIMP get_Description(BSTR* pVal) override {
    return Text(pVal, &BodyStructureNode::description);
  }

  HRESULT FinalConstruct();
  HRESULT QueryAggregated(REFIID iid, void** out);

  // Takes root and everything under and after it over into a tree of
  // parts under this one (this part gets root). On a failure to make a
  // part, the rest of the tree is not built (its nodes are freed) and the
  // HRESULT is returned.
  HRESULT Build(std::unique_ptr<BodyStructureNode> root);

 private:
  HRESULT Link(VARIANT* out, const wfcom::com_ptr<BodyStructurePart>& part);
  HRESULT Text(BSTR* out, wfbase::ByteText BodyStructureNode::*field);
  HRESULT Number(long* out, wfbase::ByteText BodyStructureNode::*field);
  // This part's own node, and its next siblings' built in a loop (a
  // multipart may have any number of parts); children through Build,
  // whose depth the parser bounds.
  HRESULT Keep(std::unique_ptr<BodyStructureNode> node);

  wfcom::com_ptr<IUnknown> marshaler_;  // the free-threaded marshaler's inner unknown
  std::unique_ptr<BodyStructureNode> node_;  // its links are always null
  wfcom::com_ptr<BodyStructurePart> first_child_;
  wfcom::com_ptr<BodyStructurePart> next_sibling_;
};

// A size or line-count text as a number: its leading decimal digits, 0
// when it is absent or starts with none; a value past LONG_MAX stays there.
long LeadingNumber(const char* text);

}  // namespace wfobjects
