# What `cmake --install` (scripts/install PREFIX) puts under the prefix on
# Linux: the CLI, the library with its platform layer, the header, the manual
# page, the bash completion and the Python package. Everything finds what it
# needs relative to itself, never in the build tree; an installed library
# keeps its settings in the user's configuration folder
# (framework/settings_folder.h).
include(GNUInstallDirs)
set(LUMIVO_PYTHON_INSTALL_DIR lib/python3/dist-packages CACHE STRING
  "Where, under the prefix, the Python package is installed")

set_target_properties(lumivo_cli PROPERTIES INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")
install(TARGETS lumivo_cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS lumivo_module lumivo_platform LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES ${CMAKE_SOURCE_DIR}/include/lumivo.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${CMAKE_BINARY_DIR}/lumivo.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_BINARY_DIR}/lumivo.bash
  DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME lumivo)
if(LUMIVO_PYTHON_BUILT)
  # The package folder holds the extension and the platform layer beside it
  # (its run path is $ORIGIN).
  install(DIRECTORY ${LUMIVO_PYTHON_PATH}/lumivo DESTINATION ${LUMIVO_PYTHON_INSTALL_DIR}
    PATTERN __pycache__ EXCLUDE)
endif()
