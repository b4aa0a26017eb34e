add_compile_options(-Wall -Wextra -Wno-unused-parameter)
option(FEN_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(FEN_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# fen_flow_checks(<target>...): translated code and the code that runs it
# report how each stretch of a routine ended (fen::Flow, runtime/kit.h). A
# body or helper that can fall off its end, or a caller that drops a helper's
# result, would let a routine run on after it has left: both are errors.
function(fen_flow_checks)
  foreach(t IN LISTS ARGN)
    if(TARGET ${t})
      target_compile_options(${t} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-Werror=return-type -Werror=unused-result>)
    endif()
  endforeach()
endfunction()
