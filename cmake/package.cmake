# The packages users install, made by CPack from the install rules: a Debian
# package (make deb) and a Windows setup program (make windows). On Linux an
# installed program also brings its manual pages and bash completion, made
# from the programs' own --help, the AppStream metainfo, and the copyright
# file and changelog that Debian asks for.

# Where the project lives on the web and how to reach its authors; the
# metainfo's screenshot is docs/screenshot.png published on the site.
set(PELLORAN_HOMEPAGE "https://pelloran.example.org" CACHE STRING "The project's web site")
set(PELLORAN_CONTACT "The Pelloran authors <authors@pelloran.example.org>" CACHE STRING
    "The package maintainer, as name <address>")
set(PELLORAN_APPSTREAM_ID "org.example.pelloran")
set(PELLORAN_SUMMARY "Export, edit and put back the sprite pictures of GBA Pokemon ROMs")

# The release is the changelog's latest entry, which must be this version.
file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/changelog changelog_head LIMIT_COUNT 1)
file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/changelog changelog_dates REGEX "^ -- ")
list(GET changelog_dates 0 changelog_date)
if(NOT changelog_head MATCHES "^pelloran \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog begins with \"${changelog_head}\"; "
                      "its latest entry must be for version ${PROJECT_VERSION}.")
endif()
if(NOT changelog_date MATCHES ", ([0-9][0-9]) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
  message(FATAL_ERROR "packaging/changelog: no date in \"${changelog_date}\"")
endif()
set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(FIND months ${CMAKE_MATCH_2} month)
math(EXPR month "${month} + 1" OUTPUT_FORMAT DECIMAL)
if(month LESS 10)
  set(month 0${month})
endif()
set(PELLORAN_RELEASE_DATE ${CMAKE_MATCH_3}-${month}-${CMAKE_MATCH_1})

# The licence's holder, years and text, as LICENSE has them.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
if(NOT licence MATCHES "Copyright \\(c\\) ([^\n]+)\n\n(Permission.*[^\n])\n*$")
  message(FATAL_ERROR "LICENSE: no copyright line followed by the MIT permission text")
endif()
set(licence_copyright ${CMAKE_MATCH_1})
set(licence_text ${CMAKE_MATCH_2})

if(NOT WIN32)
  # Debian's machine-readable copyright file: the licence text indented by
  # one blank, its empty lines written as " .".
  string(REGEX REPLACE "\n\n" "\n.\n" licence_paragraphs "${licence_text}")
  string(REGEX REPLACE "\n" "\n " licence_paragraphs " ${licence_paragraphs}")
  file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/packaging/copyright CONTENT
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: Pelloran
Upstream-Contact: ${PELLORAN_CONTACT}
Source: ${PELLORAN_HOMEPAGE}

Files: *
Copyright: ${licence_copyright}
License: Expat
${licence_paragraphs}
")
  configure_file(${PROJECT_SOURCE_DIR}/packaging/pelloran.metainfo.xml.in
                 ${PROJECT_BINARY_DIR}/packaging/${PELLORAN_APPSTREAM_ID}.metainfo.xml @ONLY)

  # The pages and the completion are made from what the programs print for
  # --help, so that a new command or bank is in them without a word here.
  set(from_help sh ${PROJECT_SOURCE_DIR}/packaging/from-help.sh ${PROJECT_SOURCE_DIR}/packaging/help.awk)
  set(made ${PROJECT_BINARY_DIR}/packaging)
  add_custom_command(OUTPUT ${made}/pelloran-cli.1 ${made}/pelloran-cli.1.gz
    COMMAND ${from_help} man $<TARGET_FILE:pelloran-cli> ${PROJECT_SOURCE_DIR}/packaging/man/pelloran-cli.1.in
            ${made}/pelloran-cli.1 ${PROJECT_VERSION} ${PELLORAN_RELEASE_DATE}
    DEPENDS pelloran-cli ${PROJECT_SOURCE_DIR}/packaging/from-help.sh ${PROJECT_SOURCE_DIR}/packaging/help.awk
            ${PROJECT_SOURCE_DIR}/packaging/man/pelloran-cli.1.in
    VERBATIM)
  add_custom_command(OUTPUT ${made}/pelloran-cli
    COMMAND ${from_help} bash $<TARGET_FILE:pelloran-cli>
            ${PROJECT_SOURCE_DIR}/packaging/bash-completion/pelloran-cli.in ${made}/pelloran-cli
            ${PROJECT_VERSION} ${PELLORAN_RELEASE_DATE}
    DEPENDS pelloran-cli ${PROJECT_SOURCE_DIR}/packaging/from-help.sh ${PROJECT_SOURCE_DIR}/packaging/help.awk
            ${PROJECT_SOURCE_DIR}/packaging/bash-completion/pelloran-cli.in
    VERBATIM)
  add_custom_command(OUTPUT ${made}/changelog.gz
    COMMAND gzip -9nc ${PROJECT_SOURCE_DIR}/packaging/changelog > ${made}/changelog.gz
    DEPENDS ${PROJECT_SOURCE_DIR}/packaging/changelog)
  set(pages ${made}/pelloran-cli.1.gz)
  if(TARGET pelloran)
    add_custom_command(OUTPUT ${made}/pelloran.1 ${made}/pelloran.1.gz
      COMMAND ${from_help} man $<TARGET_FILE:pelloran> ${PROJECT_SOURCE_DIR}/packaging/man/pelloran.1.in
              ${made}/pelloran.1 ${PROJECT_VERSION} ${PELLORAN_RELEASE_DATE}
      DEPENDS pelloran ${PROJECT_SOURCE_DIR}/packaging/from-help.sh ${PROJECT_SOURCE_DIR}/packaging/help.awk
              ${PROJECT_SOURCE_DIR}/packaging/man/pelloran.1.in
      VERBATIM)
    list(APPEND pages ${made}/pelloran.1.gz)
  endif()
  add_custom_target(packaging_files ALL DEPENDS ${pages} ${made}/pelloran-cli ${made}/changelog.gz)

  install(FILES ${pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${made}/pelloran-cli DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
  install(FILES ${made}/copyright ${made}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
  if(TARGET pelloran)
    install(FILES ${made}/${PELLORAN_APPSTREAM_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  endif()
else()
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . RENAME LICENSE.txt)
endif()

set(CPACK_PACKAGE_NAME pelloran)
set(CPACK_PACKAGE_VENDOR "The Pelloran authors")
set(CPACK_PACKAGE_CONTACT ${PELLORAN_CONTACT})
set(CPACK_PACKAGE_HOMEPAGE_URL ${PELLORAN_HOMEPAGE})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY ${PELLORAN_SUMMARY})
set(CPACK_PACKAGE_INSTALL_DIRECTORY Pelloran)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_VERBATIM_VARIABLES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# The Debian package: pelloran_<version>_amd64.deb, its dependencies found
# by dpkg-shlibdeps from the programs.
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The summary comes first of itself.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"Pelloran reads the picture pointer tables of the Game Boy Advance Pokemon
ROMs (Ruby, Sapphire, Emerald, Fire Red, Leaf Green) and writes their trainer
and Pokemon pictures, back pictures, icons and footprints as BMP or PNG files
in their own colours. Edited pictures go back into the ROM, compressed again;
whole banks are dumped and imported at once; pointers are repointed; every
change can be undone. The window pelloran and the console pelloran-cli do
the same work.
.
Pelloran is free software under the MIT licence.")

# The Windows setup program: a 64-bit one (CPack's template makes a 32-bit
# one unless told the target), installing into the 64-bit Program Files with
# a Start menu entry and "Open with" for ROM files.
set(CPACK_NSIS_DEFINES "Target amd64-unicode")
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
set(CPACK_NSIS_PACKAGE_NAME Pelloran)
set(CPACK_NSIS_DISPLAY_NAME Pelloran)
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY Pelloran)  # uninstall.nsh names it too
set(CPACK_NSIS_EXECUTABLES_DIRECTORY .)
set(CPACK_PACKAGE_EXECUTABLES pelloran Pelloran)
set(CPACK_NSIS_INSTALLED_ICON_NAME pelloran.exe)
set(CPACK_NSIS_MUI_ICON ${PROJECT_SOURCE_DIR}/resources/icons/AAA.ico)
set(CPACK_NSIS_MUI_UNIICON ${PROJECT_SOURCE_DIR}/resources/icons/AAA.ico)
set(CPACK_NSIS_URL_INFO_ABOUT ${PELLORAN_HOMEPAGE})
set(CPACK_NSIS_CONTACT ${PELLORAN_CONTACT})
set(CPACK_NSIS_EXTRA_INSTALL_COMMANDS "!include \"${PROJECT_SOURCE_DIR}/packaging/windows/install.nsh\"")
set(CPACK_NSIS_EXTRA_UNINSTALL_COMMANDS "!define PELLORAN_VENDOR \"${CPACK_PACKAGE_VENDOR}\"
!include \"${PROJECT_SOURCE_DIR}/packaging/windows/uninstall.nsh\"")
if(WIN32)
  set(CPACK_GENERATOR NSIS)
  set(CPACK_PACKAGE_FILE_NAME pelloran-${PROJECT_VERSION}-windows-x64-setup)
else()
  set(CPACK_GENERATOR DEB)
endif()

include(CPack)

# The test run checks the package of its own build, which is made as part of
# that build (and again whenever what it holds changes).
if(PELLORAN_TESTS AND TARGET pelloran)
  set(package_inputs pelloran pelloran-cli ${PROJECT_SOURCE_DIR}/resources/pokeroms.ini
      ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/docs/pokeroms.md ${PROJECT_SOURCE_DIR}/LICENSE)
  if(WIN32)
    set(PELLORAN_TEST_PACKAGE ${PROJECT_BINARY_DIR}/package/${CPACK_PACKAGE_FILE_NAME}.exe)
    list(APPEND package_inputs ${PROJECT_SOURCE_DIR}/packaging/windows/install.nsh
         ${PROJECT_SOURCE_DIR}/packaging/windows/uninstall.nsh)
  else()
    execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE architecture
                    OUTPUT_STRIP_TRAILING_WHITESPACE)
    set(PELLORAN_TEST_PACKAGE ${PROJECT_BINARY_DIR}/package/pelloran_${PROJECT_VERSION}_${architecture}.deb)
    list(APPEND package_inputs ${pages} ${made}/pelloran-cli ${made}/changelog.gz ${made}/copyright
         ${made}/${PELLORAN_APPSTREAM_ID}.metainfo.xml ${PROJECT_SOURCE_DIR}/resources/pelloran.desktop)
  endif()
  add_custom_command(OUTPUT ${PELLORAN_TEST_PACKAGE}
    COMMAND rm -f ${PROJECT_BINARY_DIR}/package/*.deb ${PROJECT_BINARY_DIR}/package/*.exe
    COMMAND ${CMAKE_CPACK_COMMAND} --config ${PROJECT_BINARY_DIR}/CPackConfig.cmake
            -B ${PROJECT_BINARY_DIR}/package/cpack -D CPACK_OUTPUT_FILE_PREFIX=${PROJECT_BINARY_DIR}/package
            > ${PROJECT_BINARY_DIR}/package/cpack.log
    DEPENDS ${package_inputs}
    COMMENT "Making the package of the build")
  add_custom_target(test_package ALL DEPENDS ${PELLORAN_TEST_PACKAGE})
endif()
