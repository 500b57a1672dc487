// The published shape of IWFIMAP4: every member in v-table order with its
// DISPID, kind and parameters. Type codes: "s" BSTR, "l" long, "v" VARIANT
// (in); "*s", "*l", "*v" the [out, retval] of that type.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <vector>

namespace comtest {

// Holds the expected signature of the IWFIMAP4 interface as plain data, one row for each v-table
// entry, for comparison with the real interface. A row pairs a member's name, DISPID and invoke
// kind with its parameters, each given as a name and a short type code. The table is built once
// and handed out by reference, so callers share one unchanging copy.
struct ParamShape {
  const wchar_t* name;
  const char* type;
};

// A readable and writable property takes one row per accessor. MailPort has a get row and a put
// row with the same name and DISPID 2, so only the kind tells them apart.
struct MemberShape {
  const wchar_t* name;
  DISPID dispid;
  INVOKEKIND kind;
  // In declaration order, with the out value last where there is one. Property puts and the two
  // callback setters have none.
  std::vector<ParamShape> params;
};

// Row order is part of the data: a row's position is its place in the v-table after the inherited
// members, and it can't be worked out from the DISPID. The numbers skip 30, 31 and 48, accessor
// pairs repeat theirs, and the putref of SSL, DISPID 50, stands last, after ProxyAuth with 51.
// Adding, moving or sorting rows changes the expected v-table.
inline const std::vector<MemberShape>& MainInterfaceMembers() {
  // One-letter names for the four invoke kinds keep a member's row short enough to compare at a
  // glance.
  constexpr INVOKEKIND F = INVOKE_FUNC;
  constexpr INVOKEKIND G = INVOKE_PROPERTYGET;
  constexpr INVOKEKIND P = INVOKE_PROPERTYPUT;
  constexpr INVOKEKIND R = INVOKE_PROPERTYPUTREF;
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid. The initialization of a local static is thread-safe, and because the function is
  // inline, the files that include it share one table.
  static const std::vector<MemberShape> members = {
      {L"Connect", 1, F, {{L"strServer", "s"}, {L"rVal", "*l"}}},
      {L"MailPort", 2, G, {{L"pVal", "*l"}}},
      {L"MailPort", 2, P, {{L"newVal", "l"}}},
      {L"Login", 3, F, {{L"strUser", "s"}, {L"strPassword", "s"}, {L"rVal", "*l"}}},
      {L"Recent", 4, G, {{L"pVal", "*l"}}},
      {L"MessageCount", 5, G, {{L"pVal", "*l"}}},
      {L"Logout", 6, F, {{L"rVal", "*l"}}},
      {L"Disconnect", 7, F, {{L"rVal", "*l"}}},
      {L"IsConnected", 8, F, {{L"rVal", "*l"}}},
      {L"SelectMailbox", 9, F, {{L"strMailbox", "s"}, {L"rVal", "*l"}}},
      {L"DownloadEnvelopes", 10, F,
       {{L"nFirst", "l"}, {L"nLast", "l"}, {L"bUID", "l"}, {L"rVal", "*l"}}},
      {L"Envelopes", 11, G, {{L"pVal", "*v"}}},
      {L"Mailboxes", 12, G, {{L"pVal", "*v"}}},
      {L"DownloadMailboxes", 13, F, {{L"nFlag", "l"}, {L"rVal", "*l"}}},
      {L"DownloadMessage", 14, F, {{L"nMsg", "l"}, {L"bUID", "l"}, {L"rVal", "*l"}}},
      {L"CreateMailbox", 15, F, {{L"strMailbox", "s"}, {L"rVal", "*l"}}},
      {L"RenameMailbox", 16, F, {{L"strMailbox", "s"}, {L"strNewMailbox", "s"}, {L"rVal", "*l"}}},
      {L"DeleteMailbox", 17, F, {{L"strMailbox", "s"}, {L"rVal", "*l"}}},
      {L"Noop", 18, F, {{L"rVal", "*l"}}},
      {L"Expunge", 19, F, {{L"rVal", "*l"}}},
      {L"SetMessageFlags", 20, F,
       {{L"nMsg", "l"}, {L"nFlags", "l"}, {L"nMethod", "l"}, {L"bUID", "l"}, {L"rVal", "*l"}}},
      {L"Message", 21, G, {{L"pVal", "*v"}}},
      {L"GetLastErrorString", 22, F, {{L"strError", "*s"}}},
      {L"Version", 23, G, {{L"pVal", "*s"}}},
      {L"TimeOut", 24, G, {{L"pVal", "*l"}}},
      {L"TimeOut", 24, P, {{L"newVal", "l"}}},
      {L"Subscribe", 25, F, {{L"strMailbox", "s"}, {L"rVal", "*l"}}},
      {L"Unsubscribe", 26, F, {{L"strMailbox", "s"}, {L"rVal", "*l"}}},
      {L"Append", 27, F,
       {{L"strMailbox", "s"}, {L"nFlags", "l"}, {L"strDate", "s"}, {L"strMessage", "s"},
        {L"rVal", "*l"}}},
      {L"CopyMessages", 28, F,
       {{L"strMailbox", "s"}, {L"nFirst", "l"}, {L"nLast", "l"}, {L"bUID", "l"}, {L"rVal", "*l"}}},
      {L"ExpungeAndClose", 29, F, {{L"rVal", "*l"}}},
      {L"PerformanceMode", 32, G, {{L"pVal", "*l"}}},
      {L"PerformanceMode", 32, P, {{L"newVal", "l"}}},
      {L"TempDirectory", 33, G, {{L"pVal", "*s"}}},
      {L"TempDirectory", 33, P, {{L"newVal", "s"}}},
      {L"LogFile", 34, G, {{L"pVal", "*s"}}},
      {L"LogFile", 34, P, {{L"newVal", "s"}}},
      {L"EventLogging", 35, G, {{L"pVal", "*l"}}},
      {L"EventLogging", 35, P, {{L"newVal", "l"}}},
      {L"DeleteMessages", 36, F, {{L"nFirst", "l"}, {L"nLast", "l"}, {L"bUID", "l"}, {L"pVal", "*l"}}},
      {L"Tag", 37, G, {{L"pVal", "*s"}}},
      {L"Tag", 37, P, {{L"newVal", "s"}}},
      {L"SetOnAlertCallback", 38, F, {{L"nPointer", "l"}, {L"nUserDefined", "l"}}},
      {L"SetStatusCallback", 39, F, {{L"nPointer", "l"}, {L"nUserDefined", "l"}}},
      {L"LoadMessage", 40, F, {{L"szFileName", "s"}, {L"nFlag", "l"}, {L"rVal", "*l"}}},
      {L"Search", 41, F,
       {{L"strCharSet", "s"}, {L"strCriteria", "s"}, {L"bUID", "l"}, {L"strResults", "*s"}}},
      {L"DownloadBodyStructure", 42, F, {{L"nID", "l"}, {L"bUID", "l"}, {L"rVal", "*l"}}},
      {L"OptionFlags", 43, G, {{L"pVal", "*l"}}},
      {L"OptionFlags", 43, P, {{L"newVal", "l"}}},
      {L"ExamineMailbox", 44, F, {{L"strMailbox", "s"}, {L"rVal", "*l"}}},
      {L"RootBodyStructurePart", 45, G, {{L"pVal", "*v"}}},
      {L"GetSocketHandle", 46, F, {{L"rVal", "*l"}}},
      {L"DownloadMessageHeaders", 47, F, {{L"nID", "l"}, {L"bUID", "l"}, {L"rVal", "*l"}}},
      {L"DownloadMessagePart", 49, F,
       {{L"nID", "l"}, {L"bUID", "l"}, {L"strPartID", "s"}, {L"rVal", "*s"}}},
      {L"SSL", 50, G, {{L"pVal", "*v"}}},
      {L"SSL", 50, P, {{L"newVal", "v"}}},
      {L"ProxyAuth", 51, F, {{L"strUserName", "s"}, {L"strUserPath", "s"}, {L"rVal", "*l"}}},
      {L"SSL", 50, R, {{L"newVal", "v"}}},
  };
  return members;
}

}  // namespace comtest
