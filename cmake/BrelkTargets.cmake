# brelk_test(NAME SOURCES... LIBS ...): one GoogleTest executable registered with CTest.
function(brelk_test name)
  if(NOT BRELK_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(arg "" "" "SOURCES;LIBS;PROPERTIES" ${ARGN})
  add_executable(${name} ${arg_SOURCES})
  target_link_libraries(${name} PRIVATE ${arg_LIBS} GTest::gmock GTest::gtest_main brelk_warnings)
  # Listing a large sanitizer-built executable on a busy machine can take far longer than CMake's 5 s.
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120 PROPERTIES ${arg_PROPERTIES})
endfunction()

# brelk_test_properties(TARGET PROPERTY VALUE...): sets properties on every test a brelk_test executable
# holds. Its tests are listed only when the suite runs, so the properties are set from there.
function(brelk_test_properties target)
  if(NOT BRELK_BUILD_TESTS)
    return()
  endif()
  list(JOIN ARGN " " properties)
  set(file "${CMAKE_CURRENT_BINARY_DIR}/${target}_properties.cmake")
  file(WRITE "${file}"
    "if(${target}_TESTS)\n"
    "  set_tests_properties(\${${target}_TESTS} PROPERTIES ${properties})\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${file}")
endfunction()

# brelk_test_properties_matching(TARGET REGEX PROPERTY VALUE...): the same for those tests of TARGET whose
# names match REGEX (tests that share something with others, such as the display's keyboard).
function(brelk_test_properties_matching target regex)
  if(NOT BRELK_BUILD_TESTS)
    return()
  endif()
  list(JOIN ARGN " " properties)
  set(file "${CMAKE_CURRENT_BINARY_DIR}/${target}_matching_properties.cmake")
  file(WRITE "${file}"
    "set(_matching \${${target}_TESTS})\n"
    "list(FILTER _matching INCLUDE REGEX \"${regex}\")\n"
    "if(_matching)\n"
    "  set_tests_properties(\${_matching} PROPERTIES ${properties})\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${file}")
endfunction()

# brelk_call_tests(TARGET PROPERTY VALUE...): the tests of a brelk_test executable hold calls in real time
# (encoders, decoders and jitter buffers keeping pace with 10 ms frames, under the sanitizers). Each
# counts as four of the suite's parallel jobs, so a parallel run cannot starve them of the processor.
function(brelk_call_tests target)
  brelk_test_properties(${target} PROCESSORS 4 ${ARGN})
endfunction()

# brelk_library(NAME DIR LIBS ...): a library from every .cpp under DIR except tests and mains (and sub-folders
# with a CMakeLists of their own), plus one
# test executable per sub-folder holding *_test.cpp files (NAME_<folder>_test), linked against it.
function(brelk_library name dir)
  cmake_parse_arguments(arg "" "" "LIBS;TEST_LIBS" ${ARGN})
  file(GLOB_RECURSE all_sources CONFIGURE_DEPENDS "${dir}/*.cpp")
  # A sub-folder with a CMakeLists of its own is a library of its own.
  file(GLOB_RECURSE nested_lists CONFIGURE_DEPENDS "${dir}/*/CMakeLists.txt")
  foreach(nested IN LISTS nested_lists)
    get_filename_component(nested_dir "${nested}" DIRECTORY)
    list(FILTER all_sources EXCLUDE REGEX "^${nested_dir}/")
  endforeach()
  set(lib_sources ${all_sources})
  list(FILTER lib_sources EXCLUDE REGEX "(_test|_bench|/main)\\.cpp$")
  add_library(${name} STATIC ${lib_sources})
  target_include_directories(${name} PUBLIC "${CMAKE_SOURCE_DIR}" "${CMAKE_BINARY_DIR}/generated")
  target_link_libraries(${name} PUBLIC ${arg_LIBS} PRIVATE brelk_warnings)

  set(test_sources ${all_sources})
  list(FILTER test_sources INCLUDE REGEX "_test\\.cpp$")
  set(groups "")
  foreach(src IN LISTS test_sources)
    get_filename_component(folder "${src}" DIRECTORY)
    file(RELATIVE_PATH rel "${dir}" "${folder}")
    string(REPLACE "/" "_" group "${rel}")
    if(group STREQUAL "")
      set(group "root")
    endif()
    list(APPEND groups ${group})
    list(APPEND "sources_${group}" "${src}")
  endforeach()
  list(REMOVE_DUPLICATES groups)
  foreach(group IN LISTS groups)
    brelk_test(${name}_${group}_test SOURCES ${sources_${group}} LIBS ${name} ${arg_TEST_LIBS})
  endforeach()
endfunction()
