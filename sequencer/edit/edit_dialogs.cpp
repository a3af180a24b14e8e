/*
 * Headless models of the Quantize, Length and Paste settings dialogs. Each Open copies the kept
 * EditSettings into its fields, spin and page handlers adjust those fields, and ok writes them
 * back, so Cancel leaves the settings untouched. SignedNumber turns the typed Length text into a
 * number. The Paste dialog converts between an absolute tick time and measure, beat and tick
 * through the song, releasing the store page after every lookup.
 */
#include "sequencer/edit/edit_dialogs.h"

#include "sequencer/model/time_format.h"
#include "support/error_handler.h"

#include <algorithm>
#include <cctype>
#include <limits>

namespace sequencer {
namespace {

// A signed decimal number with optional surrounding blanks and one optional
// sign; held within 32 bits. 0 when the text holds none.
std::int32_t SignedNumber(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    std::int64_t value = 0;
    bool digits = false;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        digits = true;
        // The cap of 2^31 stops a long digit string from overflowing and still lets "-2147483648"
        // reach the int32 minimum; positive values are clamped to the maximum below.
        value = std::min<std::int64_t>(value * 10 + (text[i] - '0'),
                                       std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1);
    }
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) {
        ++i;
    }
    // No digits, or any leftover non-blank character, gives 0: "12a", "-" and "" all read as 0.
    if (!digits || i != text.size()) {
        return 0;
    }
    value = negative ? -value : value;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

} // namespace

// ---- Quantize (600) -----------------------------------------------------------------

QuantizeDialog::QuantizeDialog(EditSettings& settings) : settings_(settings) {}

void QuantizeDialog::Open() {
    triplet = settings_.triplet;
    endings = settings_.quantizeEndings;
    // The scroll field spans only 0-120, so a larger stored window is shown as 120.
    window.Set(static_cast<int>(std::min<std::uint32_t>(settings_.window, 120)));
    // Undoes the triplet factor applied by ok: a stored 80 becomes 80 / 2 * 3 = 120.
    const std::uint32_t grid = triplet ? settings_.grid / 2 * 3 : settings_.grid;
    // The smallest resolution at or above the grid, counting up from 15; the
    // whole note when the grid is larger than all of them.
    checkedRadio = kWholeId;
    // Example: for a grid of 100, the values 15, 30 and 60 are below it and 120 is not, so button
    // 603 is checked.
    for (int i = static_cast<int>(kQuantizeGrids.size()) - 1; i >= 0; --i) {
        if (kQuantizeGrids[static_cast<std::size_t>(i)] >= grid) {
            checkedRadio = kWholeId + i;
            break;
        }
    }
}

support::DialogCheck QuantizeDialog::ok() {
    int index = checkedRadio - kWholeId;
    if (index < 0 || index >= static_cast<int>(kQuantizeGrids.size())) {
        // A button outside 601-606 falls back to index 2, the 120-tick grid.
        index = 2;
    }
    std::uint32_t grid = kQuantizeGrids[static_cast<std::size_t>(index)];
    if (triplet) {
        // Example: a 120-tick grid with Triplet stores 120 / 3 * 2 = 80.
        grid = grid / 3 * 2;
    }
    settings_.grid = grid;
    settings_.triplet = triplet;
    settings_.quantizeEndings = endings;
    settings_.window = static_cast<std::uint32_t>(window.position);
    return support::DialogCheck::Accepted;
}

// ---- Length (700) -------------------------------------------------------------------

LengthDialog::LengthDialog(EditSettings& settings) : settings_(settings) {}

void LengthDialog::Open() {
    byTicks = settings_.lengthByTicks;
    value = std::to_string(settings_.lengthValue);
}

void LengthDialog::Spin(bool up) {
    // Text that is not a number counts as 0, so spinning up then shows 1; the result stays within
    // 0-9998 whatever was typed.
    const std::int32_t v = std::clamp(SignedNumber(value) + (up ? 1 : -1), kSpinMin, kSpinMax);
    value = std::to_string(v);
}

support::DialogCheck LengthDialog::ok() {
    settings_.lengthByTicks = byTicks;
    std::int32_t v = SignedNumber(value);
    if (!byTicks && v < 0) {
        v = 0; // a percentage has no sign
    }
    settings_.lengthValue = v;
    return support::DialogCheck::Accepted;
}

// ---- Paste (299) --------------------------------------------------------------------

PasteDialog::PasteDialog(Song& song, EditSettings& settings, platform::HWND owner)
    : song_(song), settings_(settings), owner_(owner) {}

bool PasteDialog::Open() {
    MeasureBeatTick split;
    // A failed split is reported here and makes Open return false; the store page is released on
    // both paths.
    if (!SplitTime(song_, settings_.lastPasteTime, split)) {
        song_.store().ReleasePage();
        support::ERROR_HANDLER(owner_, StoreError(song_), 0);
        return false;
    }
    song_.store().ReleasePage();
    measure.set(split.measure, 4);
    beat.set(split.beat, 3);
    tick.set(split.tick, 3);
    repeats.set(settings_.pasteRepeats);
    align = settings_.alignRepeats;
    return true;
}

void PasteDialog::Spin(int fieldId, bool up) {
    // Steps whichever of the four fields carries fieldId; an unknown id changes nothing.
    for (support::NumberField* f : {&measure, &beat, &tick, &repeats}) {
        if (f->id == fieldId) {
            f->step(up);
        }
    }
}

support::DialogCheck PasteDialog::ok() {
    std::uint32_t time = 0;
    // Empty fields count as 0 and go to ParseTime unchecked; on a page failure the settings stay
    // as they were and the dialog returns Failed.
    if (!ParseTime(song_, measure.numberOrZero(), beat.numberOrZero(), tick.numberOrZero(), time)) {
        song_.store().ReleasePage();
        support::ERROR_HANDLER(owner_, StoreError(song_), 0);
        return support::DialogCheck::Failed;
    }
    song_.store().ReleasePage();
    settings_.lastPasteTime = time;
    // Repeats are stored as typed, with no range check, and an empty field counts as 0.
    settings_.pasteRepeats = repeats.numberOrZero();
    settings_.alignRepeats = align;
    return support::DialogCheck::Accepted;
}

} // namespace sequencer
