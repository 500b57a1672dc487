' A client's session from VBScript against the Dovecot fixture: connect,
' log in, NOOP, log out; skipped when none runs. Ends with "N passed,
' M failed".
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

Dim env, mail
Set env = CreateObject("WScript.Shell").Environment("PROCESS")
Set mail = CreateObject("Wrenfold.IMAP4")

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
  mail.MailPort = CLng(port)
  Check "PerformanceMode: requests go to the worker", mail.PerformanceMode, 0
  Check "Connect", mail.Connect(host), 0
  Check "Login with a wrong password is refused (NO)", mail.Login(env("WF_IMAP_USER"), "wrong"), 3
  Check "the server's answer is the last error", InStr(mail.GetLastErrorString(), "NO") > 0, True
  Check "Login", mail.Login(env("WF_IMAP_USER"), env("WF_IMAP_PASSWORD")), 0
  Check "Noop", mail.Noop(), 0
  Check "MessageCount is a number", IsNumeric(mail.MessageCount), True
  mail.PerformanceMode = 1
  Check "Noop on the caller's thread", mail.Noop(), 0
  mail.PerformanceMode = 0
  Check "Logout", mail.Logout(), 0
  Check "not connected after Logout", mail.IsConnected(), 0
  Check "Noop after Logout: not connected", mail.Noop(), 8
End If

Set mail = Nothing
WScript.Echo passed & " passed, " & failed & " failed"
WScript.Quit failed
