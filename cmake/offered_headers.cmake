# Include directories that hold to the table in docs/architecture.md. No
# library has src/ itself on its include path. Each gets two folders of
# one-line forwarding headers under the build folder:
#   headers/<target>/own/      every header of its own folder, for its own
#                              sources only (PRIVATE);
#   headers/<target>/offered/  the headers it offers, for the targets that
#                              link it (INTERFACE).
# So "reader/internal/reader_state.h" compiles in the reader and nowhere
# else. Forwarders of headers that went away are removed; the rest are
# rewritten only when they change, so a new configure rebuilds nothing.
function(kelvane_write_forwarders dir folder)
  set(wanted "")
  foreach(header IN LISTS ARGN)
    set(forwarder ${dir}/${folder}/${header})
    list(APPEND wanted ${forwarder})
    file(CONFIGURE OUTPUT ${forwarder}
         CONTENT "#include \"${PROJECT_SOURCE_DIR}/src/${folder}/${header}\"\n" @ONLY)
  endforeach()
  file(GLOB_RECURSE present ${dir}/*)
  foreach(file IN LISTS present)
    if(NOT file IN_LIST wanted)
      file(REMOVE ${file})
    endif()
  endforeach()
endfunction()

# kelvane_library_headers(TARGET FOLDER [header.h ...]): FOLDER is the
# library's folder under src/; the headers named are the ones it offers,
# all headers directly in FOLDER when none are named.
function(kelvane_library_headers target folder)
  set(source ${PROJECT_SOURCE_DIR}/src/${folder})
  file(GLOB_RECURSE own RELATIVE ${source} CONFIGURE_DEPENDS ${source}/*.h)
  set(offered ${ARGN})
  if(NOT offered)
    file(GLOB offered RELATIVE ${source} CONFIGURE_DEPENDS ${source}/*.h)
  endif()
  set(base ${PROJECT_BINARY_DIR}/headers/${target})
  kelvane_write_forwarders(${base}/own ${folder} ${own})
  kelvane_write_forwarders(${base}/offered ${folder} ${offered})
  target_include_directories(${target} PRIVATE ${base}/own INTERFACE ${base}/offered)
endfunction()
