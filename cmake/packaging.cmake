# Installation under the prefix and the Debian package (cpack -G DEB).
#
#   cmake --install build --prefix /usr/local
#   cd build && cpack -G DEB

include(GNUInstallDirs)

install(TARGETS vorlindex RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# A stripped install (cmake --install --strip, and the package) leaves out
# the compilers' notes in .comment as well, which strip keeps.
if(CMAKE_OBJCOPY)
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section .comment
                              \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/vorlindex\"
                      RESULT_VARIABLE vorlindex_objcopy)
      if(vorlindex_objcopy)
        message(FATAL_ERROR \"objcopy could not remove .comment from vorlindex\")
      endif()
    endif()")
endif()

# The manual page and the changelog, compressed as Debian ships them where
# gzip is there. They are made with the program, so that an install after
# building only the program finds them.
find_program(VORLINDEX_GZIP gzip)
mark_as_advanced(VORLINDEX_GZIP)
# Installs FILE into DESTINATION, as FILE.gz where gzip is there, made with
# the program by the target TARGET.
function(vorlindex_install_compressed FILE DESTINATION TARGET)
  if(NOT VORLINDEX_GZIP)
    install(FILES ${FILE} DESTINATION ${DESTINATION})
    return()
  endif()
  get_filename_component(name ${FILE} NAME)
  set(gz ${CMAKE_CURRENT_BINARY_DIR}/${name}.gz)
  add_custom_command(
    OUTPUT ${gz}
    COMMAND ${VORLINDEX_GZIP} -9 -n -c ${FILE} > ${gz}
    DEPENDS ${FILE}
    COMMENT "Compressing ${name}")
  add_custom_target(${TARGET} DEPENDS ${gz})
  add_dependencies(vorlindex ${TARGET})
  install(FILES ${gz} DESTINATION ${DESTINATION})
endfunction()

vorlindex_install_compressed(${CMAKE_CURRENT_SOURCE_DIR}/docs/vorlindex.1
                             ${CMAKE_INSTALL_MANDIR}/man1 vorlindex_manual)

# The shell completions, each where its shell looks for a package's: bash
# and fish load theirs on demand; zsh's directory is one of its $fpath on
# Debian (elsewhere share/zsh/site-functions may be the one to give).
set(VORLINDEX_ZSH_COMPLETION_DIR ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions
    CACHE STRING "Where the zsh completion goes, below the prefix")
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/completions/vorlindex.bash
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        RENAME vorlindex)
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/completions/_vorlindex
        DESTINATION ${VORLINDEX_ZSH_COMPLETION_DIR})
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/completions/vorlindex.fish
        DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d)

# The Debian package. The maintainer can be set at configure time:
#   -DVORLINDEX_MAINTAINER="Name <address>"
set(VORLINDEX_MAINTAINER "Vorlindex developers <vorlindex@example.org>"
    CACHE STRING "The Maintainer field of the Debian package")

# The licence and the changelog, under share/doc/vorlindex: as the package's
# machine-readable copyright file and its (native) changelog.gz, where
# Debian keeps them, and as LICENSE under any other prefix.
set(VORLINDEX_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/vorlindex)
set(VORLINDEX_CHANGELOG ${CMAKE_CURRENT_BINARY_DIR}/changelog)
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/cmake/debian/changelog.in ${VORLINDEX_CHANGELOG} @ONLY)
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/cmake/debian/copyright DESTINATION ${VORLINDEX_DOC_DIR})
# (Not into the package, whose copyright file says the same.)
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE DESTINATION ${VORLINDEX_DOC_DIR}
        COMPONENT licence)
vorlindex_install_compressed(${VORLINDEX_CHANGELOG} ${VORLINDEX_DOC_DIR} vorlindex_changelog)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vorlindex)
set(CPACK_PACKAGE_VENDOR "Vorlindex")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${VORLINDEX_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "coloured DOS prompt builder for the terminal")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "Vorlindex builds a coloured DOS command prompt item by item on an 80x25 text\n"
  "screen: time, date, directory, DOS version, drive, line break, clear screen\n"
  "and free text, each in one of eight colours. On quit it writes the prompt\n"
  "as PRMPT.BAT in the current directory and, on request, on top of\n"
  "AUTOEXEC.BAT in a host directory that stands for a DOS drive, for use in\n"
  "DOSBox, FreeDOS or another DOS with ANSI.SYS.")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Everything but the LICENSE file.
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_CURRENT_BINARY_DIR};vorlindex;Unspecified;/")
# Everything stays below the build directory.
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
include(CPack)
