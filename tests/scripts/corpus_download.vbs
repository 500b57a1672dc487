' Real-world messages from VBScript against the Dovecot fixture's corpus
' user: the body text and attachments of uuencoded files, BinHex and a
' 5 MiB base64 attachment saved and compared with Python's decoding, the
' names For Each gives, and "att.txt"; skipped when no fixture runs.
' Ends with "N passed, M failed".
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

Function Joined(collection, property)
  Dim item, text
  text = ""
  For Each item In collection
    If text <> "" Then text = text & "|"
    If property = "FileName" Then text = text & item.FileName
    If property = "Name" Then text = text & item.Name
  Next
  Joined = text
End Function

Dim env, fso, o, decoded, saveDir
Set env = CreateObject("WScript.Shell").Environment("PROCESS")
Set fso = CreateObject("Scripting.FileSystemObject")
decoded = fso.BuildPath(fso.GetParentFolderName(fso.GetParentFolderName(WScript.ScriptFullName)), _
                        "fixtures\corpus-mail\decoded")
saveDir = fso.BuildPath(fso.GetSpecialFolder(2), fso.GetTempName())

' The bytes of a file as the ANSI text the script reads; the same bytes
' read the same.
Function Content(path)
  Dim stream
  Content = "<missing>"
  If Not fso.FileExists(path) Then Exit Function
  If fso.GetFile(path).Size = 0 Then
    Content = ""
    Exit Function
  End If
  Set stream = fso.OpenTextFile(path, 1)
  Content = stream.ReadAll()
  stream.Close
End Function

' Saves attachment i of the message into saveDir and compares it with the
' decoded file of that name.
Sub CheckSaved(message, i, expectedFile)
  Dim attachment, target
  Set attachment = message.Attachments(i)
  target = fso.BuildPath(saveDir, attachment.FileName)
  Check attachment.FileName & ": Save", attachment.Save(target, 0), 0
  Check attachment.FileName & ": Size", attachment.Size, fso.GetFile(fso.BuildPath(decoded, expectedFile)).Size
  Check attachment.FileName & ": saved as Python decodes it", _
        Content(target) = Content(fso.BuildPath(decoded, expectedFile)), True
  fso.DeleteFile target
End Sub

Set o = CreateObject("Wrenfold.IMAP4")
If env("WF_IMAP_HOST") = "" Or env("WF_IMAP_CORPUS_USER") = "" Then
  If env("WF_REQUIRE_DOVECOT") = "1" Then
    failed = failed + 1
    WScript.Echo "FAIL no Dovecot fixture with a corpus user running"
  Else
    WScript.Echo "skipped: no Dovecot fixture running"
  End If
Else
  fso.CreateFolder saveDir
  o.MailPort = CLng(env("WF_IMAP_PORT"))
  Check "Connect", o.Connect(env("WF_IMAP_HOST")), 0
  Check "Login", o.Login(env("WF_IMAP_CORPUS_USER"), env("WF_IMAP_CORPUS_PASSWORD")), 0
  Check "ExamineMailbox", o.ExamineMailbox("INBOX"), 0

  Dim m
  Set m = o.Message
  Check "DownloadMessage 4 (uuencoded)", o.DownloadMessage(4, 0), 0
  Check "the body text ends before the first block", _
        m.BodyText, "I've uuencoded the ZeeGee logo and another GIF file below." & vbCrLf & vbCrLf
  Check "the blocks' names", Joined(m.Attachments, "FileName"), "up.gif|zeegee.gif"
  CheckSaved m, 1, "up.gif"
  CheckSaved m, 2, "zeegee.gif"
  Check "GetChunk: a GIF's signature", m.MIMEParts(1).GetChunk(0, 6), "GIF87a"

  Check "DownloadMessage 6 (BinHex)", o.DownloadMessage(6, 0), 0
  Check "the data fork", Joined(m.Attachments, "FileName"), "mac-notes.bin"
  CheckSaved m, 1, "mac-notes.bin"

  Check "DownloadMessage 9 (two named To recipients)", o.DownloadMessage(9, 0), 0
  Check "their names", Joined(m.Recipients, "Name"), "Joe Blow|Heinz M" & Chr(252) & "ller"

  Check "DownloadMessage 16 (a further body part named by a description)", o.DownloadMessage(16, 0), 0
  Check "its file name", m.Attachments(1).FileName, "att.txt"
  Check "its name", m.Attachments(1).Name, "***"

  Check "DownloadMessage 17 (5 MiB)", o.DownloadMessage(17, 0), 0
  Check "the archive", Joined(m.Attachments, "FileName"), "archive.bin"
  Check "its size", m.Attachments(1).Size, 5 * 1024 * 1024
  Dim archive
  archive = fso.BuildPath(saveDir, "archive.bin")
  Check "Save", m.Attachments(1).Save(archive, 0), 0
  Check "the saved size", fso.GetFile(archive).Size, 5 * 1024 * 1024
  fso.DeleteFile archive

  Check "Logout", o.Logout(), 0
  fso.DeleteFolder saveDir
End If

Set o = Nothing
WScript.Echo passed & " passed, " & failed & " failed"
WScript.Quit failed
