# Fails when a header of core/ reaches a platform library's header (GTK, GStreamer, curl, libolm, ...):
# core sees the platform only through our own layers' interfaces. Run as a test:
#   cmake -DSOURCE_DIR=... -DGENERATED_DIR=... -DCOMPILER=... -P CheckLayers.cmake
file(GLOB_RECURSE headers RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/core/*.h")
list(FILTER headers EXCLUDE REGEX "(^|/)(test_[^/]*|fake_[^/]*|[^/]*_test)\\.h$")
set(forbidden "(^|/)(gst|gtk|gdk|glib|gio|webkit2?|webkitgtk[^/]*|curl|olm|pulse|X11|libsecret|sqlcipher|libayatana[^/]*|libyuv)/")
# Reports the forbidden headers `sources` reach, one line per source, or the preprocessor's failure.
function(forbidden_reach sources out)
  set(found "")
  foreach(source IN LISTS sources)
    execute_process(
      COMMAND "${COMPILER}" -std=c++2b -x c++ -M -MG -I "${SOURCE_DIR}" -I "${GENERATED_DIR}" "${source}"
      OUTPUT_VARIABLE deps ERROR_VARIABLE errors RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
      string(APPEND found "${source}: the preprocessor failed: ${errors}\n")
      continue()
    endif()
    string(REPLACE "\\\n" " " deps "${deps}")
    string(REGEX REPLACE "[ \t\n]+" ";" deps "${deps}")
    foreach(dep IN LISTS deps)
      if(dep MATCHES "${forbidden}")
        string(APPEND found "${source} reaches ${dep}\n")
        break()
      endif()
    endforeach()
  endforeach()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

# One preprocessor run over all the headers together answers the usual case at once (a header per run
# takes minutes on a busy machine); only when something is reached does each header get a run of its own.
set(checked "")
set(all_of_them "")
foreach(header IN LISTS headers)
  file(READ "${SOURCE_DIR}/${header}" text)
  if(text MATCHES "#include <gtest/")
    continue()  # test support: it may reach what the tests link
  endif()
  list(APPEND checked "${SOURCE_DIR}/${header}")
  string(APPEND all_of_them "#include \"${header}\"\n")
endforeach()
set(together "${CMAKE_CURRENT_BINARY_DIR}/core_headers_together.cpp")
file(WRITE "${together}" "${all_of_them}")
forbidden_reach("${together}" failures)
if(failures)
  forbidden_reach("${checked}" failures)
endif()
list(LENGTH headers count)
if(failures)
  message(FATAL_ERROR "platform library headers reachable from core/:\n${failures}")
endif()
message(STATUS "${count} headers of core/ reach no platform library header")
