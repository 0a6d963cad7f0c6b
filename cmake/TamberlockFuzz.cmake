# tamberlock_fuzz_target(NAME SOURCES src... DEPS target... [CORPUS dir...] [DICT file] [FLAGS flag...]):
# a fuzz target, whose sources define LLVMFuzzerTestOneInput (and LLVMFuzzerInitialize if they
# need it). FLAGS are libFuzzer options for every run of it, e.g. -detect_leaks=0 for a target
# whose engine keeps what it interns (names, console history), where a leak check after every
# input would cost far more than the input; leaks are still looked for when the run ends.
#
# In the fuzz build (-DTAMBERLOCK_FUZZ=ON, clang-14, see tests/fuzz/README.md) it is a libFuzzer
# program that `bash tools/tamberlock fuzz` and the CI fuzz stage run. In every other build it is a
# replay program instead: the ctest "fuzz.NAME" runs each input of its seed corpus and of
# tests/fuzz/regressions/NAME once, so the inputs that once crashed stay fixed in the plain and
# sanitizer stages too. CORPUS defaults to the folder "corpus" beside the calling CMakeLists.txt;
# more folders may be named (the demo's own files make good seeds without copies of them).
function(tamberlock_fuzz_target name)
  cmake_parse_arguments(ARG "" "DICT" "SOURCES;DEPS;FLAGS;CORPUS" ${ARGN})
  if(NOT ARG_CORPUS)
    set(ARG_CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus)
  endif()
  set(corpus)
  foreach(c ${ARG_CORPUS})
    get_filename_component(c ${c} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    list(APPEND corpus ${c})
  endforeach()
  set(regressions ${PROJECT_SOURCE_DIR}/tests/fuzz/regressions/${name})
  set(dict "")
  if(ARG_DICT)
    get_filename_component(dict ${ARG_DICT} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  endif()

  set(exe fuzz_${name})
  add_executable(${exe} ${ARG_SOURCES})
  target_include_directories(${exe} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${exe} PRIVATE ${ARG_DEPS} tamberlock_warnings)
  if(TAMBERLOCK_FUZZ)
    target_link_options(${exe} PRIVATE -fsanitize=fuzzer)
    add_dependencies(tamberlock_fuzz ${exe})
    # One line per target for tools/tamberlock: name, program, seed corpus folders (separated by
    # commas), regressions, dictionary, flags.
    list(JOIN ARG_FLAGS " " flags)
    list(JOIN corpus "," corpusList)
    set_property(GLOBAL APPEND PROPERTY TAMBERLOCK_FUZZ_TARGETS
      "${name}|$<TARGET_FILE:${exe}>|${corpusList}|${regressions}|${dict}|${flags}")
  else()
    target_link_libraries(${exe} PRIVATE tamberlock_fuzz_replay)
    add_test(NAME fuzz.${name} COMMAND ${exe} ${corpus} ${regressions})
    set_tests_properties(fuzz.${name} PROPERTIES TIMEOUT 300 LABELS fuzz)
  endif()
endfunction()
