# Shared build settings and helpers for the system's libraries, tests, benchmarks and fuzz targets.
include_guard(GLOBAL)

# Warnings and the text code page for the system's own code. Texts in double quotes are
# written in UTF-8 and compiled to code page 1251 bytes, as every 8-bit text of the system
# holds. clang can only emit UTF-8 literals; it builds the fuzz targets, whose parsers do
# not depend on the literal code page, and KVO_LITERALS_UTF8 tells tests to skip byte checks.
add_library(kvo_options INTERFACE)
target_compile_options(kvo_options INTERFACE -Wall -Wextra)
if(KVO_WERROR)
  target_compile_options(kvo_options INTERFACE -Werror)
endif()
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  target_compile_options(kvo_options INTERFACE
    $<$<COMPILE_LANGUAGE:CXX>:-finput-charset=UTF-8 -fexec-charset=CP1251>)
else()
  target_compile_definitions(kvo_options INTERFACE KVO_LITERALS_UTF8=1)
endif()
if(KVO_SANITIZE)
  target_compile_options(kvo_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer
    -fno-sanitize-recover=undefined)
  target_link_options(kvo_options INTERFACE -fsanitize=address,undefined)
endif()
if(KVO_TSAN)
  target_compile_options(kvo_options INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(kvo_options INTERFACE -fsanitize=thread)
endif()
if(KVO_FUZZ)
  # KVO_FUZZ_BUILD caps work that only makes fuzz runs slow (key derivation rounds); nothing
  # outside the fuzz build sees it.
  target_compile_definitions(kvo_options INTERFACE KVO_FUZZ_BUILD)
  target_compile_options(kvo_options INTERFACE -fsanitize=fuzzer-no-link,address,undefined
    -fno-omit-frame-pointer)
  target_link_options(kvo_options INTERFACE -fsanitize=address,undefined)
endif()

# kvo_glob_sources(<out-var> <dir>...): the .cpp/.c files of the given folders, picked up
# again when files are added, so that a new source needs no edit of the list files.
function(kvo_glob_sources out)
  set(files)
  foreach(dir IN LISTS ARGN)
    file(GLOB found CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c)
    list(APPEND files ${found})
  endforeach()
  set(${out} ${files} PARENT_SCOPE)
endfunction()

# kvo_source_areas(<out-var> <dir>): <dir> and the area folders directly inside it, the folders of a
# library's sources and private headers. A library whose sources are split into areas compiles the
# sources of them all and finds its private headers in each.
function(kvo_source_areas out dir)
  set(dirs ${dir})
  file(GLOB children LIST_DIRECTORIES true ${dir}/*)
  list(SORT children)
  foreach(child IN LISTS children)
    if(IS_DIRECTORY ${child})
      list(APPEND dirs ${child})
    endif()
  endforeach()
  set(${out} ${dirs} PARENT_SCOPE)
endfunction()

# kvo_link_objects(<program> <lib>...): links the objects of the shared libraries <lib>... into
# <program> in place of their shared objects, with what they link themselves (but each other) and
# their public include folders and definitions. The shipped libraries export their interfaces only;
# a program that must reach their internals (their tests, benchmarks and fuzz targets) takes their
# objects this way, and never links one of them as a shared object as well: two copies of its
# singletons in one process would hide faults. Libraries that call each other (pkicore and pkiapi)
# are taken together. A library defined later in the link order (pkiapi, for pkicore's programs)
# brings its objects and public folders; what it links must come with the others.
function(kvo_link_objects program)
  set(deps)
  foreach(lib IN LISTS ARGN)
    target_sources(${program} PRIVATE $<TARGET_OBJECTS:${lib}>)
    target_include_directories(${program} PRIVATE $<TARGET_PROPERTY:${lib},INTERFACE_INCLUDE_DIRECTORIES>)
    target_compile_definitions(${program} PRIVATE $<TARGET_PROPERTY:${lib},INTERFACE_COMPILE_DEFINITIONS>)
    if(TARGET ${lib})
      get_target_property(lib_deps ${lib} LINK_LIBRARIES)
      if(lib_deps)
        list(APPEND deps ${lib_deps})
      endif()
    endif()
  endforeach()
  list(REMOVE_DUPLICATES deps)
  list(REMOVE_ITEM deps ${ARGN})
  if(deps)
    target_link_libraries(${program} PRIVATE ${deps})
  endif()
endfunction()

# kvo_add_test_entries(<program> [FILTER <gtest filter>] [SHARDS <n>] [TIMEOUT <s>] [TEST_TIMEOUT <s>]
#   PROPERTIES <test properties...>):
# the ctest entries of one GoogleTest program. By default one entry a test (found when the tests
# run); with KVO_TEST_WHOLE_PROGRAMS one entry for the whole program, which saves the start-up of
# a process per test where start-up is dear (the sanitizer build), or SHARDS n entries, each the
# whole program over every n-th test (GoogleTest's sharding), for a program that would otherwise
# decide the stage's time alone; sharding only suits programs that do not start themselves again
# as test programs (a child would inherit its shard). TIMEOUT bounds each entry that runs the whole
# program or a shard, TEST_TIMEOUT each entry of a single test (ctest's own default when not given),
# so that a test that hangs fails under its name instead of taking the stage's time.
function(kvo_add_test_entries program)
  cmake_parse_arguments(E "" "FILTER;SHARDS;TIMEOUT;TEST_TIMEOUT" "PROPERTIES" ${ARGN})
  set(whole_props ${E_PROPERTIES})
  if(E_TIMEOUT)
    list(APPEND whole_props TIMEOUT ${E_TIMEOUT})
  endif()
  set(single_props ${E_PROPERTIES})
  if(E_TEST_TIMEOUT)
    list(APPEND single_props TIMEOUT ${E_TEST_TIMEOUT})
  endif()
  # The thread sanitizer's build may run only the tests that start threads or processes, told by
  # their names: a suite or test name holding "Thread", "Concurren", "Fork" or "Process".
  if(KVO_TSAN AND KVO_TSAN_THREAD_TESTS_ONLY)
    set(thread_tests "*Thread*:*Concurren*:*Fork*:*Process*")
    if(NOT E_FILTER)
      set(E_FILTER "${thread_tests}")
    elseif(E_FILTER MATCHES "^-")
      set(E_FILTER "${thread_tests}${E_FILTER}")
    endif()
  endif()
  set(args)
  if(E_FILTER)
    set(args --gtest_filter=${E_FILTER})
  endif()
  if(KVO_TEST_WHOLE_PROGRAMS AND E_SHARDS GREATER 1)
    # The shards start before the single programs (a higher cost), so that the longest entries
    # do not start last.
    math(EXPR last "${E_SHARDS} - 1")
    foreach(i RANGE ${last})
      add_test(NAME ${program}.${i} COMMAND ${program} ${args})
      set_tests_properties(${program}.${i} PROPERTIES ${whole_props} COST 100)
      set_property(TEST ${program}.${i} APPEND PROPERTY ENVIRONMENT GTEST_TOTAL_SHARDS=${E_SHARDS}
        GTEST_SHARD_INDEX=${i})
    endforeach()
  elseif(KVO_TEST_WHOLE_PROGRAMS)
    add_test(NAME ${program} COMMAND ${program} ${args})
    set_tests_properties(${program} PROPERTIES ${whole_props})
  else()
    include(GoogleTest)
    set(filter)
    if(E_FILTER)
      set(filter TEST_FILTER "${E_FILTER}")
    endif()
    gtest_discover_tests(${program} ${filter}
      PROPERTIES ${single_props}
      DISCOVERY_TIMEOUT 60
      DISCOVERY_MODE PRE_TEST)
  endif()
endfunction()

# kvo_test_paths(<program> NAME="value"...): definitions that name files and folders of this build
# tree (test data, test-only modules, programs the tests run), given only to the program's sources
# that use them: directly, or through a header beside the sources or among the shared test headers
# that uses them or includes such a header. Every other source, and the program's precompiled
# header, then compiles from the same command line in any clone, so ccache reuses what another
# clone compiled.
function(kvo_test_paths program)
  get_target_property(srcs ${program} SOURCES)
  set(headers)
  foreach(src IN LISTS srcs)
    get_filename_component(dir ${src} DIRECTORY)
    file(GLOB found ${dir}/*.h)
    list(APPEND headers ${found})
  endforeach()
  file(GLOB shared ${CMAKE_SOURCE_DIR}/testsupport/include/testsupport/*.h)
  list(APPEND headers ${shared})
  # Who uses a name is read from the files themselves, so a file that comes to use one (or stops)
  # configures the build again and its definitions follow.
  get_target_property(program_dir ${program} SOURCE_DIR)
  foreach(file IN LISTS srcs headers)
    get_filename_component(file ${file} ABSOLUTE BASE_DIR ${program_dir})
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
  endforeach()
  list(REMOVE_DUPLICATES headers)
  foreach(def IN LISTS ARGN)
    string(REGEX MATCH "^[A-Za-z_][A-Za-z_0-9]*" name "${def}")
    set(word "(^|[^A-Za-z_0-9])${name}([^A-Za-z_0-9]|$)")
    # The headers that use the name, then those that include one of them, until none is added.
    set(users)
    set(pattern "${word}")
    set(grown TRUE)
    while(grown)
      set(grown FALSE)
      foreach(h IN LISTS headers)
        get_filename_component(base ${h} NAME)
        if(NOT base IN_LIST users)
          file(STRINGS ${h} hit REGEX "${pattern}")
          if(hit)
            list(APPEND users ${base})
            set(grown TRUE)
          endif()
        endif()
      endforeach()
      if(users)
        list(JOIN users "|" alternatives)
        string(REPLACE "." "\\." alternatives "${alternatives}")
        set(pattern "${word}|#[ \t]*include[ \t]*[<\"]([^>\"]*/)?(${alternatives})[>\"]")
      endif()
    endwhile()
    foreach(src IN LISTS srcs)
      if(src MATCHES "\\.(cpp|c)$")
        file(STRINGS ${src} hit REGEX "${pattern}")
        if(hit)
          set_property(SOURCE ${src} TARGET_DIRECTORY ${program} APPEND PROPERTY COMPILE_DEFINITIONS "${def}")
        endif()
      endif()
    endforeach()
  endforeach()
endfunction()

# kvo_add_tests(<lib> DIR <dir> [OBJECTS <shared libs...>] LIBS <libs...> [SHARDS <n>]): the
# library's one GoogleTest binary <lib>_tests, labelled with the library's name; tests find their
# data through KVO_TEST_DATA. OBJECTS names libraries whose objects the tests link in their place
# (see kvo_link_objects). SHARDS: with KVO_TEST_WHOLE_PROGRAMS, the program runs as n ctest entries,
# each the whole program over every n-th test (GoogleTest's sharding), for a program that would
# otherwise decide the sanitizer stage's time alone; only for programs that do not start
# themselves again as test programs (a child would inherit its shard).
function(kvo_add_tests lib)
  if(NOT KVO_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "DIR;SHARDS" "LIBS;OBJECTS" ${ARGN})
  kvo_glob_sources(srcs ${T_DIR})
  if(NOT srcs)
    return()
  endif()
  add_executable(${lib}_tests ${srcs})
  if(T_OBJECTS)
    kvo_link_objects(${lib}_tests ${T_OBJECTS})
  endif()
  target_link_libraries(${lib}_tests PRIVATE ${T_LIBS} testsupport GTest::gtest GTest::gmock
    GTest::gtest_main kvo_options)
  # Files several libraries' tests read: the independent reference models and the shipped
  # crypto-parameter template.
  kvo_test_paths(${lib}_tests KVO_TEST_DATA="${T_DIR}/data"
    KVO_REFERENCE_TOOLS="${CMAKE_SOURCE_DIR}/testsupport/tools"
    KVO_CRYPTO_TEMPLATE="${CMAKE_SOURCE_DIR}/pkicore/data/crypto_template.pft")
  # The test framework's headers are most of a test source's compile time: compiled once a program.
  target_precompile_headers(${lib}_tests PRIVATE "$<$<COMPILE_LANGUAGE:CXX>:<gtest/gtest.h$<ANGLE-R>>"
    "$<$<COMPILE_LANGUAGE:CXX>:<gmock/gmock.h$<ANGLE-R>>")
  # GCC takes the standard library's code inlined from a precompiled header for the program's own
  # and then reports its string copies as out of bounds or overflowing (the same sources compile
  # clean without the precompiled header); the sanitizer build checks the tests' bounds at run time.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${lib}_tests PRIVATE -Wno-array-bounds -Wno-stringop-overflow)
    # The thread sanitizer's optimised build reads such copies as overreads as well.
    if(KVO_TSAN)
      target_compile_options(${lib}_tests PRIVATE -Wno-stringop-overread)
    endif()
  endif()
  # Tests in the suite ChildProcess are the bodies of helper processes that other tests start
  # from this same binary; they are not tests of their own.
  # The test-only modules are found by bare name on the search path. Under the sanitizers dlopen is
  # intercepted and searches as if called from the sanitizer's own library, so the program's run
  # path is lost for bare module names; the library folder is named too so that plug-ins are found
  # as in the plain build.
  set(props LABELS ${lib})
  if(KVO_SANITIZE OR KVO_TSAN)
    list(APPEND props ENVIRONMENT "LD_LIBRARY_PATH=${CMAKE_LIBRARY_OUTPUT_DIRECTORY}:${KVO_TEST_MODULE_DIR}")
  else()
    list(APPEND props ENVIRONMENT "LD_LIBRARY_PATH=${KVO_TEST_MODULE_DIR}")
  endif()
  kvo_add_test_entries(${lib}_tests FILTER "-ChildProcess.*" SHARDS "${T_SHARDS}" PROPERTIES ${props})
endfunction()

# kvo_add_bench(<lib> DIR <dir> [OBJECTS <shared libs...>] LIBS <libs...>): the library's benchmark
# program, not run by ctest.
function(kvo_add_bench lib)
  if(NOT KVO_BENCH)
    return()
  endif()
  cmake_parse_arguments(B "" "DIR" "LIBS;OBJECTS" ${ARGN})
  kvo_glob_sources(srcs ${B_DIR})
  if(NOT srcs)
    return()
  endif()
  add_executable(${lib}_bench ${srcs})
  if(B_OBJECTS)
    kvo_link_objects(${lib}_bench ${B_OBJECTS})
  endif()
  # Header-only helpers of testsupport (decimal byte rates); the library itself is not linked.
  target_include_directories(${lib}_bench PRIVATE ${CMAKE_SOURCE_DIR}/testsupport/include)
  target_link_libraries(${lib}_bench PRIVATE ${B_LIBS} benchmark::benchmark benchmark::benchmark_main
    kvo_options)
endfunction()

# kvo_add_fuzzers(<lib> DIR <dir> [OBJECTS <shared libs...>] LIBS <libs...>): one libFuzzer
# program per source in <dir>, named fuzz_<source name>, with its seed corpus in
# <dir>/corpus/<source name> when present. OBJECTS as for kvo_add_tests.
function(kvo_add_fuzzers lib)
  if(NOT KVO_FUZZ)
    return()
  endif()
  cmake_parse_arguments(F "" "DIR" "LIBS;OBJECTS" ${ARGN})
  kvo_glob_sources(srcs ${F_DIR})
  foreach(src IN LISTS srcs)
    get_filename_component(name ${src} NAME_WE)
    add_executable(fuzz_${name} ${src})
    if(F_OBJECTS)
      kvo_link_objects(fuzz_${name} ${F_OBJECTS})
    endif()
    target_link_libraries(fuzz_${name} PRIVATE ${F_LIBS} kvo_options)
    target_include_directories(fuzz_${name} PRIVATE ${PROJECT_SOURCE_DIR}/testsupport/include)
    target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
    set_property(GLOBAL APPEND PROPERTY KVO_FUZZERS fuzz_${name})
    set(corpus ${F_DIR}/corpus/${name})
    set_property(TARGET fuzz_${name} PROPERTY KVO_CORPUS ${corpus})
  endforeach()
endfunction()

# kvo_check_headers(<lib> [C] [C_HEADERS <header>...]): every public header of <lib> compiles on its
# own, included first in a source of its own, with nothing but what a user of <lib> is given (its
# public include folders and those of its public dependencies). With C every header is valid C and
# compiles as C as well; C_HEADERS names the headers (relative to the include folder) that C clients
# of a C++ library include, which compile as C too.
function(kvo_check_headers lib)
  if(NOT KVO_TESTS OR NOT TARGET ${lib})
    return()
  endif()
  cmake_parse_arguments(H "C" "" "C_HEADERS" ${ARGN})
  get_target_property(dir ${lib} SOURCE_DIR)
  file(GLOB_RECURSE headers CONFIGURE_DEPENDS RELATIVE ${dir}/include ${dir}/include/*.h)
  foreach(header IN LISTS H_C_HEADERS)
    if(NOT header IN_LIST headers)
      message(FATAL_ERROR "kvo_check_headers(${lib}): no public header ${header}")
    endif()
  endforeach()
  set(srcs)
  foreach(header IN LISTS headers)
    string(MAKE_C_IDENTIFIER ${header} name)
    set(exts cpp)
    if(H_C OR header IN_LIST H_C_HEADERS)
      list(APPEND exts c)
    endif()
    foreach(ext IN LISTS exts)
      set(src ${CMAKE_BINARY_DIR}/header_checks/${lib}/${name}.${ext})
      file(CONFIGURE OUTPUT ${src} CONTENT "#include <${header}>\n")
      list(APPEND srcs ${src})
    endforeach()
  endforeach()
  add_library(${lib}_header_checks OBJECT ${srcs})
  target_include_directories(${lib}_header_checks PRIVATE $<TARGET_PROPERTY:${lib},INTERFACE_INCLUDE_DIRECTORIES>)
  target_link_libraries(${lib}_header_checks PRIVATE kvo_options)
endfunction()
