' Mailboxes and envelopes from VBScript against the Dovecot fixture: the
' listings, For Each over both collections and an envelope's recipients,
' the collections' errors, a search, and the same download on the
' caller's thread; skipped when none runs. Ends with "N passed, M failed".
Option Explicit

Dim passed, failed
passed = 0
failed = 0

Sub Check(name, actual, expected)
  If actual = expected Then
    passed = passed + 1
  Else
    failed = failed + 1
    WScript.Echo "FAIL " & name & ": got [" & actual & "], expected [" & expected & "]"
  End If
End Sub

Function Joined(collection, property)
  Dim item, text
  text = ""
  For Each item In collection
    If text <> "" Then text = text & "|"
    If property = "Name" Then text = text & item.Name
    If property = "Subject" Then text = text & item.Subject
    If property = "IMAPID" Then text = text & item.IMAPID
  Next
  Joined = text
End Function

Dim env, o
Set env = CreateObject("WScript.Shell").Environment("PROCESS")
Set o = CreateObject("Wrenfold.IMAP4")

If env("WF_IMAP_HOST") = "" Or env("WF_IMAP_PORT") = "" Then
  If env("WF_REQUIRE_DOVECOT") = "1" Then
    failed = failed + 1
    WScript.Echo "FAIL no Dovecot fixture running"
  Else
    WScript.Echo "skipped: no Dovecot fixture running"
  End If
Else
  o.MailPort = CLng(env("WF_IMAP_PORT"))
  Check "Connect", o.Connect(env("WF_IMAP_HOST")), 0
  Check "Login", o.Login(env("WF_IMAP_USER"), env("WF_IMAP_PASSWORD")), 0

  Check "DownloadMailboxes", o.DownloadMailboxes(0), 0
  Dim boxes, names
  Set boxes = o.Mailboxes
  names = "|" & Joined(boxes, "Name") & "|"
  Check "INBOX listed", InStr(names, "|INBOX|") > 0, True
  Check "Archive/2025 listed", InStr(names, "|Archive/2025|") > 0, True
  Check "the same collection every time", o.Mailboxes Is boxes, True
  Check "the delimiter", boxes.Item(1).Delimiter, "/"
  Check "DownloadMailboxes(1): subscribed only", o.DownloadMailboxes(1), 0
  Check "refilled in place", boxes.Count < UBound(Split(names, "|")) - 1, True
  Check "Drafts is not subscribed", InStr("|" & Joined(boxes, "Name") & "|", "|Drafts|"), 0

  Check "SelectMailbox", o.SelectMailbox("INBOX"), 0
  Check "DownloadEnvelopes", o.DownloadEnvelopes(1, -1, 0), 0
  Dim envelopes
  Set envelopes = o.Envelopes
  Check "four envelopes", envelopes.Count, 4
  Check "their UIDs", Joined(envelopes, "IMAPID"), "1|2|3|4"
  Check "the first subject", envelopes(1).Subject, "Welcome to the test mailbox"
  Check "the sender", envelopes(2).From, "Bob Sample"
  Check "the sender's address", envelopes(2).FromAddr, "bob@example.org"
  Check "a size", envelopes(1).Size > 0, True
  Check "an internal date", Len(envelopes(1).Date) > 0, True
  Check "flags without \Recent", envelopes(2).Flags And Not 16, 4
  Dim recipient, types
  types = ""
  For Each recipient In envelopes(1).Recipients
    types = types & recipient.Type
  Next
  Check "the first envelope's recipients start with To", Left(types, 1), "1"
  envelopes(1).Tag = 42
  Check "an envelope's Tag", envelopes(1).Tag, 42

  On Error Resume Next
  Dim missing
  Set missing = envelopes.Item(0)
  Check "Item(0): Err.Number", Hex(Err.Number), "80070057"
  Err.Clear
  Set missing = envelopes.Item(envelopes.Count + 1)
  Check "Item(Count + 1): Err.Number", Hex(Err.Number), "80070057"
  Err.Clear
  envelopes.Delete 0
  Check "Delete(0): Err.Number", Hex(Err.Number), "80070057"
  Err.Clear
  On Error GoTo 0

  Dim kept
  Set kept = envelopes(4)
  envelopes.Delete 1
  Check "Delete(1) moves the others down", Joined(envelopes, "IMAPID"), "2|3|4"
  envelopes.DeleteAll
  Check "DeleteAll", envelopes.Count, 0
  envelopes.DeleteAll
  Check "DeleteAll on an empty collection", envelopes.Count, 0
  Check "a removed envelope keeps its values", kept.IMAPID, 4

  Check "Search ALL", o.Search("", "ALL", 0), "1 2 3 4"
  Check "Search with a key the server does not know", o.Search("", "NOSUCHKEY", 0), "-ERR: 2"
  Check "Search by UID with a charset", o.Search("CHARSET UTF-8", "UID 2:3", 1), "2 3"

  o.PerformanceMode = 1
  Check "DownloadEnvelopes on the caller's thread", o.DownloadEnvelopes(2, 3, 0), 0
  Check "the same envelopes", Joined(o.Envelopes, "IMAPID"), "2|3"
  o.PerformanceMode = 0
  Check "Logout", o.Logout(), 0
End If

Set o = Nothing
WScript.Echo passed & " passed, " & failed & " failed"
WScript.Quit failed
