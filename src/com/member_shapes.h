// The shapes most interface members take, each with the boundary rules
// of an entry point: a null out-parameter gives E_POINTER, and an
// out-parameter is cleared before any work, so a failure never leaves a
// client with a stale value.
//
// Guarded members take a gate, the object's busy flag: anything with
//   bool ClaimBusy();  void ReleaseBusy();
// While a request holds it they return E_ACCESSDENIED at once.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <string>
#include <utility>

#include "base/scope_exit.h"
#include "com/ansi_text.h"
#include "com/bstr_copy.h"
#include "com/unique_handles.h"

namespace wfcom {

// *out = read().
template <class T, class Read>
HRESULT GetValue(T* out, Read&& read) {
  if (!out) return E_POINTER;
  *out = T{};
  *out = read();
  return S_OK;
}

// Runs work (which returns an HRESULT) while holding the gate.
template <class Gate, class Work>
HRESULT RunGuarded(Gate& gate, Work&& work) {
  if (!gate.ClaimBusy()) return E_ACCESSDENIED;
  wfbase::ScopeExit release([&] { gate.ReleaseBusy(); });
  return work();
}

// *out = read(), read while holding the gate.
template <class Gate, class T, class Read>
HRESULT GetGuarded(Gate& gate, T* out, Read&& read) {
  if (!out) return E_POINTER;
  *out = T{};
  return RunGuarded(gate, [&] {
    *out = read();
    return S_OK;
  });
}

// write() while holding the gate.
template <class Gate, class Write>
HRESULT PutGuarded(Gate& gate, Write&& write) {
  return RunGuarded(gate, [&] {
    write();
    return S_OK;
  });
}

// A copy of a string field; a field never set (null) gives an empty string.
inline HRESULT GetString(BSTR* out, BSTR field) {
  if (!out) return E_POINTER;
  *out = nullptr;
  unique_bstr copy;
  if (!CopyStringOrEmpty(field, copy)) return E_OUTOFMEMORY;
  *out = copy.release();
  return S_OK;
}

// Replaces a string field with a copy of value (null allowed).
inline HRESULT PutString(BSTR value, unique_bstr& field) {
  unique_bstr copy;
  if (!CopyString(value, copy)) return E_OUTOFMEMORY;
  field = std::move(copy);
  return S_OK;
}

// The automation form of an ANSI text that read() returns (a const char*,
// null for none, or a std::string); null gives an empty string.
template <class Read>
HRESULT GetAnsiString(BSTR* out, Read&& read) {
  if (!out) return E_POINTER;
  *out = nullptr;
  *out = AnsiToNewBstr(read());
  return *out ? S_OK : E_OUTOFMEMORY;
}

}  // namespace wfcom
