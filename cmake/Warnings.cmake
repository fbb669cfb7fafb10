# Warnings are on for our own targets and kept at zero; VX_WERROR (on in CI) makes one fail the build.
option(VX_WERROR "Treat warnings in the project's own code as errors" OFF)
function(vx_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wno-unused-parameter)
  if(VX_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
