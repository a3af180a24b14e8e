#pragma once
// How the sequencer hears a standard MIDI file: the sink it gives the suite's
// MIDI parser (formats/midi_parser.h), which turns what the parser finds into
// song records. Notes become single 0x90 records stored at their note-on, with
// duration kOpenNoteDuration until their note-off rewrites it (1 when the
// note-off comes in the same tick); other channel messages are kept with
// duration 0. Note-offs pair as NotePairing::LastOnTakesOff
// (formats/note_pairing.h says why). Where the records go is the derived sink's
// business: the song store (midi_file_reader.cpp) or a test's vectors.
//
// Threads: any, one parse per sink.

#include "formats/byte_cursor.h"
#include "formats/midi_parser.h"
#include "platform/win_types.h"
#include "sequencer/model/event_record.h"

#include <cstdint>

namespace sequencer {

// A note that never gets its note-off keeps this duration.
inline constexpr std::uint32_t kOpenNoteDuration = 30;
// The pairing of note-offs the sequencer reads with.
inline constexpr formats::midi::NotePairing kSequencerNotePairing =
    formats::midi::NotePairing::LastOnTakesOff;

class MidiRecordSink : public formats::midi::MidiSink {
public:
    // Stores a record (absolute song time) and says where, so that a note's
    // note-off finds it again.
    virtual platform::WORD storeRecord(const EventRecord& record,
                                       formats::midi::NoteHandle& where) = 0;
    // A stored note got its note-off: its duration in song ticks (at least 1).
    virtual platform::WORD setDuration(const formats::midi::NoteHandle& where,
                                       std::uint32_t duration) = 0;

    // formats::midi::MidiSink: a track begins and ends with its "MTrk" chunk
    // (beginTrack and endTrack stay the derived sink's).
    platform::WORD beginChunk(int) override { return 0; }
    platform::WORD noteOn(const formats::midi::ChannelMessage& note,
                          formats::midi::NoteHandle& handle) override;
    platform::WORD noteOff(const formats::midi::PairedNote& note) override;
    platform::WORD channelMessage(const formats::midi::ChannelMessage& message) override;
};

// Parses the file from the cursor's position into the sink with the
// sequencer's pairing: 0, 34 or the sink's code (formats::midi::ParseMidiFile).
platform::WORD ParseMidiRecords(formats::ByteCursor& in, MidiRecordSink& sink,
                                formats::midi::MidiHeader* header = nullptr);

} // namespace sequencer
