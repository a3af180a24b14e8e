/*
 * Runs the time-signature dialogs headlessly. MeterEntryDialog shows an entry with measures
 * counted from 1, steps its spin fields and checks them into a MeterEntry counted from 0.
 * MeterMapDialog lists the map one line per entry and applies Add, Edit and Delete through
 * InsertMeter and DeleteMeter, clearing song_.unchanged and rebuilding the list after each change.
 * Any page failure goes through Fail, which closes the dialog. Close marks the cached meter out of
 * date.
 */
#include "sequencer/model/meter_map_dialog.h"

#include "platform/message_numbers.h"
#include "sequencer/model/meter_map.h"
#include "support/error_handler.h"

#include <algorithm>
#include <cstdio>

namespace sequencer {
namespace {

// Accepts only the powers of two from 1 to 32.
bool IsBeatSize(std::uint32_t size) {
    return size == 1 || size == 2 || size == 4 || size == 8 || size == 16 || size == 32;
}

} // namespace

void MeterEntryDialog::Open(const MeterEntry& initial) {
    // Stored measures count from 0, and the field shows them from 1.
    measure.set(initial.firstMeasure + 1u);
    beats.set(initial.beatsPerMeasure);
    beatSize.set(initial.beatSize);
    focus = kMeasureId;
}

void MeterEntryDialog::Spin(int spinId, bool up) {
    if (spinId == beatSize.spinId) {
        const std::uint32_t size = beatSize.numberOrZero();
        // Doubling or halving keeps the size a power of two, and the clamp holds it to 1..32:
        // halving 1 gives 0, which clamps to 1, and doubling 32 stays at 32.
        beatSize.set(up ? std::clamp(size * 2, 1u, 32u) : std::clamp(size / 2, 1u, 32u));
        return;
    }
    for (NumberField* field : {&measure, &beats}) {
        if (field->spinId == spinId) {
            field->step(up);
        }
    }
}

// Checks the measure, then the beat size, then the beats; the first failing field takes focus, and
// result_ is left as it was.
DialogCheck MeterEntryDialog::Ok() {
    const std::uint32_t m = measure.numberOrZero();
    const std::uint32_t size = beatSize.numberOrZero();
    const std::uint32_t count = beats.numberOrZero();
    if (m == 0) {
        focus = kMeasureId;
        // The old pair (65000, 1) read back as "-536 and 1" through the signed
        // words of the message; the field's own range says what is meant.
        support::ERROR_HANDLER(window_, msg::kOutOfRange, support::RangeParam(1, 9999));
        return DialogCheck::Rejected;
    }
    if (!IsBeatSize(size)) {
        focus = kBeatSizeId;
        support::ERROR_HANDLER(window_, msg::kOutOfRange, support::RangeParam(32, 1));
        return DialogCheck::Rejected;
    }
    if (count == 0 || count > 255) {
        focus = kBeatsId;
        support::ERROR_HANDLER(window_, msg::kOutOfRange, support::RangeParam(1, 255));
        return DialogCheck::Rejected;
    }
    // m - 1 turns the shown measure back into a 0-based firstMeasure.
    result_ = MeterEntry{static_cast<std::uint8_t>(count), static_cast<std::uint8_t>(size),
                         static_cast<std::uint16_t>(m - 1), 0, kAllBits};
    return DialogCheck::Accepted;
}

// Reads the whole map into fresh lines, then selects `select` as Select clamps it; a read failure
// goes to Fail, which releases the page itself.
bool MeterMapDialog::Rebuild(int select) {
    lines_.clear();
    MeterReader reader(song_);
    MeterEntry e;
    while (reader.Next(e)) {
        char line[48];
        // Each line is the 1-based measure, the beats and the beat size, separated by tabs.
        std::snprintf(line, sizeof line, "%5d\t\t%d\t%d", e.firstMeasure + 1, e.beatsPerMeasure,
                      e.beatSize);
        lines_.emplace_back(line);
    }
    if (reader.failed()) {
        return Fail();
    }
    song_.store().ReleasePage();
    Select(select);
    return true;
}

bool MeterMapDialog::Open() {
    return Rebuild(0);
}

bool MeterMapDialog::PrepareEntry(MeterEntryDialog& entry) {
    MeterEntry selected{};
    if (!ReadMeter(song_, static_cast<std::uint32_t>(selection_), selected)) {
        return Fail();
    }
    song_.store().ReleasePage();
    // The entry dialog opens on a copy of the selected entry, so Add and Edit start from its
    // values.
    entry.Open(selected);
    return true;
}

bool MeterMapDialog::Add(const MeterEntry& entered) {
    std::uint32_t at = 0;
    if (!InsertMeter(song_, entered, &at)) {
        return Fail();
    }
    song_.unchanged = 0;
    // Selects the inserted entry at its new index.
    return Rebuild(static_cast<int>(at));
}

bool MeterMapDialog::Edit(const MeterEntry& entered) {
    std::uint32_t at = 0;
    // The first entry cannot be deleted, so editing it rewrites its beats through measure 0. When
    // the user gave another measure, a copy is also inserted there, and the first entry stays at
    // measure 0.
    if (selection_ == 0) {
        MeterEntry first = entered;
        first.firstMeasure = 0;
        if (!InsertMeter(song_, first, &at)) {
            return Fail();
        }
        if (entered.firstMeasure != 0 && !InsertMeter(song_, entered, &at)) {
            return Fail();
        }
    } else if (!DeleteMeter(song_, static_cast<std::uint32_t>(selection_)) ||
               !InsertMeter(song_, entered, &at)) {
        return Fail();
    }
    song_.unchanged = 0;
    return Rebuild(static_cast<int>(at));
}

bool MeterMapDialog::Delete() {
    // The first entry cannot be deleted; the request succeeds without change.
    if (selection_ == 0) {
        return true;
    }
    if (!DeleteMeter(song_, static_cast<std::uint32_t>(selection_))) {
        return Fail();
    }
    song_.unchanged = 0;
    // Selects the entry before the deleted one.
    return Rebuild(selection_ - 1);
}

void MeterMapDialog::Close() {
    // The next FindMeter then searches the edited map instead of using a cached entry.
    MarkMeterOutOfDate(song_);
}

} // namespace sequencer
