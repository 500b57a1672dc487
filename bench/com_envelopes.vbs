' DownloadEnvelopes from VBScript and a For Each over the envelopes that
' reads every property, for bench/com_envelopes.sh:
'   cscript //nologo com_envelopes.vbs HOST PORT USER PASSWORD MAILBOX
' prints "vbs-download envelopes COUNT SECONDS" and
' "vbs-foreach envelopes COUNT SECONDS".
Option Explicit
Dim a, o, t, n, e, s, count
Set a = WScript.Arguments
Set o = CreateObject("Wrenfold.IMAP4")
o.MailPort = CLng(a(1))
o.TimeOut = 120
If o.Connect(a(0)) <> 0 Then WScript.Quit 1
If o.Login(a(2), a(3)) <> 0 Then WScript.Quit 1
If o.ExamineMailbox(a(4)) <> 0 Then WScript.Quit 1
t = Timer
If o.DownloadEnvelopes(1, -1, 0) <> 0 Then WScript.Quit 1
t = Timer - t
count = o.Envelopes.Count
WScript.Echo "vbs-download envelopes " & count & " " & Replace(CStr(t), ",", ".")
t = Timer
n = 0
For Each e In o.Envelopes
  s = e.Subject & e.Size & e.Date & e.ReplyTo & e.IMAPID & e.Tag & e.Flags & e.From & e.FromAddr & _
      e.ReplyToAddr & e.RFC822Date & e.Recipients.Count
  n = n + 1
Next
t = Timer - t
WScript.Echo "vbs-foreach envelopes " & n & " " & Replace(CStr(t), ",", ".")
o.Logout
WScript.Quit 0
