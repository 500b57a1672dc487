' Connects to an IMAP server through the component and reports what happened.
'
'   cscript //nologo connect.vbs [HOST [PORT [LOGFILE]]]
'
' Without arguments it uses WF_IMAP_HOST and WF_IMAP_PORT from the
' environment (the demo's local Dovecot sets them), else 127.0.0.1:143.
Option Explicit

Dim env, host, port, logFile, imap, rc
Set env = CreateObject("WScript.Shell").Environment("PROCESS")
host = env("WF_IMAP_HOST") : If host = "" Then host = "127.0.0.1"
port = env("WF_IMAP_PORT") : If port = "" Then port = "143"
logFile = ""
If WScript.Arguments.Count > 0 Then host = WScript.Arguments(0)
If WScript.Arguments.Count > 1 Then port = WScript.Arguments(1)
If WScript.Arguments.Count > 2 Then logFile = WScript.Arguments(2)

Set imap = CreateObject("Wrenfold.IMAP4")
WScript.Echo "Wrenfold IMAP4 component, version " & imap.Version
imap.MailPort = CLng(port)
imap.TimeOut = 10
If logFile <> "" Then imap.LogFile = logFile

WScript.Echo "Connecting to " & host & ":" & port & " ..."
rc = imap.Connect(host)
If rc = 0 Then
  WScript.Echo "Connected. IsConnected = " & imap.IsConnected() & _
               ", socket handle " & imap.GetSocketHandle()
  imap.Disconnect
  WScript.Echo "Disconnected. IsConnected = " & imap.IsConnected()
Else
  WScript.Echo "Connect failed with " & rc & ": " & imap.GetLastErrorString()
End If
Set imap = Nothing
WScript.Quit rc
