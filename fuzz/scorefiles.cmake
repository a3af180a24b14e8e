# Fuzz target of the score file reader.
sonavel_add_fuzzer(NAME score_file_fuzz
  SOURCES ${PROJECT_SOURCE_DIR}/fuzz/score_file_fuzz.cpp
  LIBS sonavel_scorefiles
  CORPUS ${PROJECT_SOURCE_DIR}/fuzz/corpus/score)
