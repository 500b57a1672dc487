// Rich error information for automation clients.
//
// Script hosts show Err.Description from the error object of the thread;
// without one they show only the number. Every failing member of an
// interface that answers ISupportErrorInfo sets one, so a host never
// shows a stale description left by an earlier call.
#pragma once

#include <windows.h>
#include <oleauto.h>

namespace wfcom {

// For a failure hr: sets the thread's error object (the module's error
// source, the system's text for hr, the interface) and returns hr.
// Success codes pass through untouched.
HRESULT ReportResult(HRESULT hr, REFIID iid);

}  // namespace wfcom
