// ReadSongFile on arbitrary bytes, into a real song store. Besides crashes, leaks
// and sanitizer reports it checks what a read must leave: every track's chain
// holds eventCount events in time order, and the three maps are not empty. A
// song that was read is written, read and written again: both writes must give
// the same bytes.

#include "fuzz/song_checks.h"
#include "sequencer/files/song_file.h"

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzz::SongFixture f;
    fuzz::CheckRead(sequencer::ReadSongFile(std::span(data, size), f.song), f.song);
    return 0;
}
