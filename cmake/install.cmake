# Installed layout and the Debian package.
#
#   bin/quillet                      the program
#   libexec/quillet/COMMAND.COM      the Z: folder: the command interpreter
#   libexec/quillet/PKZIP.EXE        and the archiver
#   libexec/quillet/.pkzip-rewrite   the archiver's rewriting update, which PKZIP.EXE runs
#   share/man/man1/quillet.1         the manual page
#
# The program looks for its Z: folder beside itself, then in zdrive/ beside itself (the
# build tree), then in ../libexec/quillet (this layout), so the folders are fixed here
# rather than taken from GNUInstallDirs: a different libexec folder would not be found.
# COMMAND.COM and PKZIP.EXE find Z: as the folder that holds them.

set(QUILLET_INSTALL_BINDIR bin)
set(QUILLET_INSTALL_TOOLDIR libexec/quillet)
set(QUILLET_INSTALL_MAN1DIR share/man/man1)

install(TARGETS quillet RUNTIME DESTINATION ${QUILLET_INSTALL_BINDIR})
install(TARGETS quillet_command_com quillet_pkzip_exe quillet_pkzip_rewriter
        RUNTIME DESTINATION ${QUILLET_INSTALL_TOOLDIR})
install(FILES ${PROJECT_SOURCE_DIR}/man/quillet.1 DESTINATION ${QUILLET_INSTALL_MAN1DIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillet)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Quillet developers")
set(CPACK_PACKAGE_CONTACT "Quillet developers <quillet@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "stamps a description line into FILE_ID.DIZ of each ZIP archive of a batch")
set(CPACK_PACKAGE_DESCRIPTION
    "Quillet is a character-mode program for the terminal. It lists the ZIP archives that a DOS \
file specification names beside the lines of a description file and writes each line into \
FILE_ID.DIZ of its archive, running its own DOS-style archiver once per archive. Host folders \
appear as DOS drives with 8.3 names.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)

# The package depends on the run-time libraries the programs link (ncursesw, libzip and
# what they need), as dpkg-shlibdeps finds them; without it, the Debian 12 names.
find_program(QUILLET_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(QUILLET_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1, libncursesw6, libtinfo6, libzip4, zlib1g")
endif()

include(CPack)
