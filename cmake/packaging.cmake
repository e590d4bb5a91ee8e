# The release files: the ZIP (cpack) and the per-user setup program (makensis).
# Both ship a stripped Kivo.exe; the setup program is built with every build so
# that the tests install what users get.

# ZIP: unpacks into a folder Kivo-<version>-win32. The example settings are
# named so that unzipping over an installed copy never replaces Kivo.ini; the
# README's pictures travel with it. The user's guide is UTF-8 with a BOM and
# CRLF line ends, which every Notepad reads.
install(TARGETS Kivo RUNTIME DESTINATION .)
install(FILES README.md docs/Kivo-guide.txt DESTINATION .)
install(FILES example/Kivo.example.ini DESTINATION .)
install(DIRECTORY docs/ DESTINATION docs FILES_MATCHING PATTERN "*.png")
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_FILE_NAME "Kivo-${PROJECT_VERSION}-win32")
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
include(CPack)

# Setup program: Kivo-<version>-setup.exe beside Kivo.exe.
find_program(MAKENSIS makensis)
if(MAKENSIS)
  set(KIVO_SETUP ${CMAKE_BINARY_DIR}/Kivo-${PROJECT_VERSION}-setup.exe)
  set(KIVO_SETUP_EXE ${CMAKE_BINARY_DIR}/installer/Kivo.exe)
  set(KIVO_NSI ${CMAKE_SOURCE_DIR}/installer/kivo.nsi)
  add_custom_command(OUTPUT ${KIVO_SETUP}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/installer
    COMMAND ${CMAKE_STRIP} -o ${KIVO_SETUP_EXE} $<TARGET_FILE:Kivo>
    COMMAND ${MAKENSIS} -INPUTCHARSET UTF8 -V2 -DVERSION=${PROJECT_VERSION} -DYEARS=${KIVO_YEARS}
      -DKIVO_EXE=${KIVO_SETUP_EXE} -DEXAMPLE=${CMAKE_SOURCE_DIR}/example/Kivo.example.ini
      -DGUIDE=${CMAKE_SOURCE_DIR}/docs/Kivo-guide.txt
      -DICON=${CMAKE_SOURCE_DIR}/resources/kivo.ico -DOUTFILE=${KIVO_SETUP} ${KIVO_NSI}
    DEPENDS Kivo ${KIVO_NSI} ${CMAKE_SOURCE_DIR}/example/Kivo.example.ini ${CMAKE_SOURCE_DIR}/resources/kivo.ico
      ${CMAKE_SOURCE_DIR}/docs/Kivo-guide.txt
    COMMENT "Building Kivo-${PROJECT_VERSION}-setup.exe"
    VERBATIM)
  add_custom_target(setup ALL DEPENDS ${KIVO_SETUP})
else()
  message(WARNING "makensis not found: no setup program (Debian package nsis)")
endif()
