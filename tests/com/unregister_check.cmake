# Unregisters the DLL and checks that none of its keys is left.
#   cmake -DWF_EMULATOR=a|b|c -DWF_REGSVR32=... -DWF_DLL=... [-DWF_KEYS=k1|k2] -P unregister_check.cmake
string(REPLACE "|" ";" emulator "${WF_EMULATOR}")

execute_process(COMMAND ${emulator} ${WF_REGSVR32} /u /s ${WF_DLL} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "regsvr32 /u failed: ${rc}")
endif()

# 32-bit reg.exe: the view the DLL registered in. WF_KEYS ('|' between
# keys) names another module's keys; the default is the component's.
if(WF_KEYS)
  string(REPLACE "|" ";" keys "${WF_KEYS}")
else()
  set(keys
    "HKCR\\Wrenfold.IMAP4"
    "HKCR\\Wrenfold.IMAP4.5"
    "HKCR\\CLSID\\{07470031-98FE-4422-8F65-F03868A451C9}"
    "HKCR\\TypeLib\\{CF9F5B8B-ED7A-481F-A7FE-A820C21FE21F}")
  foreach(progid IN ITEMS IMAP4Envelops IMAP4Envelope IMAP4Mailboxes IMAP4Mailbox IMAP4Message IMAP4Recipient IMAP4Recipients
                       IMAP4MessageParts IMAP4MessagePart IMAP4Attachments IMAP4Attachment IMAP4BodyStructure)
    list(APPEND keys "HKCR\\Wrenfold.${progid}" "HKCR\\Wrenfold.${progid}.1")
  endforeach()
  foreach(clsid IN ITEMS 80A709EC-301A-499B-BFD4-9035E0A2A686 F7138F18-02F6-432E-B96B-343C3E6048B0
                         FCD9A7A2-90BE-4F52-BF0E-A61363A32C1A 3816EFFB-BBC7-4019-9A4A-8CA0BD637864
                         AB8CB083-B33C-42AE-AEC6-07ADCF79D1B8 DD61F636-1BED-432B-AA45-56F86B5D4226
                         F0F51216-6815-43D3-BA24-2B9D000CC378 7BD66CC0-A5AB-4331-89B2-DA3507970B89
                         BE0A7835-8EAD-49CA-9935-14C575640983 E5B91BA4-1993-4960-96BE-181D43866DA7
                         3D5E24B4-D528-4326-9039-26B100A22F49 C0EFE82F-8026-403D-8853-411F7A658B2B)
    list(APPEND keys "HKCR\\CLSID\\{${clsid}}")
  endforeach()
endif()
foreach(key IN LISTS keys)
  execute_process(COMMAND ${emulator} reg query ${key}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(rc EQUAL 0)
    message(FATAL_ERROR "still registered: ${key}\n${out}")
  endif()
endforeach()

# The CLSID root itself stays.
execute_process(COMMAND ${emulator} reg query "HKCR\\CLSID" /ve
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "HKCR\\CLSID is gone:\n${out}")
endif()
message(STATUS "no registration left")
