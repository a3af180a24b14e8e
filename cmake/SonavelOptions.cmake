# Compiler settings shared by every target, and the helper that registers tests.

add_library(sonavel_options INTERFACE)
target_include_directories(sonavel_options INTERFACE ${PROJECT_SOURCE_DIR})
target_compile_options(sonavel_options INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wcast-align -Wimplicit-fallthrough
  $<$<BOOL:${SONAVEL_WERROR}>:-Werror>)

if(SONAVEL_SANITIZE)
  add_compile_options(-fsanitize=${SONAVEL_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${SONAVEL_SANITIZE})
endif()

# sonavel_add_test(NAME name SOURCES a.cpp b.cpp LIBS lib...)
# Builds one GoogleTest executable and registers each of its tests with CTest.
function(sonavel_add_test)
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS" ${ARGN})
  if(NOT SONAVEL_BUILD_TESTS)
    return()
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} sonavel_options GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${T_NAME} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endfunction()
