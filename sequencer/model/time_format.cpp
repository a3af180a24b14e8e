/*
 * Converts between absolute tick times and measure : beat : tick using the meter entry that covers
 * a time. SplitTime has FindMeter leave that entry in song.currentMeter, then divides the ticks
 * past the entry's start into beats and measures. FormatTime prints SplitTime's result. ParseTime
 * reads the meter map itself with a MeterReader to pick the entry for a measure, then rebuilds the
 * tick time from that entry.
 */
#include "sequencer/model/time_format.h"

#include "sequencer/model/meter_map.h"

#include <algorithm>
#include <cstdio>

namespace sequencer {

bool SplitTime(Song& song, std::uint32_t time, MeasureBeatTick& out) {
    if (!FindMeter(song, time)) {
        return false;
    }
    // FindMeter leaves the covering entry in song.currentMeter, so it is read only after the call
    // has succeeded.
    const MeterEntry& e = song.currentMeter.entry;
    // Unsigned arithmetic throughout: a time 2^31 ticks or more past the entry
    // is far beyond measure 9999 and must show as dashes, not as a negative
    // quotient.
    const std::uint32_t rel = time >= e.startTime ? time - e.startTime : 0;
    const std::uint32_t perBeat = TicksPerBeat(e);
    // Example, with TicksPerBeat 480 and BeatsPerMeasure 4: rel 2000 gives beats 4, measures 1,
    // tick 80, beat 1 and measure firstMeasure + 2.
    const std::uint32_t beats = rel / perBeat;
    const std::uint32_t measures = beats / BeatsPerMeasure(e);
    out.tick = rel % perBeat;
    out.beat = beats % BeatsPerMeasure(e) + 1;
    out.measure = e.firstMeasure + measures + 1;
    // A time exactly on a measure start reports 0, not a whole measure.
    if (out.beat == 1 && out.tick == 0) {
        out.ticksToNextMeasure = 0;
    } else {
        // The 64-bit product keeps a large measure count from wrapping before the subtraction. In
        // the example above, with TicksPerMeasure 1920, the result is 2 * 1920 - 2000 = 1840.
        out.ticksToNextMeasure =
            static_cast<std::uint32_t>((std::uint64_t{measures} + 1) * TicksPerMeasure(e) - rel);
    }
    return true;
}

bool FormatTime(Song& song, std::uint32_t time, std::string& text,
                std::uint32_t* ticksToNextMeasure) {
    MeasureBeatTick mbt;
    if (!SplitTime(song, time, mbt)) {
        return false;
    }
    if (mbt.measure > kLastShownMeasure) {
        text = kNoTimeText;
    } else {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%04u : %03u : %03u", mbt.measure, mbt.beat, mbt.tick);
        text = buffer;
    }
    if (ticksToNextMeasure != nullptr) {
        *ticksToNextMeasure = mbt.ticksToNextMeasure;
    }
    return true;
}

bool ParseTime(Song& song, std::uint32_t measure, std::uint32_t beat, std::uint32_t tick,
               std::uint32_t& time) {
    // Measure 0 is treated like measure 1. Both become the 0-based m = 0.
    const std::uint32_t m = measure == 0 ? 0 : measure - 1;
    // The last entry starting at or before measure m (the first if none).
    MeterEntry e = kDefaultMeter;
    bool found = false;
    MeterReader reader(song);
    MeterEntry next{};
    // The first entry is always taken, so e is valid even when the map starts after m. Later
    // entries replace it until one starts past m.
    while (reader.Next(next)) {
        if (found && next.firstMeasure > m) {
            break;
        }
        e = next;
        found = true;
    }
    // Next also returns false on a page failure, and failed() tells that case apart from the end
    // of the map.
    if (reader.failed()) {
        return false;
    }
    song.store().ReleasePage();

    const std::uint32_t beatsIn = beat == 0 ? 0 : beat - 1;
    // Clamps to 0 when m lies before the chosen entry's first measure, which can only happen with
    // the first entry.
    const std::uint64_t measures = m >= e.firstMeasure ? m - e.firstMeasure : 0;
    // Example: startTime 0, firstMeasure 0, 1920 ticks per measure, 480 per beat, 4 beats. Measure
    // 3, beat 2, tick 10 gives 2*1920 + 480 + 10 = 4330.
    const std::uint64_t t = std::uint64_t{e.startTime} + measures * TicksPerMeasure(e) +
                            std::uint64_t{std::min(beatsIn, BeatsPerMeasure(e))} * TicksPerBeat(e) +
                            std::min(tick, TicksPerBeat(e));
    time = t > kAllBits ? kAllBits : static_cast<std::uint32_t>(t);
    return true;
}

} // namespace sequencer
