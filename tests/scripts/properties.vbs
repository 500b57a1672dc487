' Creation by both ProgIDs, property defaults and round trips, argument
' errors, as a VBScript client sees them. Ends with "N passed, M failed".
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

Dim o, o5
Set o = CreateObject("Wrenfold.IMAP4")
Set o5 = CreateObject("Wrenfold.IMAP4.5")
Check "TypeName by version-independent ProgID", TypeName(o), "IWFIMAP4"
Check "TypeName by versioned ProgID", TypeName(o5), "IWFIMAP4"

' Defaults
Check "MailPort default", o.MailPort, 0
Check "TimeOut default", o.TimeOut, 30
Check "PerformanceMode default", o.PerformanceMode, 0
Check "EventLogging default", o.EventLogging, 0
Check "OptionFlags default", o.OptionFlags, 0
Check "MessageCount default", o.MessageCount, 0
Check "Recent default", o.Recent, 0
Check "TempDirectory default", o.TempDirectory, ""
Check "LogFile default", o.LogFile, ""
Check "Tag default", o.Tag, ""
Check "GetLastErrorString after creation", o.GetLastErrorString(), ""
Check "Version", o.Version, "5, 0, 1, 1"
Check "IsConnected without a connection", o.IsConnected(), 0

' Round trips
o.MailPort = 993
Check "MailPort round trip", o.MailPort, 993
o.MailPort = 65536 + 143
Check "MailPort keeps the whole value", o.MailPort, 65679
o.TimeOut = 5
Check "TimeOut round trip", o.TimeOut, 5
o.EventLogging = 1
Check "EventLogging round trip", o.EventLogging, 1
o.OptionFlags = 1
Check "OptionFlags round trip", o.OptionFlags, 1
o.PerformanceMode = 1
Check "PerformanceMode on", o.PerformanceMode, 1
o.PerformanceMode = 0
Check "PerformanceMode back to the worker", o.PerformanceMode, 0
o.Tag = "my value"
Check "Tag round trip", o.Tag, "my value"
o.Tag = 42
Check "Tag coerced from a number", o.Tag, "42"
Check "Tag belongs to its object", o5.Tag, ""
o.TempDirectory = "C:\temp"
Check "TempDirectory gets a backslash", o.TempDirectory, "C:\temp\"
o.TempDirectory = "C:\temp\"
Check "TempDirectory keeps its backslash", o.TempDirectory, "C:\temp\"
o.TempDirectory = ""
Check "TempDirectory emptied", o.TempDirectory, ""
o.LogFile = "C:\logs\imap.log"
Check "LogFile round trip", o.LogFile, "C:\logs\imap.log"
o.LogFile = ""
Check "LogFile off", o.LogFile, ""

' Errors reach Err
On Error Resume Next
o.TempDirectory = String(300, "x")
Check "too long TempDirectory: Err.Number", Hex(Err.Number), "80070057"
Check "Err.Source names the component", Err.Source, "Wrenfold.IMAP4"
Err.Clear
Check "too long TempDirectory leaves the old value", o.TempDirectory, ""
Dim r
r = o.DownloadMessage(1, 0)
Check "DownloadMessage without a connection", r, 8
o.SSL = 5
Check "SSL given a number: Err.Number", Hex(Err.Number), "80070057"
Err.Clear
On Error GoTo 0

Set o = Nothing
Set o5 = Nothing

WScript.Echo passed & " passed, " & failed & " failed"
WScript.Quit failed
