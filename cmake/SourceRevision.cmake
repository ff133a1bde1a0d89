# Writes OUTPUT, a header that defines kSourceRevision: what `git describe`
# says of SOURCE_DIR, or an empty text when the sources are not a git
# checkout of their own (a tarball, perhaps unpacked inside another
# repository). Run with cmake -P on every build; the file is only rewritten
# when the revision changed, so that nothing is recompiled otherwise.
set(revision "")
find_program(GIT_EXECUTABLE git)
if(GIT_EXECUTABLE)
  execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${SOURCE_DIR}" rev-parse --show-toplevel
    OUTPUT_VARIABLE top RESULT_VARIABLE failed OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(NOT failed)
    file(REAL_PATH "${top}" top)
    file(REAL_PATH "${SOURCE_DIR}" source)
  endif()
  if(NOT failed AND top STREQUAL source)
    execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${SOURCE_DIR}" describe --always --dirty --abbrev=12
      OUTPUT_VARIABLE described RESULT_VARIABLE failed OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(NOT failed)
      set(revision "${described}")
    endif()
  endif()
endif()

set(text "// Generated at build time by cmake/SourceRevision.cmake; do not edit.
#pragma once

namespace qrx {

// The source revision the program was built from; empty when unknown.
inline constexpr char kSourceRevision[] = \"${revision}\";

}  // namespace qrx
")
set(old "")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
endif()
if(NOT old STREQUAL text)
  file(WRITE "${OUTPUT}" "${text}")
endif()
