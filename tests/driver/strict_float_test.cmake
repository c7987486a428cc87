# The number formatting compiles only with strict IEEE double arithmetic
# (platform/strict_float.h). Run as cmake -P with
#   COMPILER     the C++ compiler of the build
#   COMPILER_ID  its CMake id (GNU, Clang, ...)
#   SOURCE_DIR   the project's source folder
#   WORK_DIR     a scratch folder for the probe programs
#   RUN          ON when programs the compiler makes can run here (not in a
#                cross build)
# Every flag set that makes the arithmetic unsafe and that the compiler
# tells in a macro must fail to compile with the header's message, while the
# probe without such flags compiles and gives printf's fields (so a refusal
# cannot come from a wrong include path or a broken probe). Flag sets the
# compiler keeps to itself (clang's -fassociative-math) must compile into a
# program whose fields are still printf's, while the same flags do fold the
# probe's own rounding.
cmake_minimum_required(VERSION 3.25)

set(message "exact output needs strict IEEE double arithmetic")
set(probe "${SOURCE_DIR}/tests/driver/strict_float_probe.cpp")
set(base_flags -std=c++20 "-I${SOURCE_DIR}/src")
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")

set(failures "")

# Compiles the probe with the flags (a ;-list) and -fsyntax-only; it must fail
# with the header's message and the fragment that names the cause.
function(expect_refused flags fragment)
  execute_process(COMMAND "${COMPILER}" ${base_flags} ${flags} -fsyntax-only "${probe}"
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  string(FIND "${out}" "${message}" at_message)
  string(FIND "${out}" "${fragment}" at_fragment)
  if(status EQUAL 0 OR at_message EQUAL -1 OR at_fragment EQUAL -1)
    string(APPEND failures "[${flags}] was not refused with \"${message}\" and \"${fragment}\" (status ${status}):\n${out}\n")
    set(failures "${failures}" PARENT_SCOPE)
  endif()
endfunction()

# Builds the probe with the flags and runs it: its fields must be printf's,
# and its own rounding must be folded (regrouped) or kept as the case says.
function(expect_exact name flags rounding)
  if(NOT RUN)
    execute_process(COMMAND "${COMPILER}" ${base_flags} ${flags} -fsyntax-only "${probe}"
                    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(NOT status EQUAL 0)
      string(APPEND failures "[${flags}] does not compile (status ${status}):\n${out}\n")
      set(failures "${failures}" PARENT_SCOPE)
    endif()
    return()
  endif()
  set(program "${WORK_DIR}/probe_${name}")
  execute_process(COMMAND "${COMPILER}" ${base_flags} -O2 ${flags} "${probe}"
                          "${SOURCE_DIR}/src/driver/fast_format.cpp" -o "${program}"
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT status EQUAL 0)
    string(APPEND failures "[${flags}] does not build (status ${status}):\n${out}\n")
    set(failures "${failures}" PARENT_SCOPE)
    return()
  endif()
  execute_process(COMMAND "${program}" 0.0125 RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT status EQUAL 0 OR NOT out STREQUAL "exact\n${rounding}\n")
    string(APPEND failures "[${flags}] gave \"${out}\" (status ${status}), not \"exact\" and \"${rounding}\"\n")
    set(failures "${failures}" PARENT_SCOPE)
  endif()
endfunction()

expect_exact(plain "" kept)
expect_refused("-ffast-math" "-ffast-math")
expect_refused("-Ofast" "-ffast-math")
expect_refused("-ffinite-math-only" "-ffinite-math-only")
# Doubles evaluated in x87 registers: the macro as such a target sets it.
expect_refused("-U__FLT_EVAL_METHOD__;-D__FLT_EVAL_METHOD__=2" "FLT_EVAL_METHOD is not 0")
if(COMPILER_ID STREQUAL "GNU")
  expect_refused("-fassociative-math;-fno-signed-zeros;-fno-trapping-math" "-fassociative-math")
  expect_refused("-funsafe-math-optimizations" "-fassociative-math")
elseif(COMPILER_ID MATCHES "Clang")
  expect_exact(associative "-fassociative-math;-fno-signed-zeros;-fno-trapping-math" regrouped)
  expect_exact(unsafe "-funsafe-math-optimizations" regrouped)
endif()

if(failures)
  message(FATAL_ERROR "${failures}")
endif()
message(STATUS "every unsafe flag set is refused or withstood")
