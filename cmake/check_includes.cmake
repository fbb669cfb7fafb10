# Fails when a source file includes a header of a library its target does not build on, names a panel
# header otherwise than by its folder below panel/, or when a panel header belongs to no library.
#   cmake -DTABLE=<build>/layers/include_table.cmake -DROOT=<source> -P check_includes.cmake
# The table is written by vx_layers() (cmake/Layers.cmake) from the targets themselves: VX_OWNER_<key>
# is the target a header belongs to, keyed by its path below panel/ or, outside panel/, by its name;
# VX_FILES_<target> are a target's files and VX_KEYS_<target> the same files as keys.
cmake_minimum_required(VERSION 3.25)
include(${TABLE})

set(panel ${ROOT}/panel)
# Where each panel library header lies, by its file name, to say how a bare name should be written.
file(GLOB_RECURSE panel_headers RELATIVE ${panel} ${panel}/*.h)
foreach(header IN LISTS panel_headers)
  cmake_path(GET header FILENAME name)
  if(NOT header MATCHES "(^|/)tests/")
    set(path_of_${name} ${header})
  endif()
endforeach()

set(problems "")
foreach(target IN LISTS VX_CHECKED_TARGETS)
  # A target that compiles another's source itself (the fuzzers do) has that source's header too.
  set(own_headers ${VX_KEYS_${target}})
  foreach(file IN LISTS VX_FILES_${target})
    file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    cmake_path(RELATIVE_PATH file BASE_DIRECTORY ${ROOT} OUTPUT_VARIABLE shown)
    foreach(line IN LISTS lines)
      if(NOT line MATCHES "\"([^\"]+)\"")
        continue()
      endif()
      set(header ${CMAKE_MATCH_1})
      if(header MATCHES "(^|/)\\.\\.(/|$)")
        list(APPEND problems "${shown}: \"${header}\": name a panel header by its folder below panel/")
        continue()
      elseif(header MATCHES "/")
        if(NOT EXISTS ${panel}/${header})
          list(APPEND problems "${shown}: \"${header}\": there is no panel/${header}")
          continue()
        endif()
      elseif(DEFINED path_of_${header})
        list(APPEND problems "${shown}: \"${header}\": name it by its folder, \"${path_of_${header}}\"")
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
foreach(header IN LISTS panel_headers)
  if(NOT header MATCHES "(^|/)tests/" AND NOT VX_OWNER_${header})
    list(APPEND problems "panel/${header} belongs to no library: list it in its add_library")
  endif()
endforeach()

if(problems)
  list(JOIN problems "\n  " text)
  message(FATAL_ERROR "includes that cross the layers (panel/CMakeLists.txt):\n  ${text}")
endif()
