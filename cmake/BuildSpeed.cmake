# How the build is kept short (docs/building.md, "Keeping the build short").
#
# - Unity builds: each library and program of ours compiles its sources in batches of
#   VELNORIA_UNITY_BATCH, one compiler run per batch, so the headers every file includes (the
#   standard library above all) are read, and the templates they use compiled, once a batch
#   instead of once a file.
# - Precompiled headers: the standard library's headers that the code uses, and for the targets
#   that link GoogleTest the same with <gtest/gtest.h>, made once for libraries and once for
#   programs. Only headers from outside the tree go in: a header of ours is never seen by a file
#   that does not include it, so the layer check and the include lists stay true.
# - The LLVM linker where it is installed (scripts/install-deps installs it).
# - The test programs' own files compile unoptimised (the libraries they test do not).
#
# Nothing is asked of a new file or target: velnoria_speed_up_build(), called once every target
# exists, turns these on for every library and program of the tree, the test programs among them.
# Every source of the libraries and programs shares a batch: a helper in an anonymous namespace
# needs a name no other file of its target uses. A test file that cannot share one (a fixture or
# helper name that another file of its program uses too) is kept out in the list below, with the
# reason.
# A target with compile options of its own (a fuzzer, third-party code) keeps its own flags and
# gets neither; so does a target marked with the property VELNORIA_PLAIN_COMPILE.

include(${CMAKE_CURRENT_LIST_DIR}/Targets.cmake)

option(VELNORIA_UNITY "Compile each target's sources in batches (unity build)" ON)
set(VELNORIA_UNITY_BATCH 32 CACHE STRING "Sources per unity batch")
option(VELNORIA_PCH "Precompiled headers for the standard library and GoogleTest" ON)

include(CheckLinkerFlag)
check_linker_flag(CXX "-fuse-ld=lld" VELNORIA_HAVE_LLD)
if(VELNORIA_HAVE_LLD)
  add_link_options(-fuse-ld=lld)
endif()

set(VELNORIA_PCH_HEADERS
  <algorithm> <atomic> <chrono> <cmath> <condition_variable> <cstddef> <cstdint> <cstdio>
  <cstdlib> <cstring> <deque> <filesystem> <fstream> <functional> <limits> <map> <memory>
  <mutex> <optional> <set> <sstream> <string> <string_view> <thread> <unordered_map> <utility>
  <vector>)

# The targets that hold the precompiled headers: each compiles one empty file with the build's
# own flags, and the other targets reuse its header. A header is used only with the flags it was
# made with, so there is one for libraries (position-independent code) and one for programs
# (position-independent executables), each with and without GoogleTest.
function(_velnoria_pch_targets)
  # Each in a folder of its own, as the layer check asks of every library.
  foreach(name velnoria_pch_lib velnoria_pch_exe velnoria_test_pch_lib velnoria_test_pch_exe)
    set(empty ${CMAKE_BINARY_DIR}/pch/${name}/empty.cpp)
    if(NOT EXISTS ${empty})
      file(WRITE ${empty} "")
    endif()
    add_library(${name} OBJECT ${empty})
  endforeach()
  foreach(kind lib exe)
    target_precompile_headers(velnoria_pch_${kind} PRIVATE ${VELNORIA_PCH_HEADERS})
    target_link_libraries(velnoria_test_pch_${kind} PRIVATE GTest::gtest)
    target_precompile_headers(velnoria_test_pch_${kind} PRIVATE ${VELNORIA_PCH_HEADERS} <gtest/gtest.h>)
    set_target_properties(velnoria_pch_${kind} velnoria_test_pch_${kind} PROPERTIES VELNORIA_PLAIN_COMPILE ON)
  endforeach()
  set_target_properties(velnoria_pch_exe velnoria_test_pch_exe PROPERTIES POSITION_INDEPENDENT_CODE OFF)
  target_compile_options(velnoria_pch_exe PRIVATE ${CMAKE_CXX_COMPILE_OPTIONS_PIE})
  # The test programs' header is made unoptimised, as they are (below).
  target_compile_options(velnoria_test_pch_exe PRIVATE ${CMAKE_CXX_COMPILE_OPTIONS_PIE} -O0)
endfunction()

# Whether the target links GoogleTest, itself or through a library of ours.
function(_velnoria_links_gtest target out)
  set(seen "")
  set(queue ${target})
  while(queue)
    list(POP_FRONT queue t)
    if(t IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${t})
    foreach(property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
      get_target_property(links ${t} ${property})
      foreach(link IN LISTS links)
        if(link MATCHES "^GTest::")
          set(${out} ON PARENT_SCOPE)
          return()
        endif()
        if(TARGET "${link}")
          get_target_property(imported "${link}" IMPORTED)
          if(NOT imported)
            list(APPEND queue "${link}")
          endif()
        endif()
      endforeach()
    endforeach()
  endwhile()
  set(${out} OFF PARENT_SCOPE)
endfunction()

# _velnoria_alone(TARGET why FILES...): the files, of TARGET's folder, each compile alone.
function(_velnoria_alone target why)
  list(TRANSFORM ARGN PREPEND "${CMAKE_SOURCE_DIR}/")
  set_source_files_properties(${ARGN} TARGET_DIRECTORY ${target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()

# The sources kept out of the unity batches: test sources for names of their own that another file
# of the same program has too, a library's for a header that clashes with another file's.
function(_velnoria_unity_exceptions)
  # Test programs: their fixtures and helpers live in each file's anonymous namespace, mostly
  # under names of their own.
  _velnoria_alone(native_http_test "kWaitLimit as the test files' nativetest namespace"
    tests/support/RawHttpServer.cpp)
  _velnoria_alone(platform_ui_tests "Screen as UIControlTest.cpp; titled() as UIBarsTest.cpp"
    tests/platform/UITouchesAndOldStyleAnimationsTest.cpp tests/platform/UITouchDeliveryTest.cpp
    tests/platform/UITransitionsTest.cpp tests/platform/UIViewControllerTest.cpp
    tests/platform/UIStoryboardTest.cpp)
  _velnoria_alone(platform_web_tests "threadSeconds() as JSContextTest.cpp"
    tests/platform/web/WebPageEngineTest.cpp)
  _velnoria_alone(portal_tests "json() as PortalClientTest.cpp"
    tests/portal/CoreServiceTest.cpp tests/portal/PortalManagersTest.cpp)
  _velnoria_alone(purchase_pay_tests "kSource and kVersion as ZjPayProtocolTest.cpp"
    tests/purchase/PayWireTest.cpp)
  _velnoria_alone(sandbox_tests "kBundle as MemberServiceTest.cpp"
    tests/sandbox/RegisterGatewayTest.cpp)
  # Libraries.
  _velnoria_alone(sandbox "the kernel's struct tcp_info (<linux/tcp.h>), which the C library's
    <netinet/tcp.h>, included by the HTTP library's header, defines too" sandbox/ConnectionSockets.cpp)
endfunction()

function(velnoria_speed_up_build)
  if(VELNORIA_UNITY)
    _velnoria_unity_exceptions()
  endif()
  if(VELNORIA_PCH)
    _velnoria_pch_targets()
  endif()
  _velnoria_all_targets("${CMAKE_SOURCE_DIR}" targets)
  get_directory_property(common DIRECTORY "${CMAKE_SOURCE_DIR}" COMPILE_OPTIONS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
      continue()
    endif()
    get_target_property(plain ${target} VELNORIA_PLAIN_COMPILE)
    get_target_property(options ${target} COMPILE_OPTIONS)
    if(options)
      list(REMOVE_ITEM options ${common})
    endif()
    if(plain OR options)
      continue()
    endif()
    _velnoria_links_gtest(${target} tests)
    # A test program's own code (the steps of its tests, each run once or a few times) compiles
    # unoptimised, in about half the time; the code under test, in the libraries, keeps the
    # build's optimisation.
    if(tests AND type STREQUAL "EXECUTABLE")
      target_compile_options(${target} PRIVATE -O0)
    endif()
    if(VELNORIA_UNITY)
      set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${VELNORIA_UNITY_BATCH})
      # In a batch, a test whose fixture sits in its file's anonymous namespace looks to GCC like
      # a class deriving from another file's hidden type; each test is in one program only.
      if(tests)
        target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
      endif()
    endif()
    if(VELNORIA_PCH)
      set(kind lib)
      if(type STREQUAL "EXECUTABLE")
        set(kind exe)
      endif()
      if(tests)
        target_precompile_headers(${target} REUSE_FROM velnoria_test_pch_${kind})
      else()
        target_precompile_headers(${target} REUSE_FROM velnoria_pch_${kind})
      endif()
    endif()
  endforeach()
endfunction()
