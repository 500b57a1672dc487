// The classes this module serves: what its class objects create and what
// registration writes for each, one row a class; the order of the rows
// is the order of registration.
#pragma once

#include <windows.h>
#include <objbase.h>

#include "com/class_registration.h"

namespace wfauto {

using CreateInstanceFn = wfcom::CreateInstanceFn;
using RegistrationExtra = wfcom::RegistrationExtra;
using ClassRegistration = wfcom::ClassRegistration;
using wfcom::kNoExtras;
using wfcom::kCurVer;
using wfcom::kProgrammable;
using wfcom::kSafeForScripting;
using wfcom::kTypeLibReference;

// The table and its length.
const ClassRegistration* ClassTable();
size_t ClassCount();

}  // namespace wfauto
