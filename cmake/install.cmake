# Installation: on Linux the programs into bin/, the ROM database into
# share/pelloran/, the guides into share/doc/pelloran/, a menu entry and the
# program icon; on Windows all of it into one folder, the database beside
# the programs, where they look for it. cmake/package.cmake adds the rest of
# what the packages hold.
include(GNUInstallDirs)
# Named for the package, not for the project's capital.
if(CMAKE_INSTALL_DOCDIR STREQUAL "${CMAKE_INSTALL_DATAROOTDIR}/doc/${PROJECT_NAME}")
  set(CMAKE_INSTALL_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/pelloran)
endif()

if(WIN32)
  set(pelloran_program_dir .)
  set(pelloran_database_dir .)
  set(pelloran_doc_dir .)
else()
  # The programs find the installed database as ../share/pelloran/pokeroms.ini
  # from their own folder, so the two folders must keep that relation.
  if(NOT CMAKE_INSTALL_BINDIR STREQUAL "bin" OR NOT CMAKE_INSTALL_DATADIR STREQUAL "share")
    message(WARNING "Pelloran looks for its database in ../share/pelloran beside its program folder; "
                    "with CMAKE_INSTALL_BINDIR=${CMAKE_INSTALL_BINDIR} and "
                    "CMAKE_INSTALL_DATADIR=${CMAKE_INSTALL_DATADIR} it will not find the installed copy.")
  endif()
  set(pelloran_program_dir ${CMAKE_INSTALL_BINDIR})
  set(pelloran_database_dir ${CMAKE_INSTALL_DATADIR}/pelloran)
  set(pelloran_doc_dir ${CMAKE_INSTALL_DOCDIR})
endif()

install(TARGETS pelloran-cli RUNTIME DESTINATION ${pelloran_program_dir})
if(TARGET pelloran)
  install(TARGETS pelloran RUNTIME DESTINATION ${pelloran_program_dir})
endif()

install(FILES ${PROJECT_SOURCE_DIR}/resources/pokeroms.ini DESTINATION ${pelloran_database_dir})
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/docs/pokeroms.md
        DESTINATION ${pelloran_doc_dir})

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
