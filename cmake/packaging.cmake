# Packages of Koravel with CPack: a .deb on Linux (scripts/package), an NSIS installer on Windows.
# `cpack` packs what the build tree already holds: installing never builds every target first.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(CPACK_PACKAGE_NAME koravel)
set(CPACK_PACKAGE_VENDOR "Koravel")
set(CPACK_PACKAGE_CONTACT "Koravel <destek@koravel.local>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Farm herd management (Turkish), with its local farm service")
set(CPACK_PACKAGE_VERSION ${KORAVEL_VERSION_TEXT})
set(CPACK_PACKAGE_INSTALL_DIRECTORY "Koravel")
set(CPACK_STRIP_FILES ON)

if(WIN32)
  # Windows (a build machine with Qt for Windows): an NSIS installer with the Qt libraries that
  # windeployqt gathers beside koravel.exe. See docs/packaging.md; not built on this machine.
  set(CPACK_GENERATOR NSIS)
  set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.${KORAVEL_VERSION_BUILD}")
  set(CPACK_NSIS_DISPLAY_NAME "KRVL — Koravel")
  set(CPACK_NSIS_PACKAGE_NAME "Koravel")
  set(CPACK_NSIS_MUI_ICON "${PROJECT_SOURCE_DIR}/host/windows/koravel.ico")
  set(CPACK_NSIS_INSTALLED_ICON_NAME "bin\\\\koravel.exe")
  set(CPACK_NSIS_CREATE_ICONS_EXTRA "CreateShortCut '$SMPROGRAMS\\\\$STARTMENU_FOLDER\\\\Koravel.lnk' '$INSTDIR\\\\bin\\\\koravel.exe'")
  set(CPACK_NSIS_DELETE_ICONS_EXTRA "Delete '$SMPROGRAMS\\\\$START_MENU\\\\Koravel.lnk'")
  set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
  set(CPACK_PACKAGE_EXECUTABLES "koravel" "Koravel")
  find_program(KORAVEL_WINDEPLOYQT windeployqt HINTS "${Qt6_DIR}/../../../bin" "${QT6_INSTALL_PREFIX}/bin")
  if(KORAVEL_WINDEPLOYQT)
    # Run on the installed program, so the installer carries exactly what it needs.
    install(CODE "
      execute_process(COMMAND \"${KORAVEL_WINDEPLOYQT}\" --release --no-translations --no-system-d3d-compiler
                              --dir \"\${CMAKE_INSTALL_PREFIX}/bin\" \"\${CMAKE_INSTALL_PREFIX}/bin/koravel.exe\"
                      RESULT_VARIABLE deployed)
      if(NOT deployed EQUAL 0)
        message(FATAL_ERROR \"windeployqt failed: \${deployed}\")
      endif()")
  else()
    message(WARNING "windeployqt not found: the NSIS installer would lack the Qt libraries")
  endif()
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION misc)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
  set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${KORAVEL_WEB_SITE}")
  # The libraries' own packages, read from the binaries by dpkg-shlibdeps (package dpkg-dev).
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS "${PROJECT_BINARY_DIR}/app")
  # libcurl4 (the reset codes' mail) is also found by dpkg-shlibdeps; named here so the OpenSSL flavour
  # the service was built against is the one installed.
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core, libcurl4")
  # The toolkit's own texts in Turkish; without them its buttons and menus speak English.
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n")
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Farm herd management, in Turkish
 Keeps a farm's herd: animals, vaccines and vitamins, inseminations and births, milk,
 expenses, debts, reports and reminders. The app starts its own local farm service
 (koravel-service) on this computer, or talks to a farm server; the package also
 carries a hardened systemd unit and an nginx site for running such a server.")
endif()

include(CPack)
