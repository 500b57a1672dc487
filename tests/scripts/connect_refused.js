// Connect errors from JScript: a refused port gives the socket error and
// its text. Ends with "N passed, M failed".

// check() and the passed/failed counts, from harness.js beside this file.
eval(new ActiveXObject("Scripting.FileSystemObject")
         .OpenTextFile(WScript.ScriptFullName.replace(/[^\\]*$/, "") + "harness.js").ReadAll());

try {
  var env = new ActiveXObject("WScript.Shell").Environment("PROCESS");
  var o = new ActiveXObject("Wrenfold.IMAP4");
  o.MailPort = parseInt(env("WF_REFUSED_PORT"), 10);
  check("refused port", o.Connect("127.0.0.1"), 10061);
  check("refused port text", o.GetLastErrorString(), "10061 Connection Refused.");
  check("not connected after a refusal", o.IsConnected(), 0);

  // A null where the server name belongs cannot become a string.
  var number = 0;
  try { o.Connect(null); } catch (e) { number = e.number >>> 0; }
  check("Connect(null) is refused", number !== 0, true);
  check("Disconnect without a connection", o.Disconnect(), 0);
} catch (e) {
  failUnexpected(e);
}

WScript.Echo(passed + " passed, " + failed + " failed");
WScript.Quit(failed);
