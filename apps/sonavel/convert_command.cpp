// sonavel convert IN OUT.rcd: reads a standard MIDI file or a song file the way
// the sequencer's File Open reads it and saves the song as a song file, the way
// Save does (a new file renamed over OUT when complete). Converting a song file
// this suite wrote gives the same bytes.
//
// Exit status: 0 written; 1 IN could not be opened or read, or OUT could not be
// written (the message number and text on standard error); 2 IN is a score
// file, which this tool does not read yet; 64 wrong arguments.

#include "commands.h"
#include "platform/files.h"
#include "platform/globalmem.h"
#include "sequencer/song_file.h"
#include "store/mem_notify.h"
#include "store/page_store.h"
#include "support/error_handler.h"
#include "support/file_type.h"

#include <cstdio>
#include <string>

namespace sonavel_tool {
namespace {

using platform::WORD;

constexpr WORD kUnableToOpen = 10;
constexpr WORD kNotSupported = 7;

// "message N: heading: text (file)" on standard error.
void report(WORD number, const char* file) {
    const support::MessageContent m = support::BuildMessage(0, number, 0);
    std::string line = m.heading;
    if (!m.text.empty()) {
        line += line.empty() ? m.text : ": " + m.text;
    }
    std::fprintf(stderr, "sonavel: message %u: %s (%s)\n", static_cast<unsigned>(number),
                 line.c_str(), file);
}

} // namespace

int RunConvert(Args args) {
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: sonavel convert IN OUT.rcd\n");
        return kExitUsage;
    }
    const char* in = args[0];
    const char* out = args[1];
    platform::OFSTRUCT of;
    const platform::HFILE file = platform::OpenFile(in, of, platform::OF_READ);
    if (file == platform::HFILE_ERROR) {
        report(kUnableToOpen, in);
        return kExitFileError;
    }
    const int kind = support::GETFILETYPE(file); // closes an unrecognised file
    if (kind == support::kKindScore) {
        platform::_lclose(file);
        report(kNotSupported, in);
        return kExitBadInput;
    }
    platform::GlobalNotify(store::R3MEMNOTIFYPROC);
    store::PageStore songStore(store::kSongStoreParams);
    if (!songStore.Create()) {
        if (kind != support::kKindUnknown) {
            platform::_lclose(file);
        }
        report(songStore.lastError(), in);
        return kExitFileError;
    }
    sequencer::Song song(songStore);
    WORD err = sequencer::kFileError; // the sequencer refuses a kind it does not know
    if (kind != support::kKindUnknown) {
        err = sequencer::ReadSongByKind(file, kind, song);
        platform::_lclose(file);
    }
    const char* failed = in;
    if (err == 0) {
        err = sequencer::WriteSongFile(song, out);
        failed = out;
    }
    songStore.DeleteStore();
    if (err != 0) {
        report(err, failed);
        return kExitFileError;
    }
    return kExitOk;
}

} // namespace sonavel_tool
