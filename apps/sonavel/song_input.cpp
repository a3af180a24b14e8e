#include "song_input.h"

#include "commands.h"
#include "platform/files.h"
#include "platform/globalmem.h"
#include "sequencer/song_file.h"
#include "store/mem_notify.h"
#include "support/error_handler.h"

#include <cstdio>
#include <string>

namespace sonavel_tool {
namespace {

using platform::WORD;

constexpr WORD kUnableToOpen = 10;

} // namespace

SongInput::~SongInput() {
    songStore_.DeleteStore();
}

int SongInput::Read(const char* path) {
    platform::OFSTRUCT of;
    const platform::HFILE file = platform::OpenFile(path, of, platform::OF_READ);
    if (file == platform::HFILE_ERROR) {
        ReportMessage(kUnableToOpen, path);
        return kExitFileError;
    }
    kind_ = support::GETFILETYPE(file); // closes an unrecognised file
    platform::GlobalNotify(store::R3MEMNOTIFYPROC);
    if (!songStore_.Create()) {
        if (kind_ != support::kKindUnknown) {
            platform::_lclose(file);
        }
        ReportMessage(songStore_.lastError(), path);
        return kExitFileError;
    }
    WORD err = sequencer::kFileError; // the sequencer refuses a kind it does not know
    if (kind_ != support::kKindUnknown) {
        err = sequencer::ReadSongByKind(file, kind_, song_);
        platform::_lclose(file);
    }
    if (err != 0) {
        ReportMessage(err, path);
        return kExitFileError;
    }
    return kExitOk;
}

// "message N: heading: text (file)".
void ReportMessage(WORD number, const char* file) {
    const support::MessageContent m = support::BuildMessage(0, number, 0);
    std::string line = m.heading;
    if (!m.text.empty()) {
        line += line.empty() ? m.text : ": " + m.text;
    }
    std::fprintf(stderr, "sonavel: message %u: %s (%s)\n", static_cast<unsigned>(number),
                 line.c_str(), file);
}

} // namespace sonavel_tool
