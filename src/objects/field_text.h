// A data object's text field from an ANSI text of the engine: null stays
// null (the field is never set), anything else is converted up to its
// first NUL. Memory running out throws std::bad_alloc, which ends the
// filling of that object.
#pragma once

#include <new>

#include "com/ansi_text.h"
#include "com/unique_handles.h"

namespace wfobjects {

inline wfcom::unique_bstr FieldText(const char* text) {
  wfcom::unique_bstr field;
  if (text == nullptr) return field;
  field.reset(wfcom::AnsiToNewBstr(text));
  if (!field) throw std::bad_alloc();
  return field;
}

}  // namespace wfobjects
