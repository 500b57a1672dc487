' Connect errors from VBScript: a refused port gives the socket error and
' its text. Ends with "N passed, M failed".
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

' A port nobody listens on (found by the test driver).
o.MailPort = CLng(env("WF_REFUSED_PORT"))
Check "refused port", o.Connect("127.0.0.1"), 10061
Check "refused port text", o.GetLastErrorString(), "10061 Connection Refused."
Check "not connected after a refusal", o.IsConnected(), 0

' Disconnect without a connection is no error.
Check "Disconnect without a connection", o.Disconnect(), 0

Set o = Nothing
WScript.Echo passed & " passed, " & failed & " failed"
WScript.Quit failed
