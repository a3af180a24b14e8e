# Fuzz targets of the song and MIDI file readers, with the checks they share.
sonavel_add_fuzzer(NAME midi_file_fuzz
  SOURCES ${PROJECT_SOURCE_DIR}/fuzz/midi_file_fuzz.cpp ${PROJECT_SOURCE_DIR}/fuzz/song_checks.cpp
  LIBS sonavel_songfiles
  CORPUS ${PROJECT_SOURCE_DIR}/fuzz/corpus/midi)
sonavel_add_fuzzer(NAME song_file_fuzz
  SOURCES ${PROJECT_SOURCE_DIR}/fuzz/song_file_fuzz.cpp ${PROJECT_SOURCE_DIR}/fuzz/song_checks.cpp
  LIBS sonavel_songfiles
  CORPUS ${PROJECT_SOURCE_DIR}/fuzz/corpus/song)
