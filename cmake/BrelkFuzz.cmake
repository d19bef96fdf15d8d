# brelk_fuzz_target(NAME SOURCES ... HEADERS ... [FLAGS ...] [LIBS ...] SECONDS var): a libFuzzer target.
# libFuzzer needs clang, so the target is built by its own compiler commands (not the project's g++), one
# object per source so the build runs them side by side, and registered as a test that fuzzes for a
# bounded time over the seeds in the folder's corpus/ (new inputs go to the build folder).
function(brelk_fuzz_target name)
  cmake_parse_arguments(arg "" "SECONDS" "SOURCES;HEADERS;FLAGS;LIBS" ${ARGN})
  if(NOT BRELK_BUILD_TESTS)
    return()
  endif()
  find_program(BRELK_FUZZ_CXX NAMES clang++-19 clang++-20 clang++-21)
  if(NOT BRELK_FUZZ_CXX)
    message(WARNING "${name}: no clang++ 19 or newer, not built")
    return()
  endif()
  find_program(BRELK_FUZZ_CCACHE ccache)
  set(launcher "")
  if(BRELK_FUZZ_CCACHE)
    set(launcher "${BRELK_FUZZ_CCACHE}")
  endif()
  set(flags -std=c++2b -O1 -g -fno-omit-frame-pointer -fsanitize=fuzzer,address,undefined
            -fno-sanitize-recover=undefined ${arg_FLAGS})
  set(binary "${CMAKE_CURRENT_BINARY_DIR}/${name}")
  set(objects "")
  foreach(src IN LISTS arg_SOURCES)
    file(RELATIVE_PATH rel "${CMAKE_SOURCE_DIR}" "${src}")
    string(REPLACE "/" "_" obj_name "${rel}")
    set(obj "${CMAKE_CURRENT_BINARY_DIR}/objects/${obj_name}.o")
    add_custom_command(
      OUTPUT "${obj}"
      COMMAND ${CMAKE_COMMAND} -E make_directory "${CMAKE_CURRENT_BINARY_DIR}/objects"
      COMMAND ${launcher} "${BRELK_FUZZ_CXX}" ${flags} "-I${CMAKE_SOURCE_DIR}" -c "${src}" -o "${obj}"
      DEPENDS "${src}" ${arg_HEADERS}
      COMMENT "Compiling ${rel} for ${name}"
      VERBATIM)
    list(APPEND objects "${obj}")
  endforeach()
  add_custom_command(
    OUTPUT "${binary}"
    COMMAND "${BRELK_FUZZ_CXX}" ${flags} ${objects} ${arg_LIBS} -o "${binary}"
    DEPENDS ${objects}
    COMMENT "Linking ${name}"
    VERBATIM)
  add_custom_target(brelk_${name} ALL DEPENDS "${binary}")

  set(work_corpus "${CMAKE_CURRENT_BINARY_DIR}/corpus")
  file(MAKE_DIRECTORY "${work_corpus}")
  add_test(NAME brelk_${name}
    COMMAND "${binary}" -max_total_time=${${arg_SECONDS}} -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
            "${work_corpus}" "${CMAKE_CURRENT_SOURCE_DIR}/corpus")
  set_tests_properties(brelk_${name} PROPERTIES TIMEOUT 600)
endfunction()
