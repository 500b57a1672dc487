' Logs in to an IMAP server over implicit TLS through the component and
' the secure-channel add-on (wfsecure.dll), sends a NOOP, shows what the
' connection negotiated and the server certificate's subject, logs out.
'
'   cscript //nologo tls_login.vbs [HOST [PORT [LOGFILE [USER [PASSWORD]]]]]
'
' Missing arguments come from WF_IMAP_TLS_HOST, WF_IMAP_TLS_PORT,
' WF_IMAP_USER and WF_IMAP_PASSWORD in the environment (the demo's local
' Dovecot sets them), else 127.0.0.1:993. An empty LOGFILE writes no log.
' The server certificate must be trusted and name HOST; when it is not,
' Connect fails and the add-on's SSL error object says why (656-670). On a
' shared machine give the password through WF_IMAP_PASSWORD: a command
' line is visible to every process.
Option Explicit

Dim env, host, port, logFile, user, password, imap, tls, rc
Set env = CreateObject("WScript.Shell").Environment("PROCESS")
host = env("WF_IMAP_TLS_HOST") : If host = "" Then host = "127.0.0.1"
port = env("WF_IMAP_TLS_PORT") : If port = "" Then port = "993"
user = env("WF_IMAP_USER")
password = env("WF_IMAP_PASSWORD")
logFile = ""
If WScript.Arguments.Count > 0 Then host = WScript.Arguments(0)
If WScript.Arguments.Count > 1 Then port = WScript.Arguments(1)
If WScript.Arguments.Count > 2 Then logFile = WScript.Arguments(2)
If WScript.Arguments.Count > 3 Then user = WScript.Arguments(3)
If WScript.Arguments.Count > 4 Then password = WScript.Arguments(4)

' Prints how an operation went: its result code, or the error that the
' call itself raised. True when it went well.
Function Report(what, code)
  If Err.Number <> 0 Then
    WScript.Echo what & ": error " & Hex(Err.Number) & " " & Err.Description
    Err.Clear
    Report = False
  ElseIf code <> 0 Then
    WScript.Echo what & ": failed (" & code & ") " & imap.GetLastErrorString()
    Report = False
  Else
    WScript.Echo what & ": ok"
    Report = True
  End If
End Function

Set imap = CreateObject("Wrenfold.IMAP4")
Set tls = CreateObject("Wrenfold.SecureChannel")
' The add-on is given before Connect; the port is the server's implicit
' TLS port (993 on a real server): Connect does not change it.
Set imap.SSL = tls
imap.MailPort = CLng(port)
imap.TimeOut = 10
If logFile <> "" Then imap.LogFile = logFile

rc = imap.Connect(host)
If Not Report("Connect over TLS to " & host & ":" & port, rc) Then
  ' A certificate check that failed reaches the SSL error object.
  If tls.SSLError.Number <> 0 Then
    WScript.Echo "SSL error " & tls.SSLError.Number & ": " & tls.SSLError.Description
  End If
  WScript.Quit rc
End If
WScript.Echo "Protocol: " & tls.Protocol & ", cipher: " & tls.Cipher
WScript.Echo "Server certificate: " & tls.CertificateSubject

On Error Resume Next
rc = -1 : rc = imap.Login(user, password)
If Report("Login as " & user, rc) Then
  rc = -1 : rc = imap.Noop()
  Report "NOOP", rc
  rc = -1 : rc = imap.Logout()
  Report "Logout", rc
End If
On Error GoTo 0

imap.Disconnect
Set imap = Nothing
Set tls = Nothing
If rc < 0 Then rc = 1
WScript.Quit rc
