#pragma once
// The input of the commands that read a song (dump-song, convert): a standard
// MIDI file, a score file or a song file, read the way the sequencer's File
// Open reads it into a song over a song store of its own. Failures are
// reported on standard error as "sonavel: message N: heading: text (file)".

#include "platform/win_types.h"
#include "sequencer/song.h"
#include "store/page_store.h"
#include "support/file_type.h"

namespace sonavel_tool {

class SongInput {
public:
    SongInput() = default;
    ~SongInput(); // deletes the song store's temporary file
    SongInput(const SongInput&) = delete;
    SongInput& operator=(const SongInput&) = delete;

    // Reads the file at `path` into song(). Returns kExitOk when it was read;
    // otherwise the message is reported and the result is kExitFileError (the
    // file could not be opened or read).
    int Read(const char* path);

    // The file's kind as file-type detection gave it.
    int kind() const { return kind_; }
    sequencer::Song& song() { return song_; }
    store::PageStore& songStore() { return songStore_; }

private:
    store::PageStore songStore_{store::kSongStoreParams};
    sequencer::Song song_{songStore_};
    int kind_ = support::kKindUnknown;
};

// Reports message `number` about `file` on standard error.
void ReportMessage(platform::WORD number, const char* file);

} // namespace sonavel_tool
