#include "sequencer/program/event_list_dialog.h"

#include "sequencer/program/event_list_format.h"
#include "sequencer/model/time_format.h"

#include <algorithm>
#include <array>

namespace sequencer {
namespace {

constexpr std::array<std::uint8_t, 6> kKinds = {
    kNoteKind, kKeyPressureKind, kControlKind, kProgramKind, kChannelPressureKind, kPitchWheelKind};
constexpr int kPage = 12;
constexpr int kPitchWheelCentre = 8192;
constexpr int kPitchWheelReach = 8128;

std::uint8_t KindOf(int button) {
    return kKinds[static_cast<std::size_t>(button - EventDialog::kFirstKindButton)];
}

int ButtonOf(std::uint8_t kind) {
    for (std::size_t i = 0; i < kKinds.size(); ++i) {
        if (kKinds[i] == (kind & 0xF0)) {
            return EventDialog::kFirstKindButton + static_cast<int>(i);
        }
    }
    return EventDialog::kFirstKindButton;
}

} // namespace

EventDialog::Bar& EventDialog::bar(int id) {
    switch (id) {
    case kChannelBar:
        return channel_;
    case kValueBar:
        return value_;
    case kSecondBar:
        return second_;
    default:
        return duration_;
    }
}

bool EventDialog::Open(const EventRecord& e) {
    MeasureBeatTick mbt;
    if (!SplitTime(song_, e.time, mbt)) {
        return false;
    }
    measure.set(mbt.measure, 4);
    beat.set(mbt.beat, 3);
    tick.set(mbt.tick, 3);
    ChooseKind(ButtonOf(e.kind));
    channel_.value = std::clamp(e.channel + 1, 1, 16);
    switch (e.kind & 0xF0) {
    case kProgramKind:
        value_.value = e.data1 + 1;
        break;
    case kPitchWheelKind:
        value_.value = std::clamp(e.data2 * 128 + e.data1 - kPitchWheelCentre, -kPitchWheelReach,
                                  kPitchWheelReach);
        break;
    default:
        value_.value = std::min<int>(e.data1, 127);
        break;
    }
    second_.value = std::min<int>(e.data2, 127);
    duration_.value = static_cast<int>(std::clamp<std::uint32_t>(e.duration, 1, 32000));
    return true;
}

void EventDialog::ChooseKind(int buttonId) {
    if (buttonId < kFirstKindButton || buttonId >= kFirstKindButton + 6) {
        return;
    }
    kindButton_ = buttonId;
    const std::uint8_t kind = KindOf(buttonId);
    value_.minimum = 0;
    value_.maximum = 127;
    second_.visible = false;
    duration_.visible = kind == kNoteKind;
    switch (kind) {
    case kNoteKind:
        value_.label = "Pitch";
        second_.label = "Velocity";
        second_.visible = true;
        break;
    case kKeyPressureKind:
        value_.label = "Pitch";
        second_.label = "Pressure Value";
        second_.visible = true;
        break;
    case kControlKind:
        value_.label = "Controller Number";
        second_.label = "Controller Value";
        second_.visible = true;
        break;
    case kProgramKind:
        value_.label = "Patch Number";
        value_.minimum = 1;
        value_.maximum = 128;
        break;
    case kChannelPressureKind:
        value_.label = "Pressure Value";
        break;
    default:
        value_.label = "Pitch Wheel Value";
        value_.minimum = -kPitchWheelReach;
        value_.maximum = kPitchWheelReach;
        break;
    }
    value_.value = std::clamp(value_.value, value_.minimum, value_.maximum);
}

void EventDialog::Scroll(int barId, ScrollAction action, int thumb) {
    Bar& b = bar(barId);
    int v = b.value;
    switch (action) {
    case ScrollAction::LineUp:
        v -= 1;
        break;
    case ScrollAction::LineDown:
        v += 1;
        break;
    case ScrollAction::PageUp:
        v -= kPage;
        break;
    case ScrollAction::PageDown:
        v += kPage;
        break;
    case ScrollAction::Top:
        v = b.minimum;
        break;
    case ScrollAction::Bottom:
        v = b.maximum;
        break;
    case ScrollAction::Thumb:
        v = thumb;
        break;
    }
    b.value = std::clamp(v, b.minimum, b.maximum);
}

std::string EventDialog::ValueText(int barId) const {
    const Bar& b = bar(barId);
    const std::uint8_t kind = KindOf(kindButton_);
    if (barId == kValueBar && (kind == kNoteKind || kind == kKeyPressureKind)) {
        return NoteName(static_cast<std::uint8_t>(b.value));
    }
    return std::to_string(b.value);
}

void EventDialog::Spin(int spinId, bool up) {
    for (support::NumberField* f : {&measure, &beat, &tick}) {
        if (f->spinId == spinId) {
            f->step(up);
        }
    }
}

support::DialogCheck EventDialog::ok() {
    if (deleted_) {
        return support::DialogCheck::Accepted;
    }
    EventRecord e;
    e.kind = KindOf(kindButton_);
    e.channel = static_cast<std::uint8_t>(channel_.value - 1);
    if (e.kind == kProgramKind) {
        e.data1 = static_cast<std::uint8_t>(value_.value - 1);
    } else if (e.kind == kPitchWheelKind) {
        const int v = value_.value + kPitchWheelCentre;
        e.data1 = static_cast<std::uint8_t>(v % 128);
        e.data2 = static_cast<std::uint8_t>(v / 128);
    } else {
        e.data1 = static_cast<std::uint8_t>(value_.value);
    }
    if (e.kind != kPitchWheelKind) {
        e.data2 = static_cast<std::uint8_t>(second_.value);
    }
    e.duration = static_cast<std::uint32_t>(duration_.value);
    if (!ParseTime(song_, measure.numberOrZero(), beat.numberOrZero(), tick.numberOrZero(),
                   e.time)) {
        failed_ = true;
        return support::DialogCheck::Failed;
    }
    result_ = e;
    return support::DialogCheck::Accepted;
}

} // namespace sequencer
