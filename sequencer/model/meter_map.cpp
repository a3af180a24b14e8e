/*
 * Keeps the time-signature map on the record chain: inserts keyed by firstMeasure and deletes go
 * through InsertRecordByKey and DeleteRecord, and each is followed by RebuildMeterMap, which
 * derives every startTime and length in one pass over the pages. FindMeter caches the entry that
 * covers a time in song.currentMeter, with its page and index, and walks forward or back from
 * there on the next lookup. A rebuild marks that cache out of date. Loaders append raw entries and
 * must rebuild afterwards.
 */
#include "sequencer/model/meter_map.h"

#include <algorithm>

namespace sequencer {
namespace {

// The sort key is the 16-bit little-endian word at byte 2 of a record, and it is compared with the
// firstMeasure passed as the key.
std::uint32_t MeterKey(const std::uint8_t* record) {
    return platform::LoadLE16(record + 2);
}

const std::uint8_t* MeterRecord(const std::uint8_t* page, std::uint32_t slot) {
    return RecordAt(page, slot, kMeterEntrySize);
}

// The end is inclusive and summed in 64 bits so start + length cannot wrap; start 0 with length
// all bits covers every time.
bool Covers(const MeterEntry& e, std::uint32_t time) {
    return e.startTime <= time &&
           std::uint64_t{time} <= std::uint64_t{e.startTime} + std::uint64_t{e.length};
}

std::uint32_t ClampToTime(std::uint64_t t) {
    return t > kAllBits ? kAllBits : static_cast<std::uint32_t>(t);
}

} // namespace

void MarkMeterOutOfDate(Song& song) {
    song.currentMeter.entry.startTime = kAllBits;
    // The remembered place may name a page the map no longer uses; the next
    // search starts from the first entry instead.
    song.currentMeter.page = song.meterMap.firstPage;
    song.currentMeter.index = 0;
}

bool FindMeter(Song& song, std::uint32_t time) {
    CurrentMeter& current = song.currentMeter;
    // A cached entry that is not marked out of date and still covers the time answers without
    // touching the store.
    if (current.entry.startTime != kAllBits && Covers(current.entry, time)) {
        return true;
    }
    if (song.meterMap.firstPage == 0) {
        // A song always has its map; without one, the default meter applies.
        current = CurrentMeter{kDefaultMeter, 0, 0};
        return true;
    }
    store::PageStore& store = song.store();
    PageNumber n = current.page;
    std::uint32_t i = current.index;
    std::uint8_t* page = n != 0 ? store.GetPage(n) : nullptr;
    if (n != 0 && page == nullptr) {
        return false;
    }
    // Restarts at the first entry when there is no remembered page, when the remembered index is
    // past that page's entries, or when the page's count exceeds a meter page's capacity.
    if (n == 0 || i >= EntryCount(page) || EntryCount(page) > kMeterEntriesPerPage) {
        n = song.meterMap.firstPage;
        i = 0;
        page = store.GetPage(n);
        if (page == nullptr) {
            return false;
        }
    }
    MeterEntry e = DecodeMeter(MeterRecord(page, i));
    // Example: entries starting at 0 (length 3840) and at 3840; for time 5000 from index 0, 0 +
    // 3840 < 5000, so the walk moves on to index 1. A walk that reaches the last entry keeps it.
    if (e.startTime <= time) {
        // Forward to the first entry whose inclusive end reaches the time.
        while (std::uint64_t{e.startTime} + e.length < time) {
            if (i + 1 < EntryCount(page)) {
                ++i;
            } else {
                const PageNumber next = NextPage(page);
                if (next == 0) {
                    break;
                }
                page = store.GetPage(next);
                if (page == nullptr) {
                    return false;
                }
                n = next;
                i = 0;
            }
            e = DecodeMeter(MeterRecord(page, i));
        }
    } else {
        // Back to the first entry that starts at or before the time.
        while (e.startTime > time) {
            if (i > 0) {
                --i;
            } else {
                const PageNumber prev = PrevPage(page);
                if (prev == 0) {
                    break;
                }
                page = store.GetPage(prev);
                if (page == nullptr) {
                    return false;
                }
                n = prev;
                i = EntryCount(page) - 1;
            }
            e = DecodeMeter(MeterRecord(page, i));
        }
    }
    // The page number and index are kept so the next search starts here; the page is released
    // because only the decoded copy is kept.
    current = CurrentMeter{e, n, i};
    store.ReleasePage();
    return true;
}

// Holds the previous entry p with its page and slot. Each entry q gets its start from p's start
// plus whole measures of p, and then p's length becomes the gap, so p is written back only once q
// is known.
bool RebuildMeterMap(Song& song, bool fromTimes) {
    store::PageStore& store = song.store();
    PageNumber n = song.meterMap.firstPage;
    bool havePrevious = false;
    MeterEntry p{};
    PageNumber pPage = 0;
    std::uint32_t pSlot = 0;
    while (n != 0) {
        std::uint8_t* page = store.GetPage(n);
        if (page == nullptr) {
            return false;
        }
        const std::uint32_t count = EntryCount(page);
        for (std::uint32_t i = 0; i < count; ++i) {
            MeterEntry q = DecodeMeter(MeterRecord(page, i));
            if (havePrevious) {
                const std::uint32_t perMeasure = TicksPerMeasure(p);
                if (fromTimes) {
                    // Entries that carry times get the measure they fall in.
                    const std::uint32_t since =
                        q.startTime >= p.startTime ? q.startTime - p.startTime : 0;
                    q.firstMeasure =
                        static_cast<std::uint16_t>(since / perMeasure + p.firstMeasure);
                }
                // A firstMeasure below p's counts as zero measures, so q starts where p does.
                const std::uint32_t measures =
                    q.firstMeasure >= p.firstMeasure ? q.firstMeasure - p.firstMeasure : 0;
                q.startTime =
                    ClampToTime(std::uint64_t{p.startTime} + std::uint64_t{perMeasure} * measures);
                EncodeMeter(RecordAt(page, i, kMeterEntrySize), q);
                MarkPageDirty(page);
                // In the example p's length is 3840 - 0 = 3840, and FindMeter treats start +
                // length as the inclusive end.
                p.length = q.startTime - p.startTime;
                if (pPage == n) {
                    EncodeMeter(RecordAt(page, pSlot, kMeterEntrySize), p);
                } else {
                    // p ended the previous page: write it there, then come back.
                    std::uint8_t* previous = store.GetPage(pPage);
                    if (previous == nullptr) {
                        return false;
                    }
                    EncodeMeter(RecordAt(previous, pSlot, kMeterEntrySize), p);
                    MarkPageDirty(previous);
                    page = store.GetPage(n);
                    if (page == nullptr) {
                        return false;
                    }
                }
            }
            p = q;
            pPage = n;
            pSlot = i;
            havePrevious = true;
        }
        // page is the current page's address here, fetched again above when p was written on the
        // previous page.
        n = NextPage(page);
    }
    if (havePrevious) {
        std::uint8_t* last = store.GetPage(pPage);
        if (last == nullptr) {
            return false;
        }
        // The last entry reaches the largest time; a lone entry at 0 gets length kAllBits.
        p.length = kAllBits - p.startTime;
        EncodeMeter(RecordAt(last, pSlot, kMeterEntrySize), p);
        MarkPageDirty(last);
    }
    store.ReleasePage();
    // Start times and pages may have changed, so the cached entry and its position are dropped.
    MarkMeterOutOfDate(song);
    return true;
}

bool InsertMeter(Song& song, const MeterEntry& entry, std::uint32_t* insertedAt) {
    // Measure 0 never gets a second entry: the first entry's beats and beat size are overwritten
    // in place and index 0 is reported.
    if (entry.firstMeasure == 0) {
        MeterEntry first{};
        if (!ReadMeter(song, 0, first)) {
            return false;
        }
        first.beatsPerMeasure = entry.beatsPerMeasure;
        first.beatSize = entry.beatSize;
        if (!WriteMeter(song, 0, first)) {
            return false;
        }
        if (insertedAt != nullptr) {
            *insertedAt = 0;
        }
    } else {
        std::uint8_t record[kMeterEntrySize];
        EncodeMeter(record, entry);
        std::uint32_t at = 0;
        if (!InsertRecordByKey(song.store(), song.meterMap, kMeterLayout, MeterKey,
                               entry.firstMeasure, record, at)) {
            return false;
        }
        if (insertedAt != nullptr) {
            *insertedAt = at;
        }
    }
    // Both paths rebuild from firstMeasure, which gives the new entry its startTime and fixes its
    // neighbours' lengths.
    return RebuildMeterMap(song, false);
}

bool DeleteMeter(Song& song, std::uint32_t index) {
    // Same bounds as DeleteRecord, checked here so that a no-op skips the rebuild.
    if (index == 0 || index >= song.meterMap.count) {
        return true;
    }
    if (!DeleteRecord(song.store(), song.meterMap, kMeterLayout, index)) {
        return false;
    }
    return RebuildMeterMap(song, false);
}

bool AppendMeter(Song& song, const MeterEntry& entry) {
    std::uint8_t record[kMeterEntrySize];
    EncodeMeter(record, entry);
    return AppendRecord(song.store(), song.meterMap, kMeterLayout, record);
}

bool ReadMeter(Song& song, std::uint32_t index, MeterEntry& entry) {
    PageNumber n = 0;
    std::uint8_t* page = nullptr;
    std::uint32_t slot = 0;
    // Leaves the record's page as the store's current page; callers such as PrepareEntry release
    // it.
    if (!FindRecord(song.store(), song.meterMap, index, n, page, slot)) {
        return false;
    }
    entry = DecodeMeter(MeterRecord(page, slot));
    return true;
}

bool WriteMeter(Song& song, std::uint32_t index, const MeterEntry& entry) {
    PageNumber n = 0;
    std::uint8_t* page = nullptr;
    std::uint32_t slot = 0;
    if (!FindRecord(song.store(), song.meterMap, index, n, page, slot)) {
        return false;
    }
    // Only this record changes; startTime and length elsewhere stay as they are until a rebuild.
    EncodeMeter(RecordAt(page, slot, kMeterEntrySize), entry);
    MarkPageDirty(page);
    return true;
}

MeterReader::MeterReader(Song& song) : walker_(song.store(), song.meterMap, kMeterLayout) {}

bool MeterReader::Next(MeterEntry& entry) {
    const std::uint8_t* record = walker_.Next();
    if (record == nullptr) {
        return false;
    }
    entry = DecodeMeter(record);
    return true;
}

} // namespace sequencer
