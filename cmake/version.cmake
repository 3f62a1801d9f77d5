# Run at every build (cmake -P): writes OUT with the project version VERSION and, in a git
# checkout, what `git describe` says of it. The file is rewritten only when the text changes, so
# a build without a new commit recompiles nothing.
set(text "${VERSION}")
find_program(GIT git)
if(GIT AND EXISTS "${SRC}/.git")
  execute_process(COMMAND "${GIT}" -C "${SRC}" describe --tags --always --dirty
                  OUTPUT_VARIABLE described OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE rc)
  if(rc EQUAL 0 AND NOT described STREQUAL "")
    set(text "${VERSION} (git ${described})")
  endif()
endif()
set(content "#pragma once\n#define TRIVEX_VERSION \"${text}\"\n")
if(EXISTS "${OUT}")
  file(READ "${OUT}" old)
endif()
if(NOT old STREQUAL content)
  file(WRITE "${OUT}" "${content}")
endif()
