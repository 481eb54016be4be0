# Installed layout and the Debian package.
#
#   bin/quillet                       the program
#   libexec/quillet/COMMAND.COM       the Z: folder: the command interpreter
#   libexec/quillet/PKZIP.EXE         and the archiver
#   share/man/man1/quillet.1.gz       the manual page
#   share/doc/quillet/copyright       the licence, in Debian's machine-readable form
#   share/doc/quillet/changelog.gz    an entry for this version (the package is native)
#   share/lintian/overrides/quillet   why COMMAND.COM and PKZIP.EXE are linked fully
#
# The program looks for its Z: folder beside itself, then in zdrive/ beside itself (the
# build tree), then in ../libexec/quillet (this layout), so the folders are fixed here
# rather than taken from GNUInstallDirs: a different libexec folder would not be found.
# COMMAND.COM and PKZIP.EXE find Z: as the folder that holds them.
#
# The programs are installed stripped, and so packaged, whatever the build type but Debug:
# a Debug build is the one that keeps its debug information where it is installed.

set(QUILLET_INSTALL_BINDIR bin)
set(QUILLET_INSTALL_TOOLDIR libexec/quillet)
set(QUILLET_INSTALL_MAN1DIR share/man/man1)

install(TARGETS quillet RUNTIME DESTINATION ${QUILLET_INSTALL_BINDIR})
install(TARGETS quillet_command_com quillet_pkzip_exe
        RUNTIME DESTINATION ${QUILLET_INSTALL_TOOLDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillet)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Quillet developers")
set(CPACK_PACKAGE_CONTACT "Quillet developers <quillet@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "stamps a description line into FILE_ID.DIZ of each ZIP archive of a batch")
# Debian shows each line of the description as it stands: none longer than 79 characters.
set(CPACK_PACKAGE_DESCRIPTION [[
Quillet is a character-mode program for the terminal. It lists the ZIP
archives that a DOS file specification names beside the lines of a
description file, and writes each line into FILE_ID.DIZ of its archive,
running its own DOS-style archiver once per archive.

Host folders appear as DOS drives with 8.3 names, and a location picker
chooses folders and files by drive and directory. The command interpreter
and the archiver that the program runs are installed with it.]])
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)

# The package depends on the run-time libraries the programs link (ncursesw and what it
# needs), as dpkg-shlibdeps finds them; without it, the Debian 12 names.
# CPack reads the programs' kind with file(1) before it runs dpkg-shlibdeps.
find_program(QUILLET_DPKG_SHLIBDEPS dpkg-shlibdeps)
find_program(QUILLET_FILE file)
if(QUILLET_DPKG_SHLIBDEPS AND QUILLET_FILE)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1, libncursesw6, libtinfo6")
endif()

include(CPack)

# The documents are made as the build is configured, so that an install finds them after
# any build; each is made again when what it is made from changes.
set(package_dir ${CMAKE_BINARY_DIR}/package)
find_program(QUILLET_GZIP gzip REQUIRED)
function(quillet_gzip source target)
  execute_process(COMMAND ${QUILLET_GZIP} -9 -n --stdout ${source} OUTPUT_FILE ${target}
                  COMMAND_ERROR_IS_FATAL ANY)
endfunction()

# The copyright file quotes LICENSE: its copyright line, and the terms as a field's lines.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
string(REGEX MATCH "Copyright \\(c\\) ([^\n]+)" _ "${licence}")
set(QUILLET_COPYRIGHT "${CMAKE_MATCH_1}")
string(FIND "${licence}" "Permission is hereby granted" terms_start)
string(SUBSTRING "${licence}" ${terms_start} -1 terms)
string(STRIP "${terms}" terms)
string(REPLACE "\n\n" "\n.\n" terms "${terms}")
string(REPLACE "\n" "\n " terms "${terms}")
set(QUILLET_LICENSE_TEXT " ${terms}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/package/copyright.in ${package_dir}/copyright @ONLY)

# SOURCE_DATE_EPOCH, when set, gives the entry's date; otherwise it is the configure time.
string(TIMESTAMP QUILLET_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(${PROJECT_SOURCE_DIR}/cmake/package/changelog.in ${package_dir}/changelog @ONLY)
quillet_gzip(${package_dir}/changelog ${package_dir}/changelog.gz)

configure_file(${PROJECT_SOURCE_DIR}/man/quillet.1 ${package_dir}/quillet.1 COPYONLY)
quillet_gzip(${package_dir}/quillet.1 ${package_dir}/quillet.1.gz)

install(FILES ${package_dir}/quillet.1.gz DESTINATION ${QUILLET_INSTALL_MAN1DIR})
install(FILES ${package_dir}/copyright ${package_dir}/changelog.gz DESTINATION share/doc/quillet)
install(FILES ${PROJECT_SOURCE_DIR}/cmake/package/lintian-overrides
        DESTINATION share/lintian/overrides RENAME quillet)

# Stripped as Debian strips them: every symbol, and the compilers' notes.
if(CMAKE_STRIP)
  set(stripped_programs
      ${QUILLET_INSTALL_BINDIR}/$<TARGET_FILE_NAME:quillet>
      ${QUILLET_INSTALL_TOOLDIR}/$<TARGET_FILE_NAME:quillet_command_com>
      ${QUILLET_INSTALL_TOOLDIR}/$<TARGET_FILE_NAME:quillet_pkzip_exe>)
  string(CONFIGURE [[
if(NOT CMAKE_INSTALL_CONFIG_NAME STREQUAL "Debug")
  foreach(program @stripped_programs@)
    execute_process(COMMAND "@CMAKE_STRIP@" --remove-section=.comment --remove-section=.note
                            "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${program}"
                    COMMAND_ERROR_IS_FATAL ANY)
  endforeach()
endif()
]] strip_programs @ONLY)
  install(CODE "${strip_programs}")
endif()
