// Mailboxes and envelopes from JScript against the Dovecot fixture:
// Enumerator over both collections (JScript asks for _NewEnum as a
// method) and the envelopes' properties; skipped when none runs. Ends
// with "N passed, M failed".

// check() and the passed/failed counts, from harness.js beside this file.
eval(new ActiveXObject("Scripting.FileSystemObject")
         .OpenTextFile(WScript.ScriptFullName.replace(/[^\\]*$/, "") + "harness.js").ReadAll());

try {
  var env = new ActiveXObject("WScript.Shell").Environment("PROCESS");
  var o = new ActiveXObject("Wrenfold.IMAP4");
  if (env("WF_IMAP_HOST") === "" || env("WF_IMAP_PORT") === "") {
    if (env("WF_REQUIRE_DOVECOT") === "1") {
      failed++;
      WScript.Echo("FAIL no Dovecot fixture running");
    } else {
      WScript.Echo("skipped: no Dovecot fixture running");
    }
  } else {
    o.MailPort = parseInt(env("WF_IMAP_PORT"), 10);
    check("Connect", o.Connect(env("WF_IMAP_HOST")), 0);
    check("Login", o.Login(env("WF_IMAP_USER"), env("WF_IMAP_PASSWORD")), 0);
    check("DownloadMailboxes", o.DownloadMailboxes(0), 0);
    var names = [];
    for (var e = new Enumerator(o.Mailboxes); !e.atEnd(); e.moveNext()) names.push(e.item().Name);
    check("Sent listed", ("|" + names.join("|") + "|").indexOf("|Sent|") >= 0, true);
    check("ExamineMailbox", o.ExamineMailbox("INBOX"), 0);
    check("DownloadEnvelopes", o.DownloadEnvelopes(1, 2, 0), 0);
    var subjects = [];
    for (var m = new Enumerator(o.Envelopes); !m.atEnd(); m.moveNext()) subjects.push(m.item().Subject);
    check("subjects", subjects.join("|"), "Welcome to the test mailbox|Quarterly figures (attachment)");
    check("Item by index", o.Envelopes.Item(2).FromAddr, "bob@example.org");
    check("Logout", o.Logout(), 0);
  }
} catch (e) {
  failUnexpected(e);
}

WScript.Echo(passed + " passed, " + failed + " failed");
WScript.Quit(failed);
