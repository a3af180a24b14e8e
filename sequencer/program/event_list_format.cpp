#include "sequencer/program/event_list_format.h"

#include "sequencer/model/time_format.h"

#include <array>
#include <cstdio>

namespace sequencer {
namespace {

constexpr std::string_view kLetters = "CCDDEFFGGAAB";
constexpr std::string_view kAccidentals = " # #  # # # ";
constexpr std::string_view kLineEnd = "            "; // 12 spaces

int PitchWheelValue(const EventRecord& e) {
    return int{e.data2} * 128 + int{e.data1} - 8192;
}

} // namespace

std::string EventListHeader(int track) {
    char text[96];
    std::snprintf(text, sizeof text,
                  " Track #%2d  Time    Event Type  Chan  Pitch  Volume  Duration", track + 1);
    return text;
}

std::string NoteName(std::uint8_t note) {
    const std::size_t n = note % 12u;
    char text[16];
    std::snprintf(text, sizeof text, "%c%c%d", kLetters[n], kAccidentals[n], note / 12);
    return text;
}

std::string_view EventKindName(std::uint8_t kind) {
    static constexpr std::array<std::string_view, 7> kNames = {
        "Note Off", "Note On", "Key After", "Control", "Patch", "Chan After", "Pitch"};
    const unsigned index = kind / 16u;
    return index >= 8 && index <= 14 ? kNames[index - 8] : std::string_view{};
}

bool FormatEventLine(Song& song, const EventRecord& e, std::string& line) {
    std::string time;
    if (!FormatTime(song, e.time, time)) {
        return false;
    }
    const std::string kind(EventKindName(e.kind));
    const int channel = e.channel + 1;
    char text[160];
    switch (e.kind & 0xF0) {
    case kNoteKind:
        std::snprintf(text, sizeof text, "%s\t%s\t%2d\t%s\t%3d\t%5ld", time.c_str(), kind.c_str(),
                      channel, NoteName(e.data1).c_str(), int{e.data2}, long{e.duration});
        break;
    case kKeyPressureKind:
        std::snprintf(text, sizeof text, "%s\t%s\t%2d\t%s\t%3d", time.c_str(), kind.c_str(),
                      channel, NoteName(e.data1).c_str(), int{e.data2});
        break;
    case kControlKind:
        std::snprintf(text, sizeof text, "%s\t%s\t%2d\t%3d\t%3d", time.c_str(), kind.c_str(),
                      channel, int{e.data1}, int{e.data2});
        break;
    case kProgramKind:
        std::snprintf(text, sizeof text, "%s\t%s\t%2d\t%3d", time.c_str(), kind.c_str(), channel,
                      e.data1 + 1);
        break;
    case kChannelPressureKind:
        std::snprintf(text, sizeof text, "%s\t%s\t%2d\t%3d", time.c_str(), kind.c_str(), channel,
                      int{e.data1});
        break;
    case kPitchWheelKind:
        std::snprintf(text, sizeof text, "%s\t%s\t%2d\t%3d", time.c_str(), kind.c_str(), channel,
                      PitchWheelValue(e));
        break;
    default:
        std::snprintf(text, sizeof text, "%s\t%s\t%2d", time.c_str(), kind.c_str(), channel);
        break;
    }
    line = text;
    line += kLineEnd;
    return true;
}

} // namespace sequencer
