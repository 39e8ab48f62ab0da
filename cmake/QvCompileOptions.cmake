# Warnings and sanitizers shared by every target of the engine.
add_library(qv_compile_options INTERFACE)
target_compile_options(qv_compile_options INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wno-unused-parameter
  # The engine's numbers are fixed to the bit: never contract a*b+c into FMA.
  -ffp-contract=off)
# The CI scripts turn warnings into errors so that one is caught when it is
# written; a user's build with a newer compiler keeps going.
option(QV_WERROR "Treat compiler warnings as errors" OFF)
if(QV_WERROR)
  target_compile_options(qv_compile_options INTERFACE -Werror)
endif()
target_include_directories(qv_compile_options INTERFACE ${PROJECT_SOURCE_DIR})

# The sanitized builds keep line tables only: the sanitizers' stack traces
# still name files and lines, and the test build compiles a quarter faster
# with objects less than half the size. (Configure without QV_SANITIZE or
# QV_TSAN for a build to step through with a debugger.)
set(QV_LINE_TABLES_ONLY $<$<CXX_COMPILER_ID:Clang>:-gline-tables-only> $<$<CXX_COMPILER_ID:GNU>:-g1>)

if(QV_SANITIZE)
  set(QV_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  # -O1 keeps the sanitized tests fast enough for the pixel kernels.
  target_compile_options(qv_compile_options INTERFACE ${QV_SANITIZER_FLAGS} -O1 ${QV_LINE_TABLES_ONLY})
  target_link_options(qv_compile_options INTERFACE ${QV_SANITIZER_FLAGS})
endif()

# ThreadSanitizer, for the tests that start threads (scripts/run-thread-tests.sh).
option(QV_TSAN "Build with ThreadSanitizer" OFF)
if(QV_TSAN)
  if(QV_SANITIZE)
    message(FATAL_ERROR "QV_TSAN and QV_SANITIZE cannot be combined: use separate build folders")
  endif()
  set(QV_TSAN_FLAGS -fsanitize=thread -fno-omit-frame-pointer)
  target_compile_options(qv_compile_options INTERFACE ${QV_TSAN_FLAGS} -O1 ${QV_LINE_TABLES_ONLY})
  target_link_options(qv_compile_options INTERFACE ${QV_TSAN_FLAGS})
endif()

# qv_add_library(name SOURCES...): a static library of the engine.
function(qv_add_library name)
  add_library(${name} STATIC ${ARGN})
  target_link_libraries(${name} PUBLIC qv_compile_options)
endfunction()
