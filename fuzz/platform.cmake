sonavel_add_fuzzer(NAME profile_fuzz
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/profile_fuzz.cpp
  LIBS sonavel_profile
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/profile)
