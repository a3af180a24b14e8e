#include "sequencer/model/tempo_map_dialog.h"

#include "platform/message_numbers.h"
#include "sequencer/model/tempo_map.h"
#include "sequencer/model/time_format.h"
#include "support/error_handler.h"

#include <cstdio>
#include <string>
#include <vector>

namespace sequencer {
namespace {} // namespace

bool TempoEntryDialog::Open(const TempoEntry& initial) {
    std::string text;
    if (!FormatTime(song_, initial.time, text)) {
        return false;
    }
    measure.text = text.substr(0, 4);
    beat.text = text.substr(7, 3);
    tick.text = text.substr(13, 3);
    tempo.set(initial.tempo);
    focus = kMeasureId;
    return true;
}

void TempoEntryDialog::Spin(int spinId, bool up) {
    for (NumberField* field : {&measure, &beat, &tick, &tempo}) {
        if (field->spinId == spinId) {
            field->step(up);
        }
    }
}

DialogCheck TempoEntryDialog::Ok() {
    const auto bpm = tempo.number();
    if (!bpm || *bpm < kTempoMin || *bpm > kTempoMax) {
        focus = kTempoId;
        support::ERROR_HANDLER(window_, msg::kOutOfRange,
                               support::RangeParam(kTempoMin, kTempoMax));
        return DialogCheck::Rejected;
    }
    std::uint32_t time = 0;
    if (!ParseTime(song_, measure.numberOrZero(), beat.numberOrZero(), tick.numberOrZero(), time)) {
        support::ERROR_HANDLER(window_, song_.store().lastError(), 0);
        return DialogCheck::Failed;
    }
    result_ = TempoEntry{static_cast<std::uint8_t>(*bpm), time};
    return DialogCheck::Accepted;
}

bool TempoMapDialog::Rebuild(int select) {
    // Times are formatted while the tempo map is read, so the entries are
    // collected first: both walks use the one song store.
    std::vector<TempoEntry> entries;
    TempoReader reader(song_);
    TempoEntry e;
    while (reader.Next(e)) {
        entries.push_back(e);
    }
    if (reader.failed()) {
        return Fail();
    }
    lines_.clear();
    for (const TempoEntry& entry : entries) {
        std::string text;
        if (!FormatTime(song_, entry.time, text)) {
            return Fail();
        }
        char tail[32];
        std::snprintf(tail, sizeof tail, "                    %d", entry.tempo);
        lines_.push_back(text + tail);
    }
    song_.store().ReleasePage();
    Select(select);
    return true;
}

bool TempoMapDialog::Open() {
    return Rebuild(0);
}

bool TempoMapDialog::PrepareEntry(TempoEntryDialog& entry) {
    TempoEntry selected{};
    if (!ReadTempo(song_, static_cast<std::uint32_t>(selection_), selected) ||
        !entry.Open(selected)) {
        return Fail();
    }
    song_.store().ReleasePage();
    return true;
}

bool TempoMapDialog::Add(const TempoEntry& entered) {
    if (entered.time == 0) {
        return true;
    }
    std::uint32_t at = 0;
    if (!InsertTempo(song_, entered, &at)) {
        return Fail();
    }
    song_.unchanged = 0;
    return Rebuild(static_cast<int>(at));
}

bool TempoMapDialog::Edit(const TempoEntry& entered) {
    const auto index = static_cast<std::uint32_t>(selection_);
    if (index == 0) {
        TempoEntry first{};
        if (!ReadTempo(song_, 0, first)) {
            return Fail();
        }
        first.tempo = entered.tempo;
        if (!WriteTempo(song_, 0, first)) {
            return Fail();
        }
        song_.unchanged = 0;
        return Rebuild(0);
    }
    // Moving an entry to time 0 would only delete it (InsertTempo keeps the
    // first entry as the one at time 0): like Add, a time of 0 changes nothing.
    if (entered.time == 0) {
        return true;
    }
    std::uint32_t at = 0;
    if (!DeleteTempo(song_, index) || !InsertTempo(song_, entered, &at)) {
        return Fail();
    }
    song_.unchanged = 0;
    return Rebuild(static_cast<int>(at));
}

bool TempoMapDialog::Delete() {
    if (selection_ == 0) {
        return true;
    }
    if (!DeleteTempo(song_, static_cast<std::uint32_t>(selection_))) {
        return Fail();
    }
    song_.unchanged = 0;
    return Rebuild(selection_ - 1);
}

} // namespace sequencer
