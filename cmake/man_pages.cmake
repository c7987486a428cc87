# The manual pages of docs/man/, with the project's version put in, gzipped
# for the man folder (man reads them so, and a Debian package must hold them
# so). Each is installed only beside its program: kelvane_man_page(PAGE)
# after the program's install rule.
find_program(KELVANE_GZIP gzip)
add_custom_target(man_pages ALL)

function(kelvane_man_page page)
  if(WIN32 OR NOT KELVANE_GZIP)
    return()
  endif()
  set(source ${PROJECT_SOURCE_DIR}/docs/man/${page})
  set(page_file ${PROJECT_BINARY_DIR}/man/${page})
  set(VERSION ${PROJECT_VERSION})
  configure_file(${source} ${page_file} @ONLY)
  # -n: no name or time stamp in the gzip header, so the bytes depend on the
  # page alone.
  add_custom_command(OUTPUT ${page_file}.gz
    COMMAND ${KELVANE_GZIP} -9 -n -k -f ${page_file}
    DEPENDS ${page_file}
    COMMENT "Compressing the manual page ${page}")
  string(MAKE_C_IDENTIFIER "man_${page}" target)
  add_custom_target(${target} DEPENDS ${page_file}.gz)
  add_dependencies(man_pages ${target})
  install(FILES ${page_file}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endfunction()
