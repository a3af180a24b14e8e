/*
 * Adapts the MIDI parser's callbacks to a record store. noteOn stores a record with duration
 * kOpenNoteDuration and hands back its handle. The matching noteOff later rewrites that record's
 * duration through the handle. Other channel messages are stored with duration 0, and
 * ParseMidiRecords runs the parse with kSequencerNotePairing.
 */
#include "sequencer/files/midi_record_sink.h"

namespace sequencer {

using formats::midi::ChannelMessage;
using formats::midi::NoteHandle;
using platform::WORD;

WORD MidiRecordSink::noteOn(const ChannelMessage& note, NoteHandle& handle) {
    return storeRecord(
        EventRecord{note.time, kOpenNoteDuration, note.kind, note.channel, note.data1, note.data2},
        handle);
}

WORD MidiRecordSink::noteOff(const formats::midi::PairedNote& note) {
    // A note lasts at least one tick.
    return setDuration(note.handle, note.length == 0 ? 1 : note.length);
}

WORD MidiRecordSink::channelMessage(const ChannelMessage& message) {
    // Non-note records are never looked up again.
    NoteHandle unused;
    return storeRecord(
        EventRecord{message.time, 0, message.kind, message.channel, message.data1, message.data2},
        unused);
}

WORD ParseMidiRecords(formats::ByteCursor& in, MidiRecordSink& sink,
                      formats::midi::MidiHeader* header) {
    return formats::midi::ParseMidiFile(in, sink, kSequencerNotePairing, header);
}

} // namespace sequencer
