#include "formats/note_pairing.h"

namespace formats::midi {
namespace {

constexpr std::size_t kPlaces = 16 * 128; // channels x keys

} // namespace

WaitingNotes::WaitingNotes(NotePairing pairing) : pairing_(pairing) {
    // Only the chosen policy's table is made.
    if (pairing_ == NotePairing::LastOnTakesOff) {
        latest_.resize(kPlaces);
        held_.resize(kPlaces);
    } else {
        queues_.resize(kPlaces);
    }
}

bool WaitingNotes::add(const WaitingNote& note) {
    const std::size_t at = index(note.channel, note.key);
    if (pairing_ == NotePairing::LastOnTakesOff) {
        if (!held_[at]) {
            held_[at] = true;
            ++count_;
        }
        latest_[at] = note;
        return true;
    }
    if (count_ >= kMaxWaitingNotes) {
        return false;
    }
    queues_[at].items.push_back(note);
    ++count_;
    return true;
}

bool WaitingNotes::take(std::uint8_t channel, std::uint8_t key, WaitingNote& note) {
    const std::size_t at = index(channel, key);
    if (pairing_ == NotePairing::LastOnTakesOff) {
        if (!held_[at]) {
            return false;
        }
        held_[at] = false;
        --count_;
        note = latest_[at];
        return true;
    }
    Queue& q = queues_[at];
    if (q.head == q.items.size()) {
        return false;
    }
    note = q.items[q.head++];
    if (q.head == q.items.size()) {
        // Emptied: the queue starts again at the front, so it never grows
        // past the notes waiting at once.
        q.items.clear();
        q.head = 0;
    }
    --count_;
    return true;
}

void WaitingNotes::clear() {
    if (count_ == 0) {
        return;
    }
    if (pairing_ == NotePairing::LastOnTakesOff) {
        held_.assign(held_.size(), false);
    } else {
        for (Queue& q : queues_) {
            q.items.clear();
            q.head = 0;
        }
    }
    count_ = 0;
}

} // namespace formats::midi
