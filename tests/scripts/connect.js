// Connect, IsConnected and Disconnect from JScript against the Dovecot
// fixture; skipped when none runs. Ends with "N passed, M failed".
var passed = 0, failed = 0;

function check(name, actual, expected) {
  if (actual === expected) {
    passed++;
  } else {
    failed++;
    WScript.Echo("FAIL " + name + ": got [" + actual + "], expected [" + expected + "]");
  }
}

try {
  var env = new ActiveXObject("WScript.Shell").Environment("PROCESS");
  var o = new ActiveXObject("Wrenfold.IMAP4");

  var host = env("WF_IMAP_HOST"), port = env("WF_IMAP_PORT");
  if (host === "" || port === "") {
    if (env("WF_REQUIRE_DOVECOT") === "1") {
      failed++;
      WScript.Echo("FAIL no Dovecot fixture running");
    } else {
      WScript.Echo("skipped: no Dovecot fixture running");
    }
  } else {
    o.MailPort = parseInt(port, 10);
    check("Connect", o.Connect(host), 0);
    check("IsConnected", o.IsConnected(), 1);
    check("Disconnect", o.Disconnect(), 0);
    check("IsConnected after Disconnect", o.IsConnected(), 0);
    check("Connect after Disconnect", o.Connect(host), 0);
    check("connected again", o.IsConnected(), 1);
  }
} catch (e) {
  failed++;
  WScript.Echo("FAIL unexpected error " + (e.number >>> 0).toString(16) + " " + e.description);
}

WScript.Echo(passed + " passed, " + failed + " failed");
WScript.Quit(failed);
