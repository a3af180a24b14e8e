# Fuzz target of the clipboard readers: the clipboard block and the sequencer's
# and the notation program's clipboard files, read and pasted into a song.
sonavel_add_fuzzer(NAME clipboard_fuzz
  SOURCES ${PROJECT_SOURCE_DIR}/fuzz/clipboard_fuzz.cpp
  LIBS sonavel_edit
  CORPUS ${PROJECT_SOURCE_DIR}/fuzz/corpus/clipboard)
