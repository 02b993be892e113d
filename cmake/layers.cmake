# tb_layer(<target> DEPS <libs...> [TEST_DEPS <libs...>])
# Builds every *.cpp of the calling folder, except *_test.cpp, into the static library <target>,
# and every *_test.cpp into the test program <target>_tests registered with CTest.
# Sources are globbed so that a new unit needs no edit of the build files.

# Each test program is registered as this many CTest tests, each running one GoogleTest shard
# of its cases: a process per case would spend more time starting sanitized processes than
# testing, and one process per program would leave cores idle behind the largest program.
set(TB_TEST_SHARDS 3 CACHE STRING "CTest tests (GoogleTest shards) per test program")
# The programs whose cases take several times longer than most, as <name>=<shards>: in as many
# shards as spread their cases evenly (GoogleTest deals the cases out in turn, so more shards
# can be less even), and started first (CTest's COST), so that no one shard holds up the end of
# a run.
set(TB_SLOW_TEST_PROGRAMS tb_server=5 tb_engine_sql=8 tb_app_services=4 tb_reports=5
                          tb_engine_core_cursor=3 tb_engine_core_table=3)

# Headers precompiled into every target with TB_PCH: the standard headers most units include,
# and GoogleTest for the test programs. Parsing them is most of the front end's work per unit.
set(TB_PCH_HEADERS <algorithm> <array> <atomic> <cstdint> <cstring> <functional> <map> <memory>
                   <mutex> <optional> <span> <stdexcept> <string> <string_view> <utility> <vector>)

# With TB_PCH the precompiled header is built once per kind of target (library or test program)
# and set of compile flags, and every target of that kind and flags reuses it
# (PRECOMPILE_HEADERS_REUSE_FROM) instead of parsing the same headers once per target. The flags of
# a target are its own compile options and those its linked targets pass on (a library linking Qt
# is compiled with -fPIC, one linking cairo with -pthread); a precompiled header is read only by a
# compilation with the same flags. A target's flags are read once its folder is read: a folder
# may link it to more after tb_layer, and the imported targets are seen only there.
# tb_pch(<target> <kind>): the target's precompiled header, of <kind> lib or test.
function(tb_pch target kind)
  if(TB_PCH)
    # (a deferred call reads its arguments when it runs: the names are written in)
    cmake_language(EVAL CODE "cmake_language(DEFER CALL _tb_pch_flags [[${target}]] [[${kind}]])")
  endif()
endfunction()

# The compile options the given targets pass on to what links them, with those of everything
# they link. An imported target is remembered where it is seen, for the folders above that link
# it through a library without seeing it; a name never seen is kept as it is, so that targets
# linking different such names never share.
function(_tb_passed_options out)
  set(_todo ${ARGN})
  set(_seen)
  set(_options)
  while(_todo)
    list(POP_FRONT _todo _t)
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" _t "${_t}")
    if("${_t}" IN_LIST _seen)
      continue()
    endif()
    list(APPEND _seen "${_t}")
    if(TARGET "${_t}")
      get_target_property(_o ${_t} INTERFACE_COMPILE_OPTIONS)
      get_target_property(_l ${_t} INTERFACE_LINK_LIBRARIES)
      get_target_property(_imported ${_t} IMPORTED)
      if(_imported)
        # Remembered for the folders that do not see it.
        set_property(GLOBAL PROPERTY TB_PCH_KNOWN_${_t} ON)
        set_property(GLOBAL PROPERTY TB_PCH_OPTIONS_${_t} "${_o}")
        set_property(GLOBAL PROPERTY TB_PCH_LINKS_${_t} "${_l}")
      endif()
    else()
      get_property(_known GLOBAL PROPERTY TB_PCH_KNOWN_${_t})
      if(NOT _known)
        if(_t MATCHES "::|^\\$<")
          list(APPEND _options "unseen:${_t}")
        endif()
        continue()
      endif()
      get_property(_o GLOBAL PROPERTY TB_PCH_OPTIONS_${_t})
      get_property(_l GLOBAL PROPERTY TB_PCH_LINKS_${_t})
    endif()
    if(_o)
      list(APPEND _options ${_o})
    endif()
    if(_l)
      list(APPEND _todo ${_l})
    endif()
  endwhile()
  list(REMOVE_DUPLICATES _options)
  list(SORT _options)
  set(${out} "${_options}" PARENT_SCOPE)
endfunction()

# At the end of the target's folder: its flags, and the host of those flags (made with the first
# target that has them), which compiles nothing but the header.
function(_tb_pch_flags target kind)
  get_target_property(_own ${target} COMPILE_OPTIONS)
  if(NOT _own)
    set(_own)
  endif()
  get_target_property(_links ${target} LINK_LIBRARIES)
  if(NOT _links)
    set(_links)
  endif()
  _tb_passed_options(_passed ${_links})
  string(REPLACE ";" " " _signature "${kind}|${_own}|${_passed}")
  get_property(_signatures GLOBAL PROPERTY TB_PCH_SIGNATURES)
  list(FIND _signatures "${_signature}" _n)
  if(_n EQUAL -1)
    list(LENGTH _signatures _n)
    set_property(GLOBAL APPEND PROPERTY TB_PCH_SIGNATURES "${_signature}")
    list(FILTER _passed EXCLUDE REGEX "^unseen:")
    set(_host tb_pch_${kind}_${_n})
    file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/pch/host.cpp
         CONTENT "// The unit that carries a shared precompiled header.\n")
    add_library(${_host} OBJECT ${PROJECT_BINARY_DIR}/pch/host.cpp)
    target_compile_options(${_host} PRIVATE ${_own} ${_passed})
    if(kind STREQUAL "test")
      target_include_directories(${_host} SYSTEM PRIVATE
        $<TARGET_PROPERTY:GTest::gtest,INTERFACE_INCLUDE_DIRECTORIES>)
      target_precompile_headers(${_host} PRIVATE ${TB_PCH_HEADERS} <gtest/gtest.h>)
    else()
      target_precompile_headers(${_host} PRIVATE ${TB_PCH_HEADERS})
    endif()
  endif()
  set_target_properties(${target} PROPERTIES PRECOMPILE_HEADERS_REUSE_FROM tb_pch_${kind}_${_n})
endfunction()

# With TB_UNITY each library and test program compiles its units in groups of up to TB_UNITY_BATCH,
# one compiler run per group: the headers the units share are parsed, and the inline code they
# share optimised, once per group instead of once per unit. scripts/unitygroups.py forms the groups
# each time the build is configured: two units share one only when neither declares at its file
# level (anonymous namespace, static, macro, using) a name the other mentions, so that grouping can
# neither break the build nor quietly change which function a unit calls. A unit listed in
# cmake/unityskip.cmake compiles alone whatever the script finds.
set(TB_UNITY_BATCH 8 CACHE STRING "Units per compiler run of a TB_UNITY build")
include(${CMAKE_CURRENT_LIST_DIR}/unityskip.cmake)
# The script runs once per target: the system's interpreter first, as a version manager's shim
# found first on the PATH can take a second to start.
find_program(TB_PYTHON3 NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH)
find_program(TB_PYTHON3 NAMES python3)

# tb_unity(<target>): groups the target's units (TB_UNITY).
function(tb_unity target)
  if(NOT TB_UNITY)
    return()
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
  get_target_property(_srcs ${target} SOURCES)
  set(_units)
  foreach(_s ${_srcs})
    get_filename_component(_abs ${_s} ABSOLUTE)
    file(RELATIVE_PATH _rel ${PROJECT_SOURCE_DIR} ${_abs})
    if(_abs MATCHES "\\.cpp$" AND NOT _rel IN_LIST TB_UNITY_SKIP)
      list(APPEND _units ${_abs})
    endif()
  endforeach()
  if(NOT _units)
    return()
  endif()
  execute_process(COMMAND ${TB_PYTHON3} ${PROJECT_SOURCE_DIR}/scripts/unitygroups.py ${TB_UNITY_BATCH} ${_units}
                  OUTPUT_VARIABLE _groups RESULT_VARIABLE _rc)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "scripts/unitygroups.py failed for ${target}")
  endif()
  string(REPLACE "\n" ";" _groups "${_groups}")
  foreach(_line ${_groups})
    if(_line MATCHES "^(.+)\\|([0-9]+)$")
      set_source_files_properties(${CMAKE_MATCH_1} PROPERTIES UNITY_GROUP "${target}_${CMAKE_MATCH_2}")
    endif()
  endforeach()
endfunction()

# tb_add_gtest(<program> <name>)
# Registers a GoogleTest program with CTest as TB_TEST_SHARDS tests <name>.1, <name>.2, ...
# Each writes its GoogleTest report into gtest-reports/ of the build directory (test.sh sums
# them); a failing case is named in the test's output.
function(tb_add_gtest program name)
  set(_shards ${TB_TEST_SHARDS})
  set(_cost 0)
  foreach(_slow ${TB_SLOW_TEST_PROGRAMS})
    if(_slow MATCHES "^${name}=([0-9]+)$")
      set(_shards ${CMAKE_MATCH_1})
      set(_cost 100)
    endif()
  endforeach()
  math(EXPR _last "${_shards} - 1")
  foreach(_i RANGE ${_last})
    math(EXPR _n "${_i} + 1")
    add_test(NAME ${name}.${_n} COMMAND ${program} --gtest_brief=1)
    set_tests_properties(${name}.${_n} PROPERTIES
      TIMEOUT 1200 COST ${_cost}
      ENVIRONMENT "GTEST_TOTAL_SHARDS=${_shards};GTEST_SHARD_INDEX=${_i};GTEST_OUTPUT=xml:${PROJECT_BINARY_DIR}/gtest-reports/${name}.${_n}.xml")
  endforeach()
endfunction()

# tb_test_program(<program>): what every test program's compilation shares.
function(tb_test_program program)
  # The leak checker's suppressions (fontconfig's process-long cache), one copy for all.
  target_sources(${program} PRIVATE ${PROJECT_SOURCE_DIR}/tests/testing/lsansuppressions.cpp)
  # Test code is built once and run once: optimising it costs more build time than it saves
  # run time, and its line tables are read by nobody (a failed check names its own file and
  # line). The libraries under test keep their optimisation and their line tables (the g++ -O2
  # build tests the engine's code as users build it, not the tests' own).
  target_compile_options(${program} PRIVATE -O0 -g0)
  tb_pch(${program} test)
  tb_unity(${program})
  # (deferred: a folder links its test program to more after this call)
  cmake_language(EVAL CODE "cmake_language(DEFER CALL _tb_check_testkit [[${program}]])")
endfunction()

# A test program whose units include the Qt test kit (platform/qt/qttest_util.h or
# platform/qt/testing/answer.h) must link tb_platform_qt_testkit, which brings Qt's test library:
# otherwise it links or not depending on the compiler and its optimisation (the sanitizer build
# with clang happens to need none of the library's symbols, a g++ -O2 build does).
function(_tb_check_testkit program)
  get_target_property(_links ${program} LINK_LIBRARIES)
  if(_links AND "tb_platform_qt_testkit" IN_LIST _links)
    return()
  endif()
  get_target_property(_srcs ${program} SOURCES)
  foreach(_s ${_srcs})
    get_filename_component(_abs ${_s} ABSOLUTE)
    if(_abs MATCHES "\\.(cpp|h)$" AND EXISTS ${_abs})
      file(STRINGS ${_abs} _kit REGEX "^#include \"platform/qt/(qttest_util|testing/answer)\\.h\"")
      if(_kit)
        message(FATAL_ERROR "${_abs} includes the Qt test kit, but ${program} does not link "
                            "tb_platform_qt_testkit (add it to the program's test dependencies)")
      endif()
    endif()
  endforeach()
endfunction()

function(tb_layer target)
  cmake_parse_arguments(L "" "" "DEPS;TEST_DEPS" ${ARGN})
  file(GLOB _all CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  file(GLOB _tests CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp")
  set(_srcs ${_all})
  if(_tests)
    list(REMOVE_ITEM _srcs ${_tests})
  endif()
  if(_srcs)
    add_library(${target} STATIC ${_srcs})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} PUBLIC ${L_DEPS})
    # Coverage for libFuzzer, in the layers a fuzz target reads input with (those with a fuzz/
    # folder) and in the engine beneath most of them. Elsewhere it would only slow the tests: the
    # sanitizer runtime takes a call at every comparison of the instrumented code.
    file(GLOB _own_fuzzers "${CMAKE_CURRENT_SOURCE_DIR}/fuzz/*_fuzz.cpp")
    if(TB_FUZZ AND (_own_fuzzers OR target MATCHES "^tb_engine_"))
      target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link)
    endif()
    tb_pch(${target} lib)
    tb_unity(${target})
  else()
    # A layer whose units are still to come.
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE ${L_DEPS})
  endif()
  # libFuzzer targets of the layer: fuzz/<name>_fuzz.cpp, built only in the fuzz build.
  if(TB_FUZZ)
    file(GLOB _fuzzers CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/fuzz/*_fuzz.cpp")
    foreach(_f ${_fuzzers})
      get_filename_component(_fname ${_f} NAME_WE)
      add_executable(${_fname} ${_f})
      target_link_libraries(${_fname} PRIVATE ${target})
      # The entry point is declared by the fuzzing driver, not by a header of ours.
      target_compile_options(${_fname} PRIVATE -fsanitize=fuzzer -Wno-missing-prototypes
                                               -Wno-missing-declarations)
      target_link_options(${_fname} PRIVATE -fsanitize=fuzzer)
      set_property(GLOBAL APPEND PROPERTY TB_FUZZ_TARGETS ${_fname})
    endforeach()
  endif()
  # Every fuzz target replays its seeds and the findings kept as regression inputs
  # (fuzz/corpus/<name>/*, fuzz/regressions/<name>/*) in each test run: the fuzzer itself in the
  # fuzz build, else the plain driver of tests/fuzzreplay.cpp under the sanitizers.
  if(TB_BUILD_TESTS)
    file(GLOB _replays CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/fuzz/*_fuzz.cpp")
    foreach(_f ${_replays})
      get_filename_component(_fname ${_f} NAME_WE)
      file(GLOB _inputs CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/fuzz/corpus/${_fname}/*"
                                          "${CMAKE_CURRENT_SOURCE_DIR}/fuzz/regressions/${_fname}/*")
      if(NOT _inputs)
        continue()
      endif()
      if(TB_FUZZ)
        add_test(NAME ${target}.${_fname}_replay COMMAND ${_fname} ${_inputs})
      else()
        add_executable(${_fname}_replay ${_f} ${PROJECT_SOURCE_DIR}/tests/fuzzreplay.cpp)
        target_link_libraries(${_fname}_replay PRIVATE ${target})
        # The entry point is declared by the fuzzing driver, not by a header of ours.
        target_compile_options(${_fname}_replay PRIVATE -Wno-missing-declarations
                               $<$<CXX_COMPILER_ID:Clang>:-Wno-missing-prototypes>)
        add_test(NAME ${target}.${_fname}_replay COMMAND ${_fname}_replay ${_inputs})
      endif()
    endforeach()
  endif()
  if(TB_BUILD_TESTS AND _tests)
    add_executable(${target}_tests ${_tests})
    target_link_libraries(${target}_tests PRIVATE ${target} ${L_TEST_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
    tb_test_program(${target}_tests)
    tb_add_gtest(${target}_tests ${target})
  endif()
endfunction()
