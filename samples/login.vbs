' Logs in to an IMAP server through the component, sends a NOOP, logs out.
'
'   cscript //nologo login.vbs [HOST [PORT [LOGFILE [USER [PASSWORD]]]]]
'
' Missing arguments come from WF_IMAP_HOST, WF_IMAP_PORT, WF_IMAP_USER and
' WF_IMAP_PASSWORD in the environment (the demo's local Dovecot sets them),
' else 127.0.0.1:143. An empty LOGFILE writes no log. On a shared machine
' give the password through WF_IMAP_PASSWORD: a command line is visible to
' every process.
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
If WScript.Arguments.Count > 3 Then user = WScript.Arguments(3)
If WScript.Arguments.Count > 4 Then password = WScript.Arguments(4)

' What a result code in rVal means.
Function Meaning(code)
  Select Case code
    Case 0 : Meaning = "ok"
    Case 2 : Meaning = "the server said BAD"
    Case 3 : Meaning = "the server said NO"
    Case 6 : Meaning = "busy"
    Case 8 : Meaning = "not connected"
    Case 10060 : Meaning = "timed out"
    Case Else : Meaning = "failed"
  End Select
End Function

' Prints how an operation went: its result code, or the error that the
' call itself raised (a member this build does not offer raises
' 80004001). True when it went well.
Function Report(what, code)
  If Err.Number <> 0 Then
    WScript.Echo what & ": error " & Hex(Err.Number) & " " & Err.Description
    Err.Clear
    Report = False
  ElseIf code <> 0 Then
    WScript.Echo what & ": " & Meaning(code) & " (" & code & ") " & imap.GetLastErrorString()
    Report = False
  Else
    WScript.Echo what & ": ok"
    Report = True
  End If
End Function

Set imap = CreateObject("Wrenfold.IMAP4")
imap.MailPort = CLng(port)
imap.TimeOut = 10
If logFile <> "" Then imap.LogFile = logFile

rc = imap.Connect(host)
If Not Report("Connect to " & host & ":" & port, rc) Then WScript.Quit rc

On Error Resume Next
rc = -1 : rc = imap.Login(user, password)
If Report("Login as " & user, rc) Then
  rc = -1 : rc = imap.Noop()
  Report "NOOP", rc
  WScript.Echo "MessageCount = " & imap.MessageCount & ", Recent = " & imap.Recent
  rc = -1 : rc = imap.Logout()
  Report "Logout", rc
End If
On Error GoTo 0

imap.Disconnect
WScript.Echo "Disconnected. IsConnected = " & imap.IsConnected()
Set imap = Nothing
If rc < 0 Then rc = 1
WScript.Quit rc
