' Connect, IsConnected and Disconnect from VBScript against the Dovecot
' fixture, then a client's session (log in, NOOP, log out); skipped when
' none runs. Ends with "N passed, M failed".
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

  ' A session as a client script runs it.
  o.MailPort = CLng(port)
  Check "PerformanceMode: requests go to the worker", o.PerformanceMode, 0
  Check "Connect for the session", o.Connect(host), 0
  Check "Login with a wrong password is refused (NO)", o.Login(env("WF_IMAP_USER"), "wrong"), 3
  Check "the server's answer is the last error", InStr(o.GetLastErrorString(), "NO") > 0, True
  Check "Login", o.Login(env("WF_IMAP_USER"), env("WF_IMAP_PASSWORD")), 0
  Check "Noop", o.Noop(), 0
  Check "MessageCount is a number", IsNumeric(o.MessageCount), True
  o.PerformanceMode = 1
  Check "Noop on the caller's thread", o.Noop(), 0
  o.PerformanceMode = 0
  Check "Logout", o.Logout(), 0
  Check "not connected after Logout", o.IsConnected(), 0
  Check "Noop after Logout: not connected", o.Noop(), 8
End If

Set o = Nothing
WScript.Echo passed & " passed, " & failed & " failed"
WScript.Quit failed
