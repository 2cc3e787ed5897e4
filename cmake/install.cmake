# Installation: the programs into bin/, the ROM database and the guide into
# share/pelloran/, and on Linux a menu entry and the program icon.
include(GNUInstallDirs)

# The programs find the installed database as ../share/pelloran/pokeroms.ini
# from their own folder, so the two folders must keep that relation.
if(NOT CMAKE_INSTALL_BINDIR STREQUAL "bin" OR NOT CMAKE_INSTALL_DATADIR STREQUAL "share")
  message(WARNING "Pelloran looks for its database in ../share/pelloran beside its program folder; "
                  "with CMAKE_INSTALL_BINDIR=${CMAKE_INSTALL_BINDIR} and "
                  "CMAKE_INSTALL_DATADIR=${CMAKE_INSTALL_DATADIR} it will not find the installed copy.")
endif()

install(TARGETS pelloran-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET pelloran)
  install(TARGETS pelloran RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

install(FILES ${PROJECT_SOURCE_DIR}/resources/pokeroms.ini ${PROJECT_SOURCE_DIR}/README.md
              ${PROJECT_SOURCE_DIR}/docs/pokeroms.md
        DESTINATION ${CMAKE_INSTALL_DATADIR}/pelloran)

if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  install(FILES ${PROJECT_SOURCE_DIR}/resources/pelloran.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  foreach(size 16 32 48)
    set(icon ${PROJECT_SOURCE_DIR}/resources/icons/pelloran-${size}.png)
    if(EXISTS ${icon})
      install(FILES ${icon} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
              RENAME pelloran.png)
    endif()
  endforeach()
endif()
