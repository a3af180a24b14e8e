// Paste: the file the clipboard block names, ours or the notation program's,
// inserted into the track once for each repeat.

#include "platform/message_numbers.h"
#include "sequencer/edit/clipboard_file_reader.h"
#include "sequencer/edit/edit_ops.h"
#include "sequencer/model/time_format.h"
#include "sequencer/model/track_ops.h"
#include "support/error_handler.h"

#include <algorithm>
#include <cstdint>

namespace sequencer {
namespace {

// One repeat's work: 0, or the message number that ends the paste. `end`
// receives the repeat's end; `past` is set when the repeat would reach beyond
// the largest tick time (nothing of it past that point is inserted).
struct Repeat {
    std::uint32_t end = 0;
    bool past = false;
};

platform::WORD PasteOurs(Song& song, int track, const ClipFile& file, std::uint32_t clipboardOffset,
                         std::uint64_t at, Repeat& repeat) {
    SequencerClipReader reader(file);
    EventRecord earliest;
    if (platform::WORD e = reader.ReadEarliest(earliest)) {
        return e;
    }
    if (platform::WORD e = reader.Rewind()) {
        return e;
    }
    // The copied range's from time lands on `at`.
    const std::int64_t shift = static_cast<std::int64_t>(at) + clipboardOffset - earliest.time;
    std::uint64_t end = at;
    EventRecord event;
    while (reader.Next(event)) {
        const std::int64_t time = std::int64_t{event.time} + shift;
        if (time < 0 || time > std::int64_t{kAllBits}) {
            repeat.past = true;
            continue;
        }
        event.time = static_cast<std::uint32_t>(time);
        end = std::max<std::uint64_t>(end, std::uint64_t{event.time} + event.duration);
        if (!InsertEvent(song, track, event)) {
            return StoreError(song);
        }
    }
    repeat.end = static_cast<std::uint32_t>(std::min<std::uint64_t>(end, kAllBits));
    repeat.past = repeat.past || end > kAllBits;
    return reader.error();
}

platform::WORD PasteNotation(Song& song, int track, const ClipFile& file,
                             std::uint32_t clipboardOffset, std::uint64_t at, Repeat& repeat) {
    NotationClipReader reader(file);
    // The earliest record's delta equals clipboardOffset, so it lands on `at`.
    std::int64_t running = static_cast<std::int64_t>(at) - clipboardOffset;
    std::uint64_t end = at;
    NotationClipEntry entry;
    while (reader.Previous(entry)) {
        running += entry.delta;
        if (running < 0 || running > std::int64_t{kAllBits}) {
            repeat.past = true;
            continue;
        }
        // The symbol's own time plus its written length: a repeat ends where
        // its last symbol ends, not where the symbol before it did.
        end = std::max<std::uint64_t>(end, static_cast<std::uint64_t>(running) + entry.aux);
        EventRecord event;
        if (!EventFromNotationEntry(entry, static_cast<std::uint32_t>(running), event)) {
            continue;
        }
        if (!InsertEvent(song, track, event)) {
            return StoreError(song);
        }
    }
    repeat.end = static_cast<std::uint32_t>(std::min<std::uint64_t>(end, kAllBits));
    repeat.past = repeat.past || end > kAllBits;
    return reader.error();
}

} // namespace

EditOutcome PasteEvents(Song& song, int track, std::uint32_t pasteTime, std::uint32_t repeats,
                        bool align, platform::Clipboard& clipboard, platform::HWND owner) {
    const std::optional<ClipSource> source = FindClipSource(clipboard);
    if (!source) {
        return EditOutcome::Unchanged;
    }
    ClipFile file;
    if (!file.Open(source->path)) {
        support::ERROR_HANDLER(owner, msg::kClipOpen, 0);
        return EditOutcome::Failed;
    }
    song.unchanged = 0;
    // A Copy of an empty range leaves an empty file: there is nothing to place.
    const bool empty =
        source->origin == ClipOrigin::Sequencer ? file.size() < kEventSize : file.size() == 0;
    platform::WORD error = 0;
    std::uint64_t at = pasteTime;
    for (std::uint32_t n = 0; n < repeats && !empty && at <= kAllBits; ++n) {
        Repeat repeat;
        error = source->origin == ClipOrigin::Sequencer
                    ? PasteOurs(song, track, file, source->clipboardOffset, at, repeat)
                    : PasteNotation(song, track, file, source->clipboardOffset, at, repeat);
        if (error != 0 || repeat.past) {
            break; // further repeats would lie past the largest time
        }
        if (!align) {
            at = std::uint64_t{repeat.end} + 1;
            continue;
        }
        MeasureBeatTick split;
        if (!SplitTime(song, repeat.end, split)) {
            error = StoreError(song);
            break;
        }
        at = std::uint64_t{repeat.end} + split.ticksToNextMeasure;
    }
    song.store().ReleasePage();
    file.Close();
    if (error != 0) {
        support::ERROR_HANDLER(owner, error, 0);
        return EditOutcome::Failed;
    }
    return EditOutcome::Changed;
}

} // namespace sequencer
