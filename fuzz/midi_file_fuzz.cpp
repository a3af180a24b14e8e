// ReadMidiFile on arbitrary bytes, into a real song store. Besides crashes, leaks
// and sanitizer reports it checks what a read must leave: every track's chain
// holds eventCount events in time order, and the three maps are not empty. A
// song that was read must also survive being written and read back unchanged.

#include "fuzz/song_checks.h"
#include "sequencer/files/midi_file.h"

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzz::SongFixture f;
    fuzz::CheckRead(sequencer::ReadMidiFile(std::span(data, size), f.song), f.song);
    return 0;
}
