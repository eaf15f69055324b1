# What `cmake --install` puts in place and `cpack -G DEB` packs: the
# program, its manual page, the README, the copyright file (the licence) and
# the changelog, each where a Debian package has it.
install(TARGETS wisselmax RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# A stripped install drops the compiler's notes (.comment) as well, as
# Debian's own strip does.
install(CODE "if(CMAKE_INSTALL_DO_STRIP)
  execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
    \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/wisselmax\" COMMAND_ERROR_IS_FATAL ANY)
endif()")

# The manual page and the changelog go out compressed, with neither name nor
# time in the header, so that two builds make the same bytes.
find_program(WM_GZIP gzip REQUIRED)
set(compressed)
foreach(source doc/wisselmax.1 cmake/debian/changelog)
  get_filename_component(name ${source} NAME)
  add_custom_command(OUTPUT ${name}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/${source} ${name}
    COMMAND ${WM_GZIP} -9nf ${name}
    DEPENDS ${PROJECT_SOURCE_DIR}/${source} VERBATIM)
  list(APPEND compressed ${PROJECT_BINARY_DIR}/${name}.gz)
endforeach()
add_custom_target(wm_compressed_docs ALL DEPENDS ${compressed})
install(FILES ${PROJECT_BINARY_DIR}/wisselmax.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES README.md cmake/debian/copyright ${PROJECT_BINARY_DIR}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(WM_PACKAGE_MAINTAINER "Wisselmax developers <wisselmax@example.org>" CACHE STRING
  "The Maintainer field of the Debian package: name <address>")

set(CPACK_PACKAGE_NAME wisselmax)
set(CPACK_PACKAGE_VENDOR "Wisselmax developers")
set(CPACK_PACKAGE_CONTACT "${WM_PACKAGE_MAINTAINER}")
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
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/debian/package-only.cmake)
include(CPack)
