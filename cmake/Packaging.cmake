# What `cmake --install` puts beyond the programs and the library; the Debian packages are made from
# it by debian/ (scripts/package.sh).
if(VX_BUILD_PANEL)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/vxpanel.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/org.example.vxpanel.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  install(FILES ${PROJECT_SOURCE_DIR}/panel/resources/app-icon.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps RENAME vxpanel.svg)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/man/vxpanel.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()
install(FILES ${PROJECT_SOURCE_DIR}/packaging/man/vx742-sim.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
configure_file(${PROJECT_SOURCE_DIR}/packaging/vxio.pc.in ${PROJECT_BINARY_DIR}/vxio.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/vxio.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# The menu entry and the software-centre file, checked by their own validators; the whole packaging
# check (lintian, installing into a clean root) is scripts/package.sh.
if(VX_BUILD_TESTS)
  find_program(VX_DESKTOP_FILE_VALIDATE desktop-file-validate)
  find_program(VX_APPSTREAMCLI appstreamcli)
  if(VX_DESKTOP_FILE_VALIDATE AND VX_APPSTREAMCLI)
    add_test(NAME packaging_desktop_entry
             COMMAND sh ${PROJECT_SOURCE_DIR}/packaging/tests/validate_clean.sh
                     ${VX_DESKTOP_FILE_VALIDATE} ${PROJECT_SOURCE_DIR}/packaging/vxpanel.desktop)
    add_test(NAME packaging_metainfo
             COMMAND sh ${PROJECT_SOURCE_DIR}/packaging/tests/validate_clean.sh
                     ${VX_APPSTREAMCLI} validate --no-net --pedantic
                     ${PROJECT_SOURCE_DIR}/packaging/org.example.vxpanel.metainfo.xml)
  else()
    message(WARNING "desktop-file-validate or appstreamcli missing: the packaging metadata tests are left out")
  endif()
endif()
