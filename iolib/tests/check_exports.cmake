# Fails unless the shared library defines exactly the fifteen functions of its C ABI.
#   cmake -DLIBRARY=libvxio.so -DNM=nm -P check_exports.cmake
set(expected
  COM_Close COM_IsOpen COM_Open COM_Setup
  DLL_GetUserFlag DLL_GetVersion DLL_SetIOMode DLL_SetIOTimeout DLL_SetUserFlag
  MODBUS_GetDeviceError MODBUS_Read03 MODBUS_Write06
  TCP_Close TCP_IsOpen TCP_Open)

execute_process(COMMAND ${NM} -D --defined-only ${LIBRARY}
  OUTPUT_VARIABLE listing RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()

set(found "")
string(REPLACE "\n" ";" lines "${listing}")
foreach(line IN LISTS lines)
  if(line MATCHES "^[0-9a-fA-F]* *[A-Za-z] ([^ @]+)")
    list(APPEND found ${CMAKE_MATCH_1})
  endif()
endforeach()
list(SORT found)
list(SORT expected)
if(NOT found STREQUAL expected)
  message(FATAL_ERROR "exported symbols differ\n expected: ${expected}\n found:    ${found}")
endif()
message(STATUS "exactly the fifteen ABI functions are exported")
