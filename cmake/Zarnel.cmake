# Helpers shared by every module of the tree.

function(zarnel_add_if_present dir)
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
    add_subdirectory(${dir})
  endif()
endfunction()

# Adds every direct child folder of `base` that holds a CMakeLists.txt.
function(zarnel_add_children base)
  file(GLOB children LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/${base}/*)
  list(SORT children)
  foreach(child ${children})
    if(IS_DIRECTORY ${child} AND EXISTS ${child}/CMakeLists.txt)
      file(RELATIVE_PATH rel ${CMAKE_CURRENT_SOURCE_DIR} ${child})
      add_subdirectory(${rel})
    endif()
  endforeach()
endfunction()

# zarnel_module(<target> [DEPS <targets>...] [PUBLIC_INCLUDE <dir>])
# A static library made of every .cpp/.c file in the calling folder
# (not recursive). The folder itself is the public include directory unless
# PUBLIC_INCLUDE says otherwise; the top of the tree is always on the path, so
# headers are included as "engine/kernel/zkernel.h".
function(zarnel_module target)
  cmake_parse_arguments(M "" "" "DEPS;PRIVATE_DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  add_library(${target} STATIC ${srcs})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC ${M_DEPS} PRIVATE ${M_PRIVATE_DEPS})
endfunction()

# zarnel_unity(<target>)
# Builds the target's files as one unit when ZARNEL_UNITY is on: a test file
# spends most of its compile on the headers it shares with its neighbours
# (GoogleTest, the engine's and the game's), and a cold build of the tests is
# most of a CI run. All of a program's files share the unit (ZARNEL_UNITY_BATCH
# 0), so a new file meets every other one at once, and adding one never
# regroups files that built together before. A file that cannot share the unit
# (a name of its file scope that another file also uses) gets a name of its
# own, or the source property SKIP_UNITY_BUILD_INCLUSION.
function(zarnel_unity target)
  if(ZARNEL_UNITY)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${ZARNEL_UNITY_BATCH})
    # A test whose fixture sits in its file's anonymous namespace is a class of
    # the global one with a base of that namespace: GCC says so for a file that
    # is included (the unit includes each file), as it would for a header.
    target_compile_options(${target} PRIVATE $<$<COMPILE_LANG_AND_ID:CXX,GNU>:-Wno-subobject-linkage>)
  endif()
endfunction()

# zarnel_test(<name> DEPS <targets>...)
# One GoogleTest program made of every .cpp file in the calling folder.
function(zarnel_test name)
  cmake_parse_arguments(T "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  # The program sets SDL's dummy drivers itself (tests/support), so it also
  # passes when run on its own; each test carries its program's name as a
  # label (scripts/test --tsan picks programs by it).
  add_executable(${name} ${srcs} ${PROJECT_SOURCE_DIR}/tests/support/headless_drivers.cpp)
  zarnel_unity(${name})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${T_DEPS} GTest::gtest GTest::gtest_main Threads::Threads)
  # Under the address and undefined-behaviour sanitizers a test's own code
  # builds unoptimised: optimising GoogleTest's expansions together with the
  # checks cost four times the compile of the whole unit, and the checks see
  # the same accesses either way. The engine and the game it tests keep -O2.
  if(ZARNEL_ASAN)
    target_compile_options(${name} PRIVATE -O0)
  endif()
  # The tests are listed when the program is linked, side by side with the
  # rest of the build, not one program after another when CTest starts. A
  # listing starts the program, which maps SDL's libraries and theirs (about
  # 50; the video player opens the codec libraries only with the first video,
  # but the programs that write test videos link them: about 160 in all): a
  # few hundredths of a second alone, but many times that on a machine busy
  # with a cold build, so the time-out is generous.
  include(GoogleTest)
  gtest_discover_tests(${name} DISCOVERY_MODE POST_BUILD DISCOVERY_TIMEOUT 300 PROPERTIES LABELS ${name})
endfunction()

# zarnel_bench(<name> DEPS <targets>...)
function(zarnel_bench name)
  cmake_parse_arguments(B "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(${name} ${srcs})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${B_DEPS} benchmark::benchmark Threads::Threads)
endfunction()

# zarnel_fuzz(<name> SOURCES <files> DEPS <targets>...)
function(zarnel_fuzz name)
  cmake_parse_arguments(F "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${F_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer,address)
  target_link_libraries(${name} PRIVATE ${F_DEPS})
endfunction()

# Adds, below `base`, every folder that holds a CMakeLists.txt, looking deeper
# only through folders that hold none (tests/, bench/ and fuzz/ mirror the tree).
function(zarnel_add_tree base)
  file(GLOB children LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/${base}/*)
  list(SORT children)
  foreach(child ${children})
    if(IS_DIRECTORY ${child})
      file(RELATIVE_PATH rel ${CMAKE_CURRENT_SOURCE_DIR} ${child})
      if(EXISTS ${child}/CMakeLists.txt)
        add_subdirectory(${rel})
      else()
        zarnel_add_tree(${rel})
      endif()
    endif()
  endforeach()
endfunction()
