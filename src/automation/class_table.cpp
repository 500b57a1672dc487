#include "automation/class_table.h"

#include <iterator>

#include "automation/wfimap4.h"
#include "automation/wfimap4_object.h"

namespace wfauto {
namespace {

constexpr ClassRegistration kClasses[] = {
    {&CLSID_WrenfoldIMAP4, L"Wrenfold.IMAP4.5", L"Wrenfold.IMAP4", L"Wrenfold IMAP4 Object",
     L"Wrenfold IMAP4 Object", L"Apartment",
     kCurVer | kProgrammable | kSafeForScripting | kTypeLibReference,
     &wfcom::CreateInstance<WfImap4Object>},
};

}  // namespace

const ClassRegistration* ClassTable() { return kClasses; }
size_t ClassCount() { return std::size(kClasses); }

const ClassRegistration* FindClass(REFCLSID clsid) {
  for (const ClassRegistration& row : kClasses) {
    if (IsEqualCLSID(*row.clsid, clsid)) return &row;
  }
  return nullptr;
}

}  // namespace wfauto
