# `cmake --install BUILD --prefix DIR` puts the program, its service, the
# corpus database, the desktop entry and the icon under DIR. The program
# finds the service and the database relative to its own folder (see
# service/ServiceLocation.cpp), so the installed tree runs from anywhere.
install(TARGETS quarlen-search RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS mas-substitute RUNTIME DESTINATION ${QUARLEN_INSTALL_SERVICEDIR})
install(FILES ${QUARLEN_CORPUS_DB_FILE} DESTINATION ${QUARLEN_INSTALL_DATADIR})
# The logo is 241 x 240, not one of the icon theme's square sizes: pixmaps
# is the folder for such icons.
install(FILES ${PROJECT_SOURCE_DIR}/ui/resources/logo.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/pixmaps RENAME quarlen-search.png)
# The desktop entry names the program and the icon by their full paths, so it
# works for a prefix outside the search paths (~/.local, /opt/...). The
# prefix is known only when installing (--prefix), so it is filled in then;
# the program's path is quoted, for a prefix with a blank.
set(QUARLEN_DESKTOP_TEMPLATE ${PROJECT_SOURCE_DIR}/app/quarlen-search.desktop.in)
set(QUARLEN_DESKTOP_STAGED ${PROJECT_BINARY_DIR}/app/quarlen-search.desktop)
install(CODE "
    file(READ \"${QUARLEN_DESKTOP_TEMPLATE}\" entry)
    string(REPLACE \"@QUARLEN_PROGRAM@\" \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/quarlen-search\" entry \"\${entry}\")
    string(REPLACE \"@QUARLEN_ICON@\" \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/pixmaps/quarlen-search.png\" entry \"\${entry}\")
    file(WRITE \"${QUARLEN_DESKTOP_STAGED}\" \"\${entry}\")
    file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/applications\" TYPE FILE
         FILES \"${QUARLEN_DESKTOP_STAGED}\")
")
