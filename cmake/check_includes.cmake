# Fails when a source file includes a header of a library its target does not build on, names a header
# by a path, or when a panel header belongs to no library.
#   cmake -DTABLE=<build>/layers/include_table.cmake -DROOT=<source> -P check_includes.cmake
# The table is written by vx_layers() (cmake/Layers.cmake) from the targets themselves.
cmake_minimum_required(VERSION 3.25)
include(${TABLE})

set(problems "")
foreach(target IN LISTS VX_CHECKED_TARGETS)
  # A target that compiles another's source itself (the fuzzers do) has that source's header too.
  set(own_headers "")
  foreach(file IN LISTS VX_FILES_${target})
    cmake_path(GET file FILENAME name)
    list(APPEND own_headers ${name})
  endforeach()
  foreach(file IN LISTS VX_FILES_${target})
    file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    cmake_path(GET file PARENT_PATH dir)
    cmake_path(RELATIVE_PATH file BASE_DIRECTORY ${ROOT} OUTPUT_VARIABLE shown)
    foreach(line IN LISTS lines)
      if(NOT line MATCHES "\"([^\"]+)\"")
        continue()
      endif()
      set(header ${CMAKE_MATCH_1})
      if(header MATCHES "/")
        # A file of the target's own folder below it (the string table) may be named by its path.
        if(header MATCHES "(^|/)\\.\\.(/|$)" OR NOT EXISTS ${dir}/${header} OR header MATCHES "\\.h$")
          list(APPEND problems "${shown}: \"${header}\": name a header by its file name alone")
        endif()
        continue()
      endif()
      set(owner "${VX_OWNER_${header}}")
      if(owner AND NOT owner IN_LIST VX_ALLOWED_${target} AND NOT header IN_LIST own_headers)
        list(APPEND problems "${shown}: ${header} is part of ${owner}, which ${target} does not build on")
      endif()
    endforeach()
  endforeach()
endforeach()

# Every header of the panel belongs to a library, so that the check above sees who may include it.
file(GLOB_RECURSE panel_headers RELATIVE ${ROOT} ${ROOT}/panel/*.h)
foreach(header IN LISTS panel_headers)
  cmake_path(GET header FILENAME name)
  if(NOT header MATCHES "/tests/" AND NOT VX_OWNER_${name})
    list(APPEND problems "${header} belongs to no library: list it in its add_library")
  endif()
endforeach()

if(problems)
  list(JOIN problems "\n  " text)
  message(FATAL_ERROR "includes that cross the layers (panel/CMakeLists.txt):\n  ${text}")
endif()
