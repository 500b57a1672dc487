#include "secure/class_table.h"

#include <iterator>

#include "secure/secure_channel_object.h"
#include "secure/wfsecure.h"

namespace wfsecure {
namespace {

// The apartment model, as the component that uses it; the engine calls the
// channel's table from its own threads, which the channel allows for.
constexpr wfcom::ClassRegistration kClasses[] = {
    {&CLSID_WFSecureChannel, L"Wrenfold.SecureChannel.1", L"Wrenfold.SecureChannel",
     L"Wrenfold Secure Channel Object", L"Wrenfold Secure Channel Object", L"Apartment",
     wfcom::kCurVer | wfcom::kProgrammable | wfcom::kSafeForScripting | wfcom::kTypeLibReference,
     &wfcom::CreateInstance<SecureChannelObject>},
};

}  // namespace

wfcom::ClassList Classes() { return wfcom::ClassList{kClasses, std::size(kClasses)}; }

}  // namespace wfsecure
