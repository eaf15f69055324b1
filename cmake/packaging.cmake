# `cpack -G DEB` in a build directory makes the Debian package of what
# `cmake --install` installs, with the binary stripped.
set(CPACK_PACKAGE_NAME wisselmax)
set(CPACK_PACKAGE_VENDOR "Wisselmax maintainers")
set(CPACK_PACKAGE_CONTACT "Seed 007d76b6 maintainers <maintainers@users.noreply.c-seed-007d76b6.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION "\
Wisselmax is a full-screen text-mode program for the terminal. One dialog
asks for a search string, a replacement and a file mask; each matching file
is listed with what became of it, and the number of hits is shown at the end.
The search ignores the case of the letters a to z. Every changed file keeps
its old text beside it as NAME.BAK unless backups are switched off, and names
that mark a file as not plain text (EXE, ZIP, BAK and the like) are skipped.")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
# The run-time dependencies come from the binary itself (dpkg-shlibdeps).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
