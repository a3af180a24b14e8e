# Fuzz target of the suite's MIDI parser on its own, under both note-pairing
# policies.
sonavel_add_fuzzer(NAME midi_parser_fuzz
  SOURCES ${PROJECT_SOURCE_DIR}/fuzz/midi_parser_fuzz.cpp
  LIBS sonavel_formats
  CORPUS ${PROJECT_SOURCE_DIR}/fuzz/corpus/midi)
