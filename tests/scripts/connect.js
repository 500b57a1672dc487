// Connect, IsConnected and Disconnect from JScript against the Dovecot
// fixture; skipped when none runs. Ends with "N passed, M failed".

// check() and the passed/failed counts, from harness.js beside this file.
eval(new ActiveXObject("Scripting.FileSystemObject")
         .OpenTextFile(WScript.ScriptFullName.replace(/[^\\]*$/, "") + "harness.js").ReadAll());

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
  failUnexpected(e);
}

WScript.Echo(passed + " passed, " + failed + " failed");
WScript.Quit(failed);
