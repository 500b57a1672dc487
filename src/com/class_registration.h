// What a server module registers and serves for each of its classes: one
// row a class, in a table of the module's (the order of the rows is the
// order of registration). com/class_factory.h serves the rows,
// com/server_registration.h writes them to the registry.
#pragma once

#include <windows.h>
#include <objbase.h>

#include <cstddef>

namespace wfcom {

// Creates a new object of a class. outer is the controlling unknown of an
// aggregate or null; with an outer object iid is IID_IUnknown and the
// result is the new object's inner unknown.
using CreateInstanceFn = HRESULT (*)(IUnknown* outer, REFIID iid, void** out);

// What registration writes besides the ProgID and class keys.
enum RegistrationExtra : unsigned {
  kNoExtras = 0,
  kCurVer = 1,                 // the version-independent ProgID names the versioned one
  kProgrammable = 2,           // empty "Programmable" subkey of the class
  kSafeForScripting = 4,       // "Implemented Categories": safe for scripting and initializing
  kTypeLibReference = 8,       // "TypeLib" subkey = the library identifier
};

struct ClassRegistration {
  const CLSID* clsid;
  const wchar_t* versioned_progid;
  const wchar_t* progid;
  const wchar_t* progid_description;  // default value of both ProgID keys
  const wchar_t* class_description;   // default value of the class key
  const wchar_t* threading_model;
  unsigned extras;
  CreateInstanceFn create;
};

// A module's table of classes.
struct ClassList {
  const ClassRegistration* rows;
  size_t count;
};

}  // namespace wfcom
