# Project-wide warning flags, applied through brevant_set_warnings(target).
function(brevant_set_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion
                                           -Wno-sign-conversion -Wnon-virtual-dtor -Wold-style-cast)
  if(BREVANT_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
