#pragma once
// Conversions between tick times and measure : beat : tick, through the
// time-signature map (FindMeter). Measures and beats are shown 1-based, ticks
// 0-based.
//
// Every call returns false on a page failure (reason in the store's lastError).

#include "sequencer/model/song.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace sequencer {

// The text of a time past measure 9999.
inline constexpr std::string_view kNoTimeText = "---- : --- : ---";
inline constexpr std::uint32_t kLastShownMeasure = 9999;

// A time split by the meter map.
struct MeasureBeatTick {
    std::uint32_t measure = 1; // 1-based, not limited to 9999
    std::uint32_t beat = 1;    // 1-based
    std::uint32_t tick = 0;
    // Ticks from the time to the start of the next measure; 0 when the time is
    // exactly at the start of a measure.
    std::uint32_t ticksToNextMeasure = 0;
};

// Splits `time` by the meter entry covering it.
bool SplitTime(Song& song, std::uint32_t time, MeasureBeatTick& out);

// "%04u : %03u : %03u" (measure, beat, tick), or kNoTimeText when the measure
// is above 9999. `ticksToNextMeasure` (optional) receives what SplitTime says.
bool FormatTime(Song& song, std::uint32_t time, std::string& text,
                std::uint32_t* ticksToNextMeasure = nullptr);

// The time of measure : beat : tick. Measure and beat 0 count as 1. The beat
// term is limited to the measure's beats and the tick term to one beat's ticks;
// larger values are limited, not carried. Times past the largest tick time are
// held at all bits set.
bool ParseTime(Song& song, std::uint32_t measure, std::uint32_t beat, std::uint32_t tick,
               std::uint32_t& time);

} // namespace sequencer
