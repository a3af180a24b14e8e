#include "sequencer/model/tempo_map.h"

namespace sequencer {
namespace {

std::uint32_t TempoKey(const std::uint8_t* record) {
    return platform::LoadLE32(record + 2);
}

TempoEntry TempoAt(const std::uint8_t* page, std::uint32_t slot) {
    return DecodeTempo(RecordAt(page, slot, kTempoEntrySize));
}

} // namespace

bool FindTempo(Song& song, std::uint32_t time) {
    CurrentTempo& current = song.currentTempo;
    if (song.tempoMap.firstPage == 0) {
        current = CurrentTempo{kDefaultTempo, 0, 0, kAllBits};
        return true;
    }
    store::PageStore& store = song.store();
    PageNumber n = 0;
    std::uint8_t* page = nullptr;
    std::uint32_t entriesBefore = 0; // not needed here
    if (!FindPageByKey(store, song.tempoMap, kTempoLayout, TempoKey, time, n, page,
                       entriesBefore)) {
        return false;
    }
    const std::uint32_t count = EntryCount(page);
    if (count > 0 && TempoAt(page, 0).time <= time) {
        std::uint32_t i = 1;
        while (i < count && TempoAt(page, i).time <= time) {
            ++i;
        }
        current.entry = TempoAt(page, i - 1);
        if (i < count) {
            current.cursorPage = n;
            current.cursorIndex = i;
            current.nextChangeTime = TempoAt(page, i).time;
        } else {
            const PageNumber next = NextPage(page);
            current.cursorPage = next;
            current.cursorIndex = 0;
            current.nextChangeTime = kAllBits;
            if (next != 0) {
                const std::uint8_t* after = store.GetPage(next);
                if (after == nullptr) {
                    return false;
                }
                current.nextChangeTime = TempoAt(after, 0).time;
            }
        }
    } else {
        // The page starts after the time: the entry in effect ends the page
        // before it.
        current.cursorPage = n;
        current.cursorIndex = 0;
        current.nextChangeTime = count > 0 ? TempoAt(page, 0).time : kAllBits;
        const PageNumber prev = PrevPage(page);
        if (prev == 0) {
            current.entry = count > 0 ? TempoAt(page, 0) : kDefaultTempo;
        } else {
            const std::uint8_t* before = store.GetPage(prev);
            if (before == nullptr) {
                return false;
            }
            current.entry = TempoAt(before, EntryCount(before) - 1);
        }
    }
    store.ReleasePage();
    return true;
}

bool InsertTempo(Song& song, const TempoEntry& entry, std::uint32_t* insertedAt) {
    if (entry.time == 0) {
        return true;
    }
    std::uint8_t record[kTempoEntrySize];
    EncodeTempo(record, entry);
    std::uint32_t at = 0;
    if (!InsertRecordByKey(song.store(), song.tempoMap, kTempoLayout, TempoKey, entry.time, record,
                           at)) {
        return false;
    }
    if (insertedAt != nullptr) {
        *insertedAt = at;
    }
    return true;
}

bool DeleteTempo(Song& song, std::uint32_t index) {
    return DeleteRecord(song.store(), song.tempoMap, kTempoLayout, index);
}

bool AppendTempo(Song& song, const TempoEntry& entry) {
    std::uint8_t record[kTempoEntrySize];
    EncodeTempo(record, entry);
    return AppendRecord(song.store(), song.tempoMap, kTempoLayout, record);
}

bool ReadTempo(Song& song, std::uint32_t index, TempoEntry& entry) {
    PageNumber n = 0;
    std::uint8_t* page = nullptr;
    std::uint32_t slot = 0;
    if (!FindRecord(song.store(), song.tempoMap, index, n, page, slot)) {
        return false;
    }
    entry = TempoAt(page, slot);
    return true;
}

bool WriteTempo(Song& song, std::uint32_t index, const TempoEntry& entry) {
    PageNumber n = 0;
    std::uint8_t* page = nullptr;
    std::uint32_t slot = 0;
    if (!FindRecord(song.store(), song.tempoMap, index, n, page, slot)) {
        return false;
    }
    EncodeTempo(RecordAt(page, slot, kTempoEntrySize), entry);
    MarkPageDirty(page);
    return true;
}

TempoReader::TempoReader(Song& song) : walker_(song.store(), song.tempoMap, kTempoLayout) {}

bool TempoReader::Next(TempoEntry& entry) {
    const std::uint8_t* record = walker_.Next();
    if (record == nullptr) {
        return false;
    }
    entry = DecodeTempo(record);
    return true;
}

} // namespace sequencer
