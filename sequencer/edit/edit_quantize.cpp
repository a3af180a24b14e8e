// Quantize: events that move are taken out of the track into a record buffer
// and merged back afterwards, so the backward walk never meets an event it has
// already moved. Events that stay only have their note endings quantized.

#include "platform/message_numbers.h"
#include "sequencer/edit/edit_ops.h"
#include "sequencer/edit/edit_walk.h"
#include "sequencer/model/meter_map.h"
#include "store/page_store.h"
#include "support/error_handler.h"
#include "support/string_table.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace sequencer {
namespace {

std::uint32_t AddHeld(std::uint32_t a, std::uint32_t b) {
    return b > kAllBits - a ? kAllBits : a + b;
}

// The moved events, appended page by page through view 1. Every page keeps
// baseTime 0, so its records hold absolute times.
class MovedEvents {
public:
    explicit MovedEvents(store::RecordBuffer& buffer) : buffer_(buffer) {}

    bool Append(const EventRecord& event) {
        std::uint8_t* page = buffer_.GetBufferPage(1, writePage_);
        if (page == nullptr) {
            return false;
        }
        const std::uint32_t count = EntryCount(page);
        SetPageEvent(page, count, event);
        SetEntryCount(page, count + 1);
        MarkPageDirty(page);
        if (count + 1 == kEventsPerPage) {
            ++writePage_;
        }
        return true;
    }

    // Takes back the event just appended (its deletion from the track failed,
    // so it must not come back twice).
    void DropLast() {
        if (EntryCount(Current()) == 0 && writePage_ > 1) {
            --writePage_;
        }
        std::uint8_t* page = Current();
        if (page != nullptr && EntryCount(page) > 0) {
            SetEntryCount(page, EntryCount(page) - 1);
            MarkPageDirty(page);
        }
    }

    // Pages that hold events: 1 .. pages().
    std::uint32_t pages() const { return writePage_; }

private:
    std::uint8_t* Current() { return buffer_.GetBufferPage(1, writePage_); }

    store::RecordBuffer& buffer_;
    std::uint32_t writePage_ = 1;
};

// Merges the buffer's pages back into the track, one page per step, for the
// meter box (message 45).
class MergeBack final : public support::MeterWork {
public:
    MergeBack(Song& song, int track, store::RecordBuffer& buffer, std::uint32_t pages)
        : song_(song), track_(track), buffer_(buffer), total_(pages) {}

    // Pages from the last to the first and each page backwards: the buffer
    // holds the events latest first, so they go back in their original order
    // and events moved onto one time keep the order they had.
    bool Step() override {
        if (done_ >= total_ || error_ != 0) {
            return false;
        }
        const std::uint8_t* page = buffer_.GetBufferPage(1, total_ - done_);
        if (page == nullptr) {
            error_ = buffer_.lastError();
            return false;
        }
        // A copy: InsertEvent works in the song store and the view stays free.
        const std::uint32_t count = std::min(EntryCount(page), kEventsPerPage);
        std::array<EventRecord, kEventsPerPage> events;
        for (std::uint32_t i = 0; i < count; ++i) {
            events[i] = PageEvent(page, i);
            events[i].time += BaseTime(page);
        }
        buffer_.ReleaseBufferView(1);
        for (std::uint32_t i = count; i-- > 0;) {
            if (!InsertEvent(song_, track_, events[i])) {
                error_ = StoreError(song_);
                song_.store().ReleasePage();
                return false;
            }
        }
        song_.store().ReleasePage();
        ++done_;
        return done_ < total_;
    }
    std::uint32_t done() const override { return done_; }
    std::uint32_t total() const override { return total_; }
    platform::WORD error() const { return error_; }

private:
    Song& song_;
    int track_;
    store::RecordBuffer& buffer_;
    std::uint32_t total_;
    std::uint32_t done_ = 0;
    platform::WORD error_ = 0;
};

} // namespace

std::uint32_t QuantizeDuration(std::uint32_t duration, std::uint32_t grid) {
    if (grid == 0) {
        return duration;
    }
    const std::uint32_t d = duration % grid;
    std::uint32_t result = d <= grid / 2 ? duration - d : AddHeld(duration, grid - d);
    return result == 0 ? grid : result;
}

QuantizeStep QuantizeOne(std::uint32_t time, std::uint32_t duration, std::uint32_t sectionStart,
                         const EditSettings& s, bool isNote) {
    QuantizeStep out{time, duration, false};
    const bool endings = s.quantizeEndings && isNote;
    if (s.grid == 0 || time < sectionStart) {
        return out;
    }
    const std::uint32_t r = (time - sectionStart) % s.grid;
    if (r > s.window) {
        out.moved = true;
        if (r <= s.grid / 2) {
            out.time = time - r;
            if (endings) {
                out.duration = AddHeld(duration, r);
            }
        } else {
            const std::uint32_t forward = s.grid - r;
            out.time = AddHeld(time, forward);
            if (endings) {
                // A note shorter than the way forward would wrap round to an
                // enormous length; it ends at 0 and is quantized from there.
                out.duration = duration > forward ? duration - forward : 0;
            }
        }
    }
    if (endings) {
        out.duration = QuantizeDuration(out.duration, s.grid);
    }
    return out;
}

EditOutcome QuantizeEvents(Song& song, int track, const EditScope& scope,
                           const EditSettings& settings, support::ProgressPort& meter,
                           platform::HWND owner) {
    store::RecordBuffer buffer;
    if (!buffer.CreateRecordBuffer()) {
        support::ERROR_HANDLER(owner, msg::kTempFile, 0);
        return EditOutcome::Failed;
    }
    song.unchanged = 0;

    MovedEvents moved(buffer);
    RangeWalk walk(song, track, scope);
    EventRecord event;
    std::uint32_t ordinal = 0;
    platform::WORD error = 0;
    if (walk.Start()) {
        while (walk.Next(event, ordinal)) {
            if (!IsSelected(event, scope.range, EditRule::CutCopyQuantize)) {
                continue;
            }
            if (!FindMeter(song, event.time)) {
                error = StoreError(song);
                break;
            }
            const bool isNote = event.kind == kNoteKind;
            const QuantizeStep step = QuantizeOne(
                event.time, event.duration, song.currentMeter.entry.startTime, settings, isNote);
            if (step.moved) {
                EventRecord copy = event;
                copy.time = step.time;
                copy.duration = step.duration;
                // Into the buffer first, out of the track second: a failure
                // in between leaves the event in one place, never in none.
                if (!moved.Append(copy)) {
                    error = buffer.lastError();
                    break;
                }
                if (!DeleteEvent(song, track, ordinal)) {
                    error = StoreError(song);
                    moved.DropLast();
                    break;
                }
            } else if (step.duration != event.duration) {
                EventPosition at;
                if (!LocateIndex(song, track, ordinal, at) || at.page == nullptr) {
                    error = StoreError(song);
                    break;
                }
                EventRecord stored = PageEvent(at.page, at.index);
                stored.duration = step.duration;
                SetPageEvent(at.page, at.index, stored);
                MarkPageDirty(at.page);
            }
        }
    }
    if (error == 0 && walk.failed()) {
        error = StoreError(song);
    }
    buffer.ReleaseBufferView(1);
    song.store().ReleasePage();
    if (error != 0) {
        support::ERROR_HANDLER(owner, error, 0);
    }

    // The moved events go back even after a failure: they are no longer in
    // the track, and clearing the buffer would lose them.
    MergeBack merge(song, track, buffer, moved.pages());
    meter.runMeterWork(owner, support::sid::kProcessingQuantize, merge);
    buffer.ClearRecordBuffer();
    if (merge.error() != 0) {
        support::ERROR_HANDLER(owner, merge.error(), 0);
        return EditOutcome::Failed;
    }
    return error != 0 ? EditOutcome::Failed : EditOutcome::Changed;
}

} // namespace sequencer
