# Runs the window tests of the layout at another screen resolution: the
# prefix's LogPixels set for the run and removed after it, whatever the
# tests gave. cmake -DWINE=... -DDPI=... -DFILTER=... -P run_at_dpi.cmake
set(key "HKCU\\Control Panel\\Desktop")
execute_process(COMMAND ${WINE} reg add ${key} /v LogPixels /t REG_DWORD /d ${DPI} /f
  OUTPUT_QUIET ERROR_QUIET)
execute_process(COMMAND ${WINE} lumivo_ui_tests.exe --gtest_filter=${FILTER}
  RESULT_VARIABLE result)
execute_process(COMMAND ${WINE} reg delete ${key} /v LogPixels /f OUTPUT_QUIET ERROR_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the window tests at ${DPI} dpi failed (${result})")
endif()
