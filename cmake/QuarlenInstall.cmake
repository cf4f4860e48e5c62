# `cmake --install BUILD --prefix DIR` puts the program, its service, the
# corpus database, the desktop entry and the icon under DIR. The program
# finds the service and the database relative to its own folder (see
# service/ServiceLocation.cpp), so the installed tree runs from anywhere.
install(TARGETS quarlen-search RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS mas-substitute RUNTIME DESTINATION ${QUARLEN_INSTALL_SERVICEDIR})
install(FILES ${QUARLEN_CORPUS_DB_FILE} DESTINATION ${QUARLEN_INSTALL_DATADIR})
install(FILES ${PROJECT_SOURCE_DIR}/app/quarlen-search.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
# The logo is 241 x 240, not one of the theme's square sizes: pixmaps is the
# folder for such icons.
install(FILES ${PROJECT_SOURCE_DIR}/ui/resources/logo.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/pixmaps RENAME quarlen-search.png)
