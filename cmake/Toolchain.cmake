find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(CMAKE_C_COMPILER_LAUNCHER "${CCACHE_PROGRAM}")
  set(CMAKE_CXX_COMPILER_LAUNCHER "${CCACHE_PROGRAM}")
endif()

add_library(brelk_warnings INTERFACE)
target_compile_options(brelk_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow=local -Wnon-virtual-dtor -Wimplicit-fallthrough
  $<$<BOOL:${BRELK_WERROR}>:-Werror>)

set(BRELK_SANITIZE "" CACHE STRING "Sanitizers: address;undefined or thread")
if(BRELK_SANITIZE)
  list(JOIN BRELK_SANITIZE "," brelk_sanitizers)
  add_compile_options(-fsanitize=${brelk_sanitizers} -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  if("undefined" IN_LIST BRELK_SANITIZE)
    # Libraries built without type information we can see (the web view's JavaScript engine) call
    # libstdc++'s inline code through the instrumented copy in our executable, which fails the vptr
    # check on their own objects.
    add_compile_options(-fno-sanitize=vptr)
  endif()
  add_link_options(-fsanitize=${brelk_sanitizers})
  if("thread" IN_LIST BRELK_SANITIZE)
    # Asio's reference counts pair a release decrement with a standalone acquire fence, which
    # ThreadSanitizer cannot model (false races, -Wtsan); its fallback counters are plain atomics.
    add_compile_definitions(BOOST_ASIO_DISABLE_STD_ATOMIC)
  endif()
endif()

# A debug build's static libraries are thin archives that point at their objects instead of copying
# them: a sanitizer build's libraries would otherwise hold every object twice. This changes nothing that
# is compiled.
foreach(lang C CXX)
  set(CMAKE_${lang}_ARCHIVE_CREATE "<CMAKE_AR> qcT <TARGET> <LINK_FLAGS> <OBJECTS>")
  set(CMAKE_${lang}_ARCHIVE_APPEND "<CMAKE_AR> qT <TARGET> <LINK_FLAGS> <OBJECTS>")
endforeach()

# Relative relocations packed into a bitmap (glibc 2.36) rather than 24 bytes apiece: a sanitizer build's
# executables carry millions of them, a quarter of each file. What is compiled and run is unchanged.
include(CheckLinkerFlag)
check_linker_flag(CXX "-Wl,-z,pack-relative-relocs" brelk_packs_relocations)
if(brelk_packs_relocations)
  add_link_options(-Wl,-z,pack-relative-relocs)
endif()

# Linking one of a sanitizer build's test programs takes up to 5 GB: at most one link per 5 GB of the
# machine's memory (and never more than six), so that a build on every processor does not run out of
# memory once its compiles come from the cache.
cmake_host_system_information(RESULT brelk_memory_mib QUERY TOTAL_PHYSICAL_MEMORY)
math(EXPR brelk_links "${brelk_memory_mib} / 5120")
if(brelk_links LESS 1)
  set(brelk_links 1)
elseif(brelk_links GREATER 6)
  set(brelk_links 6)
endif()
set_property(GLOBAL APPEND PROPERTY JOB_POOLS brelk_link=${brelk_links})
set(CMAKE_JOB_POOL_LINK brelk_link)
