' Logs in, lists the mailboxes and shows the INBOX's message list
' (subject, sender, date, size, flags) through the component.
'
'   cscript //nologo mailboxes.vbs [HOST [PORT [LOGFILE [USER PASSWORD]]]]
'
' Without arguments it uses WF_IMAP_HOST, WF_IMAP_PORT, WF_IMAP_USER and
' WF_IMAP_PASSWORD from the environment (the demo's local Dovecot sets
' them), else 127.0.0.1:143.
Option Explicit

Dim env, host, port, logFile, user, password, imap, rc
Set env = CreateObject("WScript.Shell").Environment("PROCESS")
host = env("WF_IMAP_HOST") : If host = "" Then host = "127.0.0.1"
port = env("WF_IMAP_PORT") : If port = "" Then port = "143"
user = env("WF_IMAP_USER")
password = env("WF_IMAP_PASSWORD")
logFile = ""
If WScript.Arguments.Count > 0 Then host = WScript.Arguments(0)
If WScript.Arguments.Count > 1 Then port = WScript.Arguments(1)
If WScript.Arguments.Count > 2 Then logFile = WScript.Arguments(2)
If WScript.Arguments.Count > 4 Then
  user = WScript.Arguments(3)
  password = WScript.Arguments(4)
End If

' The message flag bits as text.
Function FlagText(flags)
  Dim names, bits, i, text
  names = Array("Seen", "Deleted", "Flagged", "Answered", "Recent", "Draft")
  bits = Array(1, 2, 4, 8, 16, 32)
  text = ""
  For i = 0 To 5
    If (flags And bits(i)) <> 0 Then
      If text <> "" Then text = text & " "
      text = text & names(i)
    End If
  Next
  FlagText = text
End Function

Function Fail(what, code)
  WScript.Echo what & " failed with " & code & ": " & imap.GetLastErrorString()
  Fail = code
End Function

Set imap = CreateObject("Wrenfold.IMAP4")
imap.MailPort = CLng(port)
imap.TimeOut = 10
If logFile <> "" Then imap.LogFile = logFile

rc = imap.Connect(host)
If rc <> 0 Then WScript.Quit Fail("Connect to " & host & ":" & port, rc)
rc = imap.Login(user, password)
If rc <> 0 Then WScript.Quit Fail("Login as " & user, rc)

rc = imap.DownloadMailboxes(0)
If rc <> 0 Then WScript.Quit Fail("Listing the mailboxes", rc)
Dim box
WScript.Echo "Mailboxes of " & user & ":"
For Each box In imap.Mailboxes
  WScript.Echo "  " & box.Name & "  (" & box.Flags & ")"
Next

rc = imap.SelectMailbox("INBOX")
If rc <> 0 Then WScript.Quit Fail("Selecting INBOX", rc)
rc = imap.DownloadEnvelopes(1, -1, 0)
If rc <> 0 Then WScript.Quit Fail("Downloading the envelopes", rc)
Dim envelope, sender
WScript.Echo "INBOX, " & imap.Envelopes.Count & " messages:"
For Each envelope In imap.Envelopes
  sender = envelope.From
  If sender = "" Then sender = envelope.FromAddr Else sender = sender & " <" & envelope.FromAddr & ">"
  WScript.Echo "  " & envelope.IMAPID & "  " & envelope.Subject
  WScript.Echo "      from " & sender & ", " & envelope.Date & ", " & envelope.Size & " bytes" & _
               ", flags: " & FlagText(envelope.Flags)
Next

imap.Logout
Set imap = Nothing
WScript.Quit 0
