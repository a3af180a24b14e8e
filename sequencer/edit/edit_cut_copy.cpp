// Cut and Copy: the selected events go, latest first, into the clipboard file
// whose name the clipboard block carries; Cut also deletes them.

#include "platform/files.h"
#include "platform/message_numbers.h"
#include "sequencer/edit/edit_ops.h"
#include "sequencer/edit/edit_walk.h"
#include "support/error_handler.h"

namespace sequencer {

EditOutcome CutCopyEvents(Song& song, int track, bool cut, const EditScope& scope,
                          SequencerClipboard& clip, platform::HWND owner) {
    // Ownership first: the clipboard is ours even if writing fails below, as
    // on the old system.
    clip.Announce();
    song.unchanged = 0;

    const std::string path = clip.PathForWriting();
    ClipFileWriter writer;
    if (path.empty() || !writer.Open(path)) {
        support::ERROR_HANDLER(owner, msg::kTempFile, 0);
        return EditOutcome::Failed;
    }

    RangeWalk walk(song, track, scope);
    EventRecord event;
    std::uint32_t ordinal = 0;
    platform::WORD error = 0;
    if (walk.Start()) {
        while (walk.Next(event, ordinal)) {
            if (!IsSelected(event, scope.range, EditRule::CutCopyQuantize)) {
                continue;
            }
            if (!writer.Write(event)) {
                error = msg::kClipWrite;
                break;
            }
            if (cut && !DeleteEvent(song, track, ordinal)) {
                error = StoreError(song);
                break;
            }
        }
    }
    if (error == 0 && walk.failed()) {
        error = StoreError(song);
    }
    song.store().ReleasePage();

    // Records written before a failure stay in the file; the block names them.
    clip.setClipboardOffset(
        scope.selection || writer.count() == 0 ? 0 : writer.lastTime() - scope.range.fromTime);
    writer.Close();
    if (error != 0) {
        support::ERROR_HANDLER(owner, error, 0);
        return EditOutcome::Failed;
    }
    return EditOutcome::Changed;
}

} // namespace sequencer
