// Creation by both ProgIDs, property defaults and round trips, argument
// errors, as a JScript client sees them. Ends with "N passed, M failed".

// check() and the passed/failed counts, from harness.js beside this file.
eval(new ActiveXObject("Scripting.FileSystemObject")
         .OpenTextFile(WScript.ScriptFullName.replace(/[^\\]*$/, "") + "harness.js").ReadAll());

// The HRESULT of a failed call, as an unsigned hex text.
function errorOf(call) {
  try {
    call();
  } catch (e) {
    return (e.number >>> 0).toString(16);
  }
  return "no error";
}

try {
  var o = new ActiveXObject("Wrenfold.IMAP4");
  var o5 = new ActiveXObject("Wrenfold.IMAP4.5");

  check("MailPort default", o.MailPort, 0);
  check("TimeOut default", o.TimeOut, 30);
  check("PerformanceMode default", o.PerformanceMode, 0);
  check("EventLogging default", o.EventLogging, 0);
  check("OptionFlags default", o.OptionFlags, 0);
  check("MessageCount default", o.MessageCount, 0);
  check("Recent default", o.Recent, 0);
  check("TempDirectory default", o.TempDirectory, "");
  check("LogFile default", o.LogFile, "");
  check("Tag default", o.Tag, "");
  check("GetLastErrorString after creation", o.GetLastErrorString(), "");
  check("Version", o.Version, "5, 0, 1, 1");
  check("versioned ProgID gives the same class", o5.Version, o.Version);

  o.MailPort = 1143;
  check("MailPort round trip", o.MailPort, 1143);
  o.TimeOut = 12;
  check("TimeOut round trip", o.TimeOut, 12);
  o.OptionFlags = 1;
  check("OptionFlags round trip", o.OptionFlags, 1);
  o.EventLogging = 1;
  check("EventLogging round trip", o.EventLogging, 1);
  o.Tag = "js value";
  check("Tag round trip", o.Tag, "js value");
  o.TempDirectory = "D:\\work";
  check("TempDirectory gets a backslash", o.TempDirectory, "D:\\work\\");
  o.LogFile = "D:\\work\\imap.log";
  check("LogFile round trip", o.LogFile, "D:\\work\\imap.log");

  check("too long TempDirectory", errorOf(function () { o.TempDirectory = new Array(301).join("y"); }),
        "80070057");
  check("TempDirectory kept", o.TempDirectory, "D:\\work\\");
  check("DownloadMessage without a connection", o.DownloadMessage(1, 0), 8);
  check("SSL given a number", errorOf(function () { o.SSL = 5; }), "80070057");
  // Not connected: the engine's 8.
  check("CopyMessages with its optional arguments left out", o.CopyMessages("INBOX", 1), 8);
} catch (e) {
  failUnexpected(e);
}

WScript.Echo(passed + " passed, " + failed + " failed");
WScript.Quit(failed);
