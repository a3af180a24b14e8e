#include "notation/score/model/measure_list.h"

#include "notation/score/model/fixed_record_list.h"
#include "notation/score/model/grid_list.h"
#include "notation/score/model/list_cursor_steps.h"
#include "notation/score/model/list_page.h"
#include "notation/score/model/score.h"

namespace notation {
namespace {

constexpr std::uint32_t kMaxMeasureLength = 0xFFFF;

bool ReplaceMeasure(Score& score, ListPosition at, const MeasureRecord& record) {
    std::uint8_t bytes[kMeasureSize];
    record.Store(bytes);
    return ReplaceRecordAt(score, ScoreList::Measure, at, bytes);
}

// Points the cursor at page 1 when it stands nowhere.
void StartCursor(Score& score) {
    if (score.measureCursor.page == 0) {
        score.measureCursor = ListCursor{score.measureFirstPage, 0, 0};
    }
}

} // namespace

bool FindMeasure(Score& score, std::uint32_t t, MeasureFind& out) {
    store::PageStore& store = score.measureStore;
    out = MeasureFind{};
    if (score.measureFirstPage == 0 || score.measureCount == 0) {
        return score.Refuse();
    }
    StartCursor(score);
    ListCursor& c = score.measureCursor;
    const std::uint8_t* page = store.GetPage(c.page);
    if (page == nullptr) {
        return score.Fail(store);
    }
    if (t < c.startTime) {
        while (t < c.startTime && PrevPage(page) != 0) {
            page = CursorToPrevPage(store, c, page, PageSum);
            if (page == nullptr) {
                return score.Fail(store);
            }
        }
    } else {
        while (static_cast<std::uint64_t>(t) >= std::uint64_t{c.startTime} + PageSum(page) &&
               NextPage(page) != 0) {
            page = CursorToNextPage(store, c, page, PageSum);
            if (page == nullptr) {
                return score.Fail(store);
            }
        }
    }
    const std::uint32_t count = EntryCount(page);
    if (count == 0) {
        return score.Refuse();
    }
    std::uint32_t start = c.startTime;
    std::uint32_t i = 0;
    for (; i + 1 < count; ++i) {
        const std::uint32_t length = SumValue(kMeasureLayout, RecordAt(page, kMeasureLayout, i));
        if (static_cast<std::uint64_t>(start) + length > t) {
            break;
        }
        start += length;
    }
    out.at = ListPosition{c.page, i};
    out.number = c.before + i;
    out.start = start;
    out.record = MeasureRecord::Load(RecordAt(page, kMeasureLayout, i));
    return true;
}

bool FindMeasureNumber(Score& score, std::uint32_t n, MeasureFind& out) {
    store::PageStore& store = score.measureStore;
    out = MeasureFind{};
    if (score.measureFirstPage == 0 || n >= score.measureCount) {
        return score.Refuse();
    }
    StartCursor(score);
    ListCursor& c = score.measureCursor;
    const std::uint8_t* page = store.GetPage(c.page);
    if (page == nullptr) {
        return score.Fail(store);
    }
    while (n < c.before && PrevPage(page) != 0) {
        page = CursorToPrevPage(store, c, page, PageSum);
        if (page == nullptr) {
            return score.Fail(store);
        }
    }
    while (n >= c.before + EntryCount(page) && NextPage(page) != 0) {
        page = CursorToNextPage(store, c, page, PageSum);
        if (page == nullptr) {
            return score.Fail(store);
        }
    }
    const std::uint32_t i = n - c.before;
    if (i >= EntryCount(page)) {
        return score.Refuse(); // the counts disagree with the pages
    }
    std::uint32_t start = c.startTime;
    for (std::uint32_t k = 0; k < i; ++k) {
        start += SumValue(kMeasureLayout, RecordAt(page, kMeasureLayout, k));
    }
    out.at = ListPosition{c.page, i};
    out.number = n;
    out.start = start;
    out.record = MeasureRecord::Load(RecordAt(page, kMeasureLayout, i));
    return true;
}

bool MeasureStartAt(Score& score, std::uint32_t t, std::uint32_t& start, std::uint32_t& number) {
    MeasureFind found;
    if (!FindMeasure(score, t, found)) {
        return false;
    }
    start = found.start;
    number = found.number;
    return true;
}

bool TicksToBarEnd(Score& score, std::uint32_t t, std::int32_t& ticks, std::uint32_t& length) {
    MeasureFind found;
    if (!FindMeasure(score, t, found)) {
        return false;
    }
    length = found.record.length;
    ticks = static_cast<std::int32_t>(static_cast<std::int64_t>(found.start) + length - t);
    return true;
}

bool TimeSignatureAt(Score& score, std::uint32_t t, std::uint8_t& beats, std::uint8_t& beatUnit) {
    beats = 0;
    beatUnit = 0;
    if (score.measureCount == 0) {
        return true;
    }
    MeasureFind found;
    if (!FindMeasure(score, t, found)) {
        return false;
    }
    beats = found.record.beats;
    beatUnit = found.record.beatUnit;
    return true;
}

bool InsertMeasure(Score& score, std::uint32_t t, std::uint8_t beats, std::uint8_t beatUnit) {
    const std::uint32_t length = MeasureLength(beats, beatUnit);
    if (length == 0 || length > kMaxMeasureLength || t > score.scoreLength) {
        return score.Refuse();
    }
    const FixedListRef ref = ListRefOf(score, ScoreList::Measure);
    ListPosition at;
    std::uint32_t start = t;
    if (score.measureFirstPage == 0 || score.measureCount == 0) {
        if (!EnsureFirstPage(score, ref, at.page)) {
            return false;
        }
        score.measureCursor = ListCursor{at.page, 0, 0};
        start = 0;
    } else {
        MeasureFind found;
        if (!FindMeasure(score, t, found)) {
            return false;
        }
        at = found.at;
        if (t != found.start) {
            // Inside a measure (or at the end): the new one follows it.
            ++at.index;
            start = found.start + found.record.length;
        }
    }
    std::uint8_t beforeBeats = 0;
    std::uint8_t beforeUnit = 0;
    if (start > 0 && !TimeSignatureAt(score, start - 1, beforeBeats, beforeUnit)) {
        return false;
    }
    MeasureRecord record{static_cast<std::uint16_t>(length), kNewMeasureWidth, beats, beatUnit,
                         kWholeNoteClass};
    if (beats != beforeBeats || beatUnit != beforeUnit) {
        record.measureFlags |= kShowsTimeSignature;
    }
    std::uint8_t bytes[kMeasureSize];
    record.Store(bytes);
    // The cursor stands on the page the record goes to, so its counts hold.
    ListPosition placed;
    PageNumber newPage = 0;
    if (!InsertRecordAt(score, ref, at, bytes, placed, newPage)) {
        return false;
    }
    score.scoreLength += length;
    return InsertColumn(score, start, kNewColumnWidth, true, length, kWholeNoteClass);
}

bool DeleteMeasure(Score& score, std::uint32_t n) {
    if (n >= score.measureCount) {
        return true;
    }
    MeasureFind found;
    if (!FindMeasureNumber(score, n, found)) {
        return false;
    }
    const std::uint32_t start = found.start;
    const std::uint32_t end = found.start + found.record.length;
    if (score.measureCount == 1) {
        found.record.measureFlags = kWholeNoteClass | kShowsTimeSignature;
        if (!ReplaceMeasure(score, found.at, found.record)) {
            return false;
        }
        return CloseGridGap(score, start, end);
    }
    RemovalResult done;
    if (!RemoveRecordAt(score, ListRefOf(score, ScoreList::Measure), found.at, done)) {
        return false;
    }
    score.scoreLength -= found.record.length;
    if (done.freedPage != 0) {
        score.measureCursor = ListCursor{score.measureFirstPage, 0, 0};
    }
    if (n < score.measureCount) {
        // The measure that moved up shows its signature when it differs from
        // the one now before it.
        std::uint8_t beforeBeats = 0;
        std::uint8_t beforeUnit = 0;
        if (n > 0) {
            MeasureFind previous;
            if (!FindMeasureNumber(score, n - 1, previous)) {
                return false;
            }
            beforeBeats = previous.record.beats;
            beforeUnit = previous.record.beatUnit;
        }
        MeasureFind next;
        if (!FindMeasureNumber(score, n, next)) {
            return false;
        }
        const bool differs = next.record.beats != beforeBeats || next.record.beatUnit != beforeUnit;
        const std::uint32_t flags = differs ? next.record.measureFlags | kShowsTimeSignature
                                            : next.record.measureFlags & ~kShowsTimeSignature;
        if (flags != next.record.measureFlags) {
            next.record.measureFlags = flags;
            if (!ReplaceMeasure(score, next.at, next.record)) {
                return false;
            }
        }
    }
    return CloseGridGap(score, start, end);
}

bool WriteMeasure(Score& score, ListPosition at, const MeasureRecord& record) {
    MeasureRecord old;
    if (!ReadRecord(score, at, old)) {
        return false;
    }
    if (!ReplaceMeasure(score, at, record)) {
        return false;
    }
    if (old.length != record.length) {
        score.scoreLength = score.scoreLength - old.length + record.length;
        score.measureCursor = ListCursor{score.measureFirstPage, 0, 0};
    }
    return true;
}

} // namespace notation
