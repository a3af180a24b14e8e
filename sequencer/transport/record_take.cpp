// Recording: draining the driver's recorded input into the record buffer, and
// moving a kept take from the record buffer into the song.
//
// Record buffer pages have the event page layout: up to 84 EventRecords, times
// relative to the page's baseTime (0 on page 1, the first datum's time on every
// later page). A note is stored at its note-on with duration 30; its note-off
// finds it through hangingNotes (one entry per channel and key) and sets the
// real duration. View 1 of the buffer is the write page, view 2 the page of a
// note being ended (the two may be the same page).

#include "platform/message_numbers.h"
#include "sequencer/model/track_ops.h"
#include "sequencer/transport/transport.h"
#include "support/string_table.h"

#include <cstring>

namespace sequencer {
namespace {

constexpr int kWriteView = 1;
constexpr int kNoteOffView = 2;
constexpr std::uint32_t kRecordedNoteLength = 30;
constexpr std::size_t kOpenNotesOffset = 9;
// Where a song-store page's header continues after pageNumber, nextPage and
// prevPage.
constexpr std::size_t kLinksEnd = 6;

std::size_t HangingIndex(std::uint8_t channel, std::uint8_t note) {
    return std::size_t{channel & 0x0Fu} * 128 + (note & 0x7Fu);
}

} // namespace

// Stores one datum at the record time on the write page.
bool Transport::storeRecorded(std::uint8_t kind, std::uint8_t channel, std::uint8_t data1,
                              std::uint8_t data2, std::uint32_t duration, bool hanging) {
    std::uint8_t* page = recordBuffer_.GetBufferPage(kWriteView, writePage_);
    if (page == nullptr) {
        return false;
    }
    const std::uint32_t count = EntryCount(page);
    if (count == 0 && writePage_ != 1) {
        SetBaseTime(page, recordTime_);
    }
    SetPageEvent(page, count,
                 EventRecord{recordTime_ - BaseTime(page), duration, kind, channel, data1, data2});
    if (hanging) {
        hangingNotes_[HangingIndex(channel, data1)] =
            HangingNote{writePage_, static_cast<std::uint8_t>(count)};
        ++page[kOpenNotesOffset];
    }
    SetEntryCount(page, count + 1);
    MarkPageDirty(page);
    if (count + 1 == kEventsPerPage) {
        ++writePage_;
    }
    return true;
}

bool Transport::DrainRecordData(bool flush) {
    const PageNumber startPage = writePage_;
    bool ok = true;
    while (ok && (flush || writePage_ == startPage)) {
        const platform::DWORD item = driver_.MPU_GET_RECORD_DATA(window_);
        if (item == drivers::kNoRecord) {
            break;
        }
        const drivers::RecordedEvent in = drivers::RecordedEvent::Unpack(item);
        recordTime_ += in.delta;
        if (in.status == drivers::kStatusNop) {
            continue;
        }
        somethingRecorded_ = true;
        const auto kind = static_cast<std::uint8_t>(in.status & 0xF0);
        const auto channel = static_cast<std::uint8_t>(in.status & 0x0F);
        if (kind == kNoteKind && in.data2 > 0) {
            if (filter.allows(kNoteKind)) {
                ok = storeRecorded(kNoteKind, channel, in.data1, in.data2, kRecordedNoteLength,
                                   true);
            }
        } else if (kind == 0x80 || kind == kNoteKind) {
            HangingNote& open = hangingNotes_[HangingIndex(channel, in.data1)];
            if (open.page == 0) {
                continue; // its note-on was filtered or never seen
            }
            std::uint8_t* page = recordBuffer_.GetBufferPage(kNoteOffView, open.page);
            if (page == nullptr) {
                ok = false;
                break;
            }
            EventRecord note = PageEvent(page, open.slot);
            note.duration = recordTime_ - (note.time + BaseTime(page));
            SetPageEvent(page, open.slot, note);
            if (page[kOpenNotesOffset] > 0) {
                --page[kOpenNotesOffset];
            }
            MarkPageDirty(page);
            open = HangingNote{};
        } else if (kind >= kKeyPressureKind && kind <= kPitchWheelKind) {
            if (filter.allows(kind)) {
                ok = storeRecorded(kind, channel, in.data1, in.data2, 0, false);
            }
        }
    }
    recordBuffer_.ReleaseBufferView(kWriteView);
    recordBuffer_.ReleaseBufferView(kNoteOffView);
    return ok;
}

// ---- Keeping a take ----------------------------------------------------------------------

void Transport::keepTake() {
    song_.unchanged = 0;
    transferTrack_ = view_.currentTrack();
    if (transferTrack_ < 0 || transferTrack_ >= kTrackCount) {
        transferTrack_ = 0;
    }
    if (filter.mapChannelsToTracks) {
        transferMode_ = TransferMode::DistributeByChannel;
    } else if (song_.tracks[static_cast<std::size_t>(transferTrack_)].firstPage() != 0) {
        transferMode_ = TransferMode::MergeIntoTrack;
    } else {
        transferMode_ = TransferMode::FillEmptyTrack;
    }
    transferPage_ = 1;
    // Every page up to the write page; the write page itself may be empty.
    transferTotal_ = writePage_;
    if (!timers_.startTimer(kTransferTimer, kTimerPeriodMs)) {
        report(msg::kNoTimer);
        return;
    }
    transferring_ = true;
    meter_.runMeter(window_, support::sid::kProcessingRecordData);
    view_.repaintTrackList();
    showPosition();
}

void Transport::endTransfer() {
    timers_.killTimer(kTransferTimer);
    recordBuffer_.ReleaseBufferView(kWriteView);
    song_.store().ReleasePage();
    if (transferring_) {
        transferring_ = false;
        meter_.endMeter();
    }
}

// One record page per step. A failure ends the transfer quietly; what was moved
// stays in the song.
void Transport::TransferTake() {
    if (!transferring_) {
        return;
    }
    const std::uint8_t* record = recordBuffer_.GetBufferPage(kWriteView, transferPage_);
    if (record == nullptr) {
        endTransfer();
        return;
    }
    store::PageStore& store = song_.store();
    const std::uint32_t count = EntryCount(record);
    switch (transferMode_) {
    case TransferMode::FillEmptyTrack: {
        if (count == 0) {
            break; // only the last page can be empty
        }
        TrackRecord& track = song_.tracks[static_cast<std::size_t>(transferTrack_)];
        store::PageChain links = SongChain(store);
        store::ChainEnds ends{track.firstPage(), track.lastPage()};
        const PageNumber number = ends.last != 0 ? links.Append(ends) : links.Start(ends);
        std::uint8_t* page = number != 0 ? store.GetPage(number) : nullptr; // the current page
        if (page == nullptr) {
            endTransfer();
            return;
        }
        // The whole page after its number and the links the chain wrote.
        std::memcpy(page + kLinksEnd, record + kLinksEnd, kSongPageSize - kLinksEnd);
        MarkPageDirty(page);
        page[kOpenNotesOffset] = 0;
        if (track.firstPage() == 0) {
            track.setFirstPage(number);
            track.setIndexCursorPage(number);
            track.setTimeCursorPage(number);
            track.setIndexCursorBase(0);
            track.setTimeCursorBase(0);
        }
        track.setLastPage(number);
        track.setPageCount(track.pageCount() + 1);
        track.setEventCount(track.eventCount() + count);
        break;
    }
    case TransferMode::MergeIntoTrack:
    case TransferMode::DistributeByChannel:
        for (std::uint32_t i = 0; i < count; ++i) {
            // The record page stays in its view while the song store works.
            EventRecord event = PageEvent(record, i);
            event.time += BaseTime(record);
            const int target = transferMode_ == TransferMode::MergeIntoTrack
                                   ? transferTrack_
                                   : filter.channelToTrackMap[event.channel & 0x0F] % kTrackCount;
            if (!InsertEvent(song_, target, event)) {
                endTransfer();
                return;
            }
        }
        break;
    }
    recordBuffer_.ReleaseBufferView(kWriteView);
    store.ReleasePage();
    meter_.meterProgress(transferTotal_, transferPage_);
    if (transferPage_ >= transferTotal_) {
        endTransfer();
        return;
    }
    ++transferPage_;
}

} // namespace sequencer
