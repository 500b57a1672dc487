// The counting and checking that every JScript test shares; a test loads
// it with eval from the folder it stands in, then ends by printing
// "N passed, M failed" and quitting with M.
var passed = 0, failed = 0;

function check(name, actual, expected) {
  if (actual === expected) {
    passed++;
  } else {
    failed++;
    WScript.Echo("FAIL " + name + ": got [" + actual + "], expected [" + expected + "]");
  }
}

// For a test's outer catch: an error nothing expected counts as a failure.
function failUnexpected(e) {
  failed++;
  WScript.Echo("FAIL unexpected error " + (e.number >>> 0).toString(16) + " " + e.description);
}
