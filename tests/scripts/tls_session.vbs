' The component over TLS through the secure-channel add-on against the
' Dovecot fixture's TLS listeners: a self-signed server accepted by its
' pinned thumbprint carries a session; certificates of a CA this prefix
' does not trust fail Connect and reach the add-on's SSL error object as
' their numbers and texts. Skipped when no fixture runs. Ends with
' "N passed, M failed".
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

Dim env
Set env = CreateObject("WScript.Shell").Environment("PROCESS")

' Connect through a new add-on; the add-on for the checks after it.
Function ConnectTls(o, tls, hostVar, portVar)
  Set tls = CreateObject("Wrenfold.SecureChannel")
  Set o.SSL = tls
  o.MailPort = CLng(env(portVar))
  ConnectTls = o.Connect(env(hostVar))
End Function

If env("WF_IMAP_TLS_HOST") = "" Then
  If env("WF_REQUIRE_DOVECOT") = "1" Then
    failed = failed + 1
    WScript.Echo "FAIL no TLS Dovecot fixture running"
  Else
    WScript.Echo "skipped: no TLS Dovecot fixture running"
  End If
Else
  Dim o, tls
  Set o = CreateObject("Wrenfold.IMAP4")

  ' The test CA is trusted nowhere in this run.
  Check "untrusted root: Connect", ConnectTls(o, tls, "WF_IMAP_TLS_HOST", "WF_IMAP_TLS_PORT"), 20
  Check "untrusted root: number", tls.SSLError.Number, 657
  Check "untrusted root: text", tls.SSLError.Description, _
    "A certification chain processed correctly but terminated in a root certificate not trusted by the trust provider."
  Check "untrusted root: negative code", tls.SSLError.Negative, 1
  Check "untrusted root: not connected", o.IsConnected(), 0
  Check "leaf only: Connect", ConnectTls(o, tls, "WF_IMAP_TLS_LEAFONLY_HOST", "WF_IMAP_TLS_LEAFONLY_PORT"), 20
  Check "leaf only: number", tls.SSLError.Number, 659
  Check "leaf only: text", tls.SSLError.Description, "A chain of certificates was not correctly created."

  ' A pinned self-signed certificate carries a whole session.
  Set tls = CreateObject("Wrenfold.SecureChannel")
  tls.Thumbprint = env("WF_IMAP_TLS_SELFSIGNED_SHA1")
  o.SSL = tls
  Check "read back", o.SSL Is tls, True
  o.MailPort = CLng(env("WF_IMAP_TLS_SELFSIGNED_PORT"))
  ' The log names the pin that a Connect may rely on.
  Dim fso, logPath
  Set fso = CreateObject("Scripting.FileSystemObject")
  logPath = fso.BuildPath(fso.GetSpecialFolder(2), fso.GetTempName())
  o.LogFile = logPath
  Check "pinned: Connect", o.Connect(env("WF_IMAP_TLS_SELFSIGNED_HOST")), 0
  o.LogFile = ""
  Check "pinned: the log names the pin", _
    InStr(fso.OpenTextFile(logPath).ReadAll(), "pinned server certificate " & env("WF_IMAP_TLS_SELFSIGNED_SHA1")) > 0, True
  fso.DeleteFile logPath
  Check "pinned: Login", o.Login(env("WF_IMAP_USER"), env("WF_IMAP_PASSWORD")), 0
  Check "pinned: Noop", o.Noop(), 0
  Check "pinned: protocol", Left(tls.Protocol, 4), "TLS "
  Check "pinned: Logout", o.Logout(), 0

  ' Without the add-on the next Connect is plain again.
  Set o.SSL = Nothing
  Check "removed", IsEmpty(o.SSL), True
  o.MailPort = CLng(env("WF_IMAP_PORT"))
  Check "plain again: Connect", o.Connect(env("WF_IMAP_HOST")), 0
  Check "plain again: Disconnect", o.Disconnect(), 0
  Set o = Nothing
End If

WScript.Echo passed & " passed, " & failed & " failed"
WScript.Quit failed
