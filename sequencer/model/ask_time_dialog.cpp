/*
 * Models the time entry dialog without a window. Open splits FormatTime's text of the initial time
 * into the measure, beat and tick fields, Spin steps the field that owns a spin id, and Ok turns
 * the three numbers back into a time through ParseTime. AskTime calls Open, the caller's view and
 * Ok in that order, and returns the initial time on cancel or failure.
 */
#include "sequencer/model/ask_time_dialog.h"

#include "sequencer/model/time_format.h"
#include "support/error_handler.h"

namespace sequencer {
namespace {

constexpr std::string_view kTitles[] = {
    "Enter Time For Marker 1", "Enter Time For Marker 2", "Enter Time For Marker 3",
    "Enter Time For Marker 4", "Enter Time For Marker 5", "Enter Time to Go To",
};

} // namespace

std::string_view AskTimeTitle(int stringId) {
    // Only ids 580..585 reach the table; e.g. 582 gives index 582 - 579 - 1 = 2, "Enter Time For
    // Marker 3".
    if (stringId < kMarkerTitleString + 1 || stringId > kGotoTitleString) {
        return {};
    }
    return kTitles[stringId - kMarkerTitleString - 1];
}

AskTimeDialog::AskTimeDialog(Song& song, std::uint32_t initialTime, int titleStringId)
    : title(AskTimeTitle(titleStringId)), song_(song), initialTime_(initialTime) {}

bool AskTimeDialog::Open() {
    std::string text;
    if (!FormatTime(song_, initialTime_, text)) {
        return false;
    }
    // "MMMM : BBB : TTT" (or the dashes past measure 9999): the fields take the
    // three parts as shown.
    measure.text = text.substr(0, 4);
    // Offsets 7 and 13 skip each three-character " : " separator after the 4-digit measure and the
    // 3-digit beat.
    beat.text = text.substr(7, 3);
    tick.text = text.substr(13, 3);
    return true;
}

void AskTimeDialog::Spin(int spinId, bool up) {
    // An id that no field owns leaves every field unchanged.
    for (NumberField* field : {&measure, &beat, &tick}) {
        if (field->spinId == spinId) {
            field->step(up);
        }
    }
}

bool AskTimeDialog::Ok(std::uint32_t& time) {
    return ParseTime(song_, measure.numberOrZero(), beat.numberOrZero(), tick.numberOrZero(), time);
}

std::uint32_t AskTime(Song& song, std::uint32_t initialTime, int titleStringId,
                      platform::HWND window, const std::function<bool(AskTimeDialog&)>& show) {
    AskTimeDialog dialog(song, initialTime, titleStringId);
    if (!dialog.Open()) {
        support::ERROR_HANDLER(window, song.store().lastError(), 0);
        return initialTime;
    }
    if (!show(dialog)) {
        return initialTime;
    }
    std::uint32_t time = initialTime;
    if (!dialog.Ok(time)) {
        support::ERROR_HANDLER(window, song.store().lastError(), 0);
        return initialTime;
    }
    return time;
}

} // namespace sequencer
