' Logs in, selects INBOX, downloads one message through the component and
' prints its subject, sender, body text and attachments, then saves the
' attachments into a folder.
'
'   cscript //nologo download.vbs [HOST [PORT [LOGFILE [USER [PASSWORD [MESSAGE]]]]]]
'
' Missing arguments come from WF_IMAP_HOST, WF_IMAP_PORT, WF_IMAP_USER and
' WF_IMAP_PASSWORD in the environment (the demo's local Dovecot sets
' them), else 127.0.0.1:143; MESSAGE is the message number, 2 when not
' given (in the demo's seeded INBOX, the one with a CSV attachment). The
' attachments go into the folder WF_SAVE_DIR names, else into
' "wf-download" under the temporary folder, which is made when missing.
Option Explicit

Dim env, fso, host, port, logFile, user, password, number, saveDir, imap, rc
Set env = CreateObject("WScript.Shell").Environment("PROCESS")
Set fso = CreateObject("Scripting.FileSystemObject")
host = env("WF_IMAP_HOST") : If host = "" Then host = "127.0.0.1"
port = env("WF_IMAP_PORT") : If port = "" Then port = "143"
user = env("WF_IMAP_USER")
password = env("WF_IMAP_PASSWORD")
logFile = ""
number = 2
If WScript.Arguments.Count > 0 Then host = WScript.Arguments(0)
If WScript.Arguments.Count > 1 Then port = WScript.Arguments(1)
If WScript.Arguments.Count > 2 Then logFile = WScript.Arguments(2)
If WScript.Arguments.Count > 3 Then user = WScript.Arguments(3)
If WScript.Arguments.Count > 4 Then password = WScript.Arguments(4)
If WScript.Arguments.Count > 5 Then number = CLng(WScript.Arguments(5))
saveDir = env("WF_SAVE_DIR")
If saveDir = "" Then saveDir = fso.BuildPath(fso.GetSpecialFolder(2), "wf-download")

Function Fail(what, code)
  WScript.Echo what & " failed with " & code & ": " & imap.GetLastErrorString()
  Fail = code
End Function

' An attachment's file name comes from the message, that is from whoever
' sent it: only its last path component is used, so that a name such as
' "..\..\x.bat" cannot place the copy outside the folder.
Function SafeFileName(name)
  Dim i, c, text
  text = ""
  For i = 1 To Len(name)
    c = Mid(name, i, 1)
    If c = "\" Or c = "/" Or c = ":" Then text = "" Else text = text & c
  Next
  If text = "" Or text = "." Or text = ".." Then text = "attachment.bin"
  SafeFileName = text
End Function

Set imap = CreateObject("Wrenfold.IMAP4")
imap.MailPort = CLng(port)
imap.TimeOut = 10
If logFile <> "" Then imap.LogFile = logFile

rc = imap.Connect(host)
If rc <> 0 Then WScript.Quit Fail("Connect to " & host & ":" & port, rc)
rc = imap.Login(user, password)
If rc <> 0 Then WScript.Quit Fail("Login as " & user, rc)
rc = imap.SelectMailbox("INBOX")
If rc <> 0 Then WScript.Quit Fail("Selecting INBOX", rc)
rc = imap.DownloadMessage(number, 0)
If rc <> 0 Then WScript.Quit Fail("Downloading message " & number, rc)

Dim message, sender, lines, i
Set message = imap.Message
sender = message.From
If sender = "" Then sender = message.FromAddr Else sender = sender & " <" & message.FromAddr & ">"
WScript.Echo "Message " & number & " of INBOX, " & message.Size & " bytes"
WScript.Echo "  Subject: " & message.Subject
WScript.Echo "  From:    " & sender
WScript.Echo "  Date:    " & message.Date
WScript.Echo "  Body text:"
lines = Split(Replace(message.BodyText, vbCrLf, vbLf), vbLf)
' The blank lines that end a body are left out.
Dim last
last = UBound(lines)
Do While last >= 0
  If Trim(lines(last)) <> "" Then Exit Do
  last = last - 1
Loop
For i = 0 To last
  WScript.Echo "    | " & lines(i)
Next

Dim attachment, target, saveRc, failed
failed = 0
WScript.Echo "  " & message.Attachments.Count & " attachment(s), saved into " & saveDir
If message.Attachments.Count > 0 And Not fso.FolderExists(saveDir) Then fso.CreateFolder saveDir
For Each attachment In message.Attachments
  target = fso.BuildPath(saveDir, SafeFileName(attachment.FileName))
  saveRc = attachment.Save(target, 1)
  WScript.Echo "    " & attachment.FileName & " (" & attachment.ContentType & "/" & _
               attachment.ContentSubType & ", " & attachment.Size & " bytes): Save " & saveRc
  If saveRc <> 0 Then failed = saveRc
Next

imap.Logout
Set imap = Nothing
WScript.Quit failed
