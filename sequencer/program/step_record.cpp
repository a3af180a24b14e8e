#include "sequencer/program/step_record.h"

#include "drivers/contract/driver_contract.h"
#include "platform/messages.h"
#include "sequencer/model/time_format.h"
#include "sequencer/model/track_ops.h"
#include "support/error_handler.h"

#include <algorithm>
#include <array>

namespace sequencer {
namespace {

// The controls Tab walks through, in the order of the window's id table.
constexpr std::array<int, 14> kTabOrder = {811, 812, 813, 814, 815, 816, 817,
                                           818, 819, 820, 821, 822, 1,   8};

bool IsTimeField(int id) {
    return id >= StepRecord::kMeasureId && id <= StepRecord::kTickId;
}

} // namespace

StepRecord::StepRecord(Song& song, platform::HWND mainWindow, std::function<int()> currentTrack,
                       std::function<void()> changed)
    : song_(song), mainWindow_(mainWindow), currentTrack_(std::move(currentTrack)),
      changed_(std::move(changed)) {
    step.set(stepSize_);
}

bool StepRecord::Create() {
    noteOnMessage_ = platform::RegisterWindowMessage(drivers::SV30NOTEON);
    allOffMessage_ = platform::RegisterWindowMessage(drivers::SV30ALLOFF);
    pedalMessage_ = platform::RegisterWindowMessage(drivers::SV30PEDAL);
    // An overlapped window without a parent: a top-level window hears the
    // driver's broadcasts.
    window_ = platform::CreateWindowHandle(
        platform::WindowInfo{0, std::string(kStepRecordClass), std::string(kStepRecordCaption),
                             [this](platform::HWND, platform::UINT m, platform::WPARAM w,
                                    platform::LPARAM l) { return onMessage(m, w, l); }});
    return window_ != 0;
}

void StepRecord::Destroy() {
    if (window_ != 0) {
        platform::DestroyWindowHandle(window_);
        window_ = 0;
    }
}

void StepRecord::report() {
    song_.store().ReleasePage();
    support::ERROR_HANDLER(window_ != 0 ? window_ : mainWindow_, StoreError(song_), 0);
}

void StepRecord::notify() {
    if (observer_) {
        observer_();
    }
}

void StepRecord::showPosition() {
    MeasureBeatTick mbt;
    if (!SplitTime(song_, song_.songPosition, mbt)) {
        report();
        return;
    }
    measure.set(mbt.measure, 4);
    beat.set(mbt.beat, 3);
    tick.set(mbt.tick, 3);
}

void StepRecord::Show() {
    step.set(stepSize_);
    showPosition();
    mainEnabled_ = false;
    focus_ = kStepId;
    noteCount_ = 0;
    shown_ = true;
    notify();
}

bool StepRecord::readFields() {
    if (const auto typed = step.number()) {
        stepSize_ = *typed;
    }
    std::uint32_t time = 0;
    if (!ParseTime(song_, measure.numberOrZero(), beat.numberOrZero(), tick.numberOrZero(), time)) {
        report();
        return false;
    }
    song_.songPosition = time;
    return true;
}

void StepRecord::Ok() {
    readFields();
    mainEnabled_ = true;
    shown_ = false;
    noteCount_ = 0;
    if (changed_) {
        changed_();
    }
    notify();
}

platform::LRESULT StepRecord::onMessage(platform::UINT message, platform::WPARAM wParam,
                                        platform::LPARAM lParam) {
    if (!shown_ || message == 0) {
        return 0;
    }
    if (message == noteOnMessage_) {
        NoteOn(static_cast<std::uint8_t>(wParam), static_cast<std::uint8_t>(lParam & 0x0F),
               static_cast<std::uint8_t>((lParam >> 16) & 0x7F));
    } else if (message == allOffMessage_) {
        AllOff();
    } else if (message == pedalMessage_) {
        Pedal(static_cast<std::uint8_t>(wParam));
    } else {
        // SV30PATCH and SV30DEVICE are of no use here.
        return 0;
    }
    notify();
    return 0;
}

void StepRecord::NoteOn(std::uint8_t note, std::uint8_t channel, std::uint8_t velocity) {
    if (!shown_ || noteCount_ >= kMaxStepNotes) {
        return;
    }
    notes_[noteCount_++] = Note{note, channel, velocity};
}

void StepRecord::AllOff() {
    if (!shown_) {
        return;
    }
    if (!readFields()) {
        return;
    }
    const int track = currentTrack_ ? currentTrack_() : 0;
    for (std::uint32_t i = 0; i < noteCount_; ++i) {
        const Note& n = notes_[i];
        const EventRecord e{song_.songPosition, stepSize_, kNoteKind,
                            n.channel,          n.note,    n.velocity};
        if (!InsertEvent(song_, track, e)) {
            noteCount_ = 0;
            report();
            return;
        }
    }
    song_.store().ReleasePage();
    noteCount_ = 0;
    song_.songPosition += stepSize_;
    showPosition();
    song_.unchanged = 0;
    if (changed_) {
        changed_();
    }
}

void StepRecord::Pedal(std::uint8_t value) {
    if (!shown_ || value == 0) {
        return;
    }
    const int next = valueButton_ == kFirstValueButton + 5 ? kFirstValueButton : valueButton_ + 1;
    Click(next);
}

void StepRecord::chooseValue(int button) {
    valueButton_ = button;
    const std::uint32_t value = 15u << (button - kFirstValueButton);
    switch (modifier_) {
    case Modifier::None:
        stepSize_ = value;
        break;
    case Modifier::Triplet:
        stepSize_ = value * 2 / 3;
        break;
    case Modifier::Dotted:
        stepSize_ = value * 3 / 2;
        break;
    }
    step.set(stepSize_);
}

void StepRecord::Click(int buttonId) {
    if (buttonId >= kFirstValueButton && buttonId <= kFirstValueButton + 5) {
        chooseValue(buttonId);
    } else if (buttonId == kTripletButton || buttonId == kDottedButton) {
        const Modifier pressed = buttonId == kTripletButton ? Modifier::Triplet : Modifier::Dotted;
        modifier_ = modifier_ == pressed ? Modifier::None : pressed;
        chooseValue(valueButton_);
    } else if (buttonId == kOkButton) {
        Ok();
    }
}

void StepRecord::Spin(int spinId, bool up) {
    for (support::NumberField* f : {&step, &measure, &beat, &tick}) {
        if (f->spinId == spinId) {
            f->step(up);
        }
    }
}

bool StepRecord::Key(StepKey key, bool shift) {
    switch (key) {
    case StepKey::Tab: {
        const auto at = std::find(kTabOrder.begin(), kTabOrder.end(), focus_);
        const std::size_t i =
            at == kTabOrder.end() ? 0 : static_cast<std::size_t>(at - kTabOrder.begin());
        const std::size_t n = kTabOrder.size();
        focus_ = kTabOrder[shift ? (i + n - 1) % n : (i + 1) % n];
        return true;
    }
    case StepKey::Space: {
        // A rest: the time moves on by the step in 811, no note is entered.
        const std::uint32_t rest = step.number().value_or(stepSize_);
        song_.songPosition += rest;
        showPosition();
        if (changed_) {
            changed_();
        }
        return true;
    }
    case StepKey::Enter:
        return true;
    case StepKey::CtrlF1:
    case StepKey::CtrlF2:
    case StepKey::CtrlF3:
    case StepKey::CtrlF4:
    case StepKey::CtrlF5:
        if (!IsTimeField(focus_)) {
            return false;
        }
        song_.songPosition = song_.markers[static_cast<std::size_t>(
            static_cast<int>(key) - static_cast<int>(StepKey::CtrlF1))];
        showPosition();
        if (changed_) {
            changed_();
        }
        return true;
    case StepKey::Other:
        break;
    }
    return false;
}

} // namespace sequencer
