#pragma once
// Which note-on a note-off ends, when a standard MIDI file holds more than one
// note-on of a key and channel waiting for its note-off. The MIDI parser
// (midi_parser.h) keeps the waiting note-ons here and pairs them by the policy
// its reader asks for; both programs read files through the same parser and
// differ only in this rule.
//
// Policy          Program           Why the program pairs so
// --------------  ----------------  ------------------------------------------------
// LastOnTakesOff  sequencer         It stores every note-on as a record in the
//                 (File Open of a   track's pages the moment it reads it (with a
//                 MIDI file)        30-tick length), in file order, so that a song
//                                   of any size streams into the song store; the
//                                   note-off then only rewrites that record's
//                                   duration. One place per key and channel (2048
//                                   in all) holds the record to rewrite, so no file
//                                   can make the reader hold more, and a key struck
//                                   again takes the place over. That is how an
//                                   instrument hears the file: the second note-on
//                                   re-strikes the key and the one note-off
//                                   releases it, so the later note lasts to the
//                                   note-off and the earlier one plays as a 30-tick
//                                   stroke; both are kept and played.
// FirstInFirstOut score import      It writes a note only once its note-off gives
//                 (the notation     its length: the written length (a quarter, a
//                 program's File    dotted eighth...) is chosen from it. Performed
//                 Open, `sonavel    music strikes a key again while it still sounds
//                 convert`)         and layered voices hold one key twice; ending the
//                                   earliest waiting note-on first writes each stroke
//                                   from its own start, in the order the strokes
//                                   began, each with a length. Taken over by a later
//                                   stroke, an earlier one would never get its
//                                   note-off and so never be written. The waiting
//                                   notes are a queue per key and channel, at most
//                                   kMaxWaitingNotes in all; a note-on still waiting
//                                   when its track chunk ends has no length and is
//                                   not written.
//
// Under both policies a note-off with no note-on waiting is passed over, and
// every waiting note-on is forgotten at the end of its track chunk.
//
// Threads: one reader at a time; no global state.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace formats::midi {

enum class NotePairing {
    LastOnTakesOff,  // a note-off ends the latest waiting note-on of its key and channel
    FirstInFirstOut, // a note-off ends the earliest waiting note-on of its key and channel
};

// Note-ons waiting at once under FirstInFirstOut; a note-on beyond that is
// passed over (never paired). LastOnTakesOff holds at most one per key and
// channel.
inline constexpr std::size_t kMaxWaitingNotes = 65536;

// What a reader gave back for a stored note-on (midi_parser.h); the parser only
// carries it to the note-off.
struct NoteHandle {
    std::uint32_t page = 0;
    std::uint32_t slot = 0;
};

// A note-on waiting for its note-off.
struct WaitingNote {
    NoteHandle handle;
    std::uint32_t time = 0; // song ticks
    std::uint8_t channel = 0;
    std::uint8_t key = 0;
    std::uint8_t velocity = 0;
};

class WaitingNotes {
public:
    explicit WaitingNotes(NotePairing pairing);

    NotePairing pairing() const { return pairing_; }

    // Keeps a note-on until its note-off; false when it could not be kept
    // (FirstInFirstOut with kMaxWaitingNotes waiting). Under LastOnTakesOff a
    // note-on takes over the place of one of its key and channel still waiting.
    bool add(const WaitingNote& note);
    // Takes out the note-on a note-off of this key and channel ends; false when
    // none waits. Only the low 4 bits of the channel and 7 of the key count.
    bool take(std::uint8_t channel, std::uint8_t key, WaitingNote& note);
    // Forgets every waiting note-on (the end of a track chunk).
    void clear();
    // Note-ons waiting now.
    std::size_t count() const { return count_; }

private:
    struct Queue {
        std::vector<WaitingNote> items;
        std::size_t head = 0; // items before it were taken
    };
    static std::size_t index(std::uint8_t channel, std::uint8_t key) {
        return (static_cast<std::size_t>(channel & 0x0F) << 7) | (key & 0x7F);
    }

    NotePairing pairing_;
    // LastOnTakesOff: one place per key and channel.
    std::vector<WaitingNote> latest_;
    std::vector<bool> held_;
    // FirstInFirstOut: one queue per key and channel.
    std::vector<Queue> queues_;
    std::size_t count_ = 0;
};

} // namespace formats::midi
