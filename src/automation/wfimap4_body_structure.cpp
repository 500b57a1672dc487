// Body structures and single body sections: DownloadBodyStructure (a
// request; the tree of parts it leaves is RootBodyStructurePart) and
// DownloadMessagePart, which calls the engine from the client's thread.
#include <cstdio>
#include <string>

#include "automation/wfimap4_object.h"
#include "com/ansi_text.h"
#include "com/member_shapes.h"
#include "dispatch/request_record.h"
#include "dispatch/result_codes.h"
#include "imap/envelope_record.h"
#include "objects/new_object.h"

namespace wfauto {

using wfdispatch::RequestRecord;

namespace {

constexpr char kBodyStructureItem[] = "BODYSTRUCTURE";
// The result of a FETCH that brought no structure.
constexpr int32_t kResultNoBodyStructure = 110;

// A message number or UID as a one-message set.
std::string MessageSet(long number) {
  char text[16];
  std::snprintf(text, sizeof text, "%ld", number);
  return text;
}

}  // namespace

HRESULT WfImap4Object::DownloadBodyStructureRequest(RequestRecord& record) noexcept {
  try {
    EnvelopeRecord* fetched = nullptr;
    const uint32_t code = ImapFetch(engine_.get(), MessageSet(static_cast<long>(record.arg[0])).c_str(),
                                    kBodyStructureItem, &fetched, record.arg[1]);
    if (code != 0) {
      char line[64];
      std::snprintf(line, sizeof line, "-ERR downloading IMAP Body Structure. %i", static_cast<int>(code));
      LogError(line);
      record.result2 = static_cast<int32_t>(code);
      return S_OK;
    }
    if (fetched == nullptr || !fetched->body_structure) {
      LogError("-ERR downloading IMAP Body Structure.");
      record.result2 = kResultNoBodyStructure;
      return S_OK;
    }
    root_part_.reset();
    root_part_ = wfobjects::NewObject<wfobjects::BodyStructurePart, IBodyStructurePart>();
    if (!root_part_) return E_OUTOFMEMORY;
    // The tree is the part's from here on; the record no longer has it.
    record.result2 = 0;
    return root_part_->Build(std::move(fetched->body_structure));
  } catch (...) {
    record.result2 = wfdispatch::kResultFailure;
    return S_OK;
  }
}

STDMETHODIMP WfImap4Object::DownloadBodyStructure(long nID, long bUID, long* rVal) {
  return Boundary([&]() -> HRESULT {
    if (!rVal) return E_POINTER;
    *rVal = 0;
    RequestRecord record{};
    record.arg[0] = static_cast<uint32_t>(nID);
    record.arg[1] = static_cast<uint32_t>(bUID);
    return Request(wfdispatch::kRequestDownloadBodyStructure, record, rVal, [] {});
  });
}

STDMETHODIMP WfImap4Object::get_RootBodyStructurePart(VARIANT* pVal) {
  return Boundary([&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    VariantInit(pVal);
    return wfcom::RunGuarded(busy_, [&] {
      if (root_part_) {
        IBodyStructurePart* root = root_part_.get();
        root->AddRef();
        V_VT(pVal) = VT_DISPATCH;
        V_DISPATCH(pVal) = root;
      }
      return S_OK;
    });
  });
}

STDMETHODIMP WfImap4Object::DownloadMessagePart(long nID, long bUID, BSTR strPartID, BSTR* rVal) {
  return Boundary([&]() -> HRESULT {
    if (!rVal) return E_POINTER;
    *rVal = nullptr;
    std::string item;
    if (strPartID != nullptr && !wfcom::BstrToAnsi(strPartID, item)) return E_OUTOFMEMORY;
    // No request and no busy flag: while a request runs, the engine
    // refuses this second command and its text says so.
    EnvelopeRecord* fetched = nullptr;
    const uint32_t code = ImapFetch(engine_.get(), MessageSet(nID).c_str(), item.c_str(), &fetched,
                                    static_cast<uint32_t>(bUID));
    const char* text = nullptr;
    if (code == 0 && fetched != nullptr) {
      if (fetched->section_content.get() != nullptr) {
        text = fetched->section_content.get();
      } else if (fetched->text.get() != nullptr) {
        text = fetched->text.get();
      }
    }
    std::string failure;
    if (text == nullptr) {
      failure = "-ERR ";
      if (const char* error = ImapGetLastErrorText(engine_.get())) failure += error;
      text = failure.c_str();
    }
    *rVal = wfcom::AnsiToNewBstr(text);
    return *rVal != nullptr ? S_OK : E_OUTOFMEMORY;
  });
}

}  // namespace wfauto
