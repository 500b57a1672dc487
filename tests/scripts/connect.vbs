' Connect, IsConnected and Disconnect from VBScript against the Dovecot
' fixture; skipped when none runs. Ends with "N passed, M failed".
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

Dim env, o
Set env = CreateObject("WScript.Shell").Environment("PROCESS")
Set o = CreateObject("Wrenfold.IMAP4")

Dim host, port
host = env("WF_IMAP_HOST")
port = env("WF_IMAP_PORT")
If host = "" Or port = "" Then
  If env("WF_REQUIRE_DOVECOT") = "1" Then
    failed = failed + 1
    WScript.Echo "FAIL no Dovecot fixture running"
  Else
    WScript.Echo "skipped: no Dovecot fixture running"
  End If
Else
  o.MailPort = CLng(port)
  Check "Connect", o.Connect(host), 0
  Check "IsConnected", o.IsConnected(), 1
  Check "Connect again while connected", o.Connect(host), 0
  Check "still connected", o.IsConnected(), 1
  Check "Disconnect", o.Disconnect(), 0
  Check "IsConnected after Disconnect", o.IsConnected(), 0
  o.MailPort = 65536 + CLng(port)
  Check "Connect with only the low 16 bits as the port", o.Connect(host), 0
  Check "connected through the low 16 bits", o.IsConnected(), 1
  Check "Disconnect again", o.Disconnect(), 0
End If

Set o = Nothing
WScript.Echo passed & " passed, " & failed & " failed"
WScript.Quit failed
