# The prefix's screen resolution back to its default (96 dpi), should a run
# at another one have been stopped before it could reset it.
# cmake -DWINE=... -P reset_dpi.cmake
execute_process(COMMAND ${WINE} reg delete "HKCU\\Control Panel\\Desktop" /v LogPixels /f
  OUTPUT_QUIET ERROR_QUIET)
