/*
 * Computes where each main-window control sits in client pixels. Most controls come from a fixed
 * table; transport buttons are placed by their index in kTransportOrder, and the five marker
 * buttons sit in one row. The track list, the event list, the Back button and the bottom buttons
 * depend on the client height and the layout. CreatedControls names which ids exist for each
 * layout, and the small layout leaves out the bottom buttons, the controls rule and the reel area.
 */
#include "sequencer/ui/main_window_layout.h"

#include <algorithm>

namespace sequencer::ui {
namespace {

// The list's top and the room the event list leaves below itself for Back.
constexpr int kListTop = 46;
// The event list ends 20 pixels above the track list's bottom, and Back fills that gap.
constexpr int kEventListShortBy = 20;
// Its top is 0, so translating by eventBottom + 1 puts Back on the row just below the event list.
constexpr QRect kBackButtonSize = Edges(382, 0, 423, 30);
// The list never gets lower than a few rows.
constexpr int kMinListBottom = kListTop + 60;

struct Fixed {
    int id;
    QRect place;
};

constexpr Fixed kFixed[] = {
    {ctl::kTransportFrame, Edges(10, 14, 194, 160)},
    {ctl::kTransportRule, Edges(10, 62, 194, 66)},
    {ctl::kPositionLabel, Edges(25, 74, 175, 94)},
    {ctl::kPositionText, Edges(25, 98, 175, 118)},
    {ctl::kListHeader, Edges(205, 14, 622, 38)},
    {ctl::kControlsLabel, Edges(10, 164, 194, 183)},
    {ctl::kMuteBox, Edges(20, 190, 114, 205)},
    {ctl::kMidiThruBox, Edges(20, 211, 114, 225)},
    {ctl::kMetronomeBox, Edges(20, 232, 140, 246)},
    {ctl::kTempoLabel, Edges(115, 190, 184, 205)},
    {ctl::kTempoText, Edges(115, 210, 169, 231)},
    {ctl::kTempoSpin, Edges(170, 210, 184, 226)},
    {ctl::kControlsRule, Edges(10, 250, 194, 254)},
    {ctl::kReelArea, Edges(28, 267, 173, 351)},
};

} // namespace

MainWindowPlaces PlaceControls(bool smallScreen, int clientHeight) {
    MainWindowPlaces places;
    int listBottom = 0;
    if (smallScreen) {
        listBottom = clientHeight - kListGap;
        places.controlsFrame = Edges(10, 185, 194, 251);
    } else {
        places.bottomButtonsTop = clientHeight - kBottomButtonsFromBottom;
        listBottom = places.bottomButtonsTop - kListGap;
        places.controlsFrame = Edges(10, 185, 194, 364);
    }
    // Both lists stay at least 60 pixels tall. When the window is short, listBottom is raised to
    // 106 (46 + 60), which gives an eventBottom of 86 and a Back top of 87.
    listBottom = std::max(listBottom, kMinListBottom);
    if (!smallScreen) {
        // The bottom buttons are placed again after the clamp so they stay below the list, even if
        // that pushes them past the client height.
        places.bottomButtonsTop = listBottom + kListGap;
    }
    places.trackList = Edges(207, kListTop, 620, listBottom);
    const int eventBottom = listBottom - kEventListShortBy;
    places.eventList = Edges(207, kListTop, 620, eventBottom);
    places.backButton = kBackButtonSize.translated(0, eventBottom + 1);
    return places;
}

QRect FixedPlace(int id) {
    // Lookup order: the fixed table, then the transport order, then the marker range; any other id
    // gets an empty QRect.
    for (const Fixed& f : kFixed) {
        if (f.id == id) {
            return f.place;
        }
    }
    if (const auto* at = std::find(std::begin(kTransportOrder), std::end(kTransportOrder), id);
        at != std::end(kTransportOrder)) {
        // The button's index in the order sets its column: x = kTransportLeft + n ×
        // kTransportPitch.
        const int n = static_cast<int>(at - std::begin(kTransportOrder));
        return QRect(kTransportLeft + n * kTransportPitch, kTransportTop, 32, 34);
    }
    if (id >= ctl::kMarkerButton1 && id < ctl::kMarkerButton1 + 5) {
        // Five buttons from 20 to 184, 1 pixel apart.
        const int n = id - ctl::kMarkerButton1;
        // For example, n = 4 gives x = 20 + 132 = 152.
        return QRect(20 + n * 33, 130, 32, 22);
    }
    return {};
}

std::vector<int> CreatedControls(bool smallScreen) {
    std::vector<int> ids = {ctl::kTransportFrame, ctl::kTransportRule};
    ids.insert(ids.end(), std::begin(kTransportOrder), std::end(kTransportOrder));
    ids.insert(ids.end(), {ctl::kPositionLabel, ctl::kPositionText});
    for (int n = 0; n < 5; ++n) {
        ids.push_back(ctl::kMarkerButton1 + n);
    }
    ids.insert(ids.end(),
               {ctl::kListHeader, ctl::kTrackList, ctl::kEventList, ctl::kBackButton,
                ctl::kControlsLabel, ctl::kControlsFrame, ctl::kMuteBox, ctl::kMidiThruBox,
                ctl::kMetronomeBox, ctl::kTempoLabel, ctl::kTempoText, ctl::kTempoSpin});
    // Only the large layout creates the bottom buttons, the rule and the reel area, so control()
    // returns nullptr for them on a small screen.
    if (!smallScreen) {
        ids.insert(ids.end(), std::begin(kBottomOrder), std::end(kBottomOrder));
        ids.insert(ids.end(), {ctl::kControlsRule, ctl::kReelArea});
    }
    return ids;
}

} // namespace sequencer::ui
