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
