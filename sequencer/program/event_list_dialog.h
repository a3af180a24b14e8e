#pragma once
// The event dialog (dialog 400, "Edit Midi Event", or "Insert New Event") as a
// headless model: the time in three fields, the kind's six radio buttons, and
// four bars whose labels, ranges and visibility follow the kind.
//
// Bars: 417 channel 1-16; 420 the kind's first value (pitch and key pressure
// 0-127 shown as a note name, controller 0-127, patch 1-128, pressure 0-127,
// pitch wheel -8128..8128); 423 velocity, key pressure or controller value
// 0-127 (hidden for the other kinds); 426 duration 1-32000 (notes only).
// Bars step by 1 and page by 12 and stay within their ranges.
//
// ok() builds the event: the kind from the radio button, channel = bar 417 - 1,
// data1 from bar 420 (patch: - 1; pitch wheel: v = bar + 8192, data1 v mod 128,
// data2 v / 128), data2 from bar 423 for every kind but the pitch wheel, the
// duration from bar 426 and the time by ParseTime. Delete() ends the dialog as
// OK does, with deleted() set and no event built.

#include "platform/win_types.h"
#include "sequencer/model/song.h"
#include "support/dialog_field.h"
#include "support/dialog_port.h"

#include <string>
#include <string_view>

namespace sequencer {

class EventDialog final : public support::DialogModel {
public:
    static constexpr int kDialogId = 400;
    static constexpr std::string_view kEditCaption = "Edit Midi Event";
    static constexpr std::string_view kInsertCaption = "Insert New Event"; // string 685
    static constexpr int kHelpContext = 10700;
    static constexpr int kDeleteButton = 14;
    // Radio buttons 409-414: note, key pressure, control, program, channel
    // pressure, pitch wheel.
    static constexpr int kFirstKindButton = 409;
    static constexpr int kChannelBar = 417;
    static constexpr int kValueBar = 420;
    static constexpr int kSecondBar = 423;
    static constexpr int kDurationBar = 426;

    struct Bar {
        int id = 0;
        int minimum = 0;
        int maximum = 0;
        int value = 0;
        bool visible = true;
        std::string label;
    };
    enum class ScrollAction { LineUp, LineDown, PageUp, PageDown, Top, Bottom, Thumb };

    // Fills the dialog from `event` (absolute time). False on a page failure
    // of the time conversion (the caller reports it).
    EventDialog(Song& song, std::string_view caption) : song_(song), caption_(caption) {}
    bool Open(const EventRecord& event);

    int templateId() const override { return kDialogId; }
    support::DialogCheck ok() override;
    void Delete() { deleted_ = true; }

    // A kind radio button (409-414) pressed: relabels and shows or hides the bars.
    void ChooseKind(int buttonId);
    void Scroll(int barId, ScrollAction action, int thumb = 0);
    // The number shown beside a bar (bar 420 of notes and key pressure: the
    // note name).
    std::string ValueText(int barId) const;
    // The time fields' spins (404, 406, 408).
    void Spin(int spinId, bool up);

    std::string_view caption() const { return caption_; }
    int kindButton() const { return kindButton_; }
    Bar& bar(int id);
    const Bar& bar(int id) const { return const_cast<EventDialog*>(this)->bar(id); }
    bool deleted() const { return deleted_; }
    // ok() met a page failure converting the time (the caller reports it).
    bool failed() const { return failed_; }
    const EventRecord& result() const { return result_; }

    support::NumberField measure{403, 404, 1, 9999, {}};
    support::NumberField beat{405, 406, 1, 999, {}};
    support::NumberField tick{407, 408, 0, 479, {}};

private:
    Song& song_;
    std::string_view caption_;
    int kindButton_ = kFirstKindButton;
    Bar channel_{kChannelBar, 1, 16, 1, true, "Channel"};
    Bar value_{kValueBar, 0, 127, 0, true, {}};
    Bar second_{kSecondBar, 0, 127, 0, true, {}};
    Bar duration_{kDurationBar, 1, 32000, 1, true, "Duration"};
    bool deleted_ = false;
    bool failed_ = false;
    EventRecord result_{};
};

} // namespace sequencer
