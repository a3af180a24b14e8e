// sonavel convert IN OUT.rcd: reads a standard MIDI file or a song file the way
// the sequencer's File Open reads it and saves the song as a song file, the way
// Save does (a new file renamed over OUT when complete). Converting a song file
// this suite wrote gives the same bytes.
// sonavel convert IN OUT.cmp: IN (a score, MIDI or song file) is read the way
// the notation program's File Open reads it, MIDI and song files through the
// import into a score, and saved as a score file (dump_score_command.cpp). A
// score file IN with any other OUT is read the way the sequencer's File Open
// imports it and saved as a song file.
//
// Exit status: 0 written; 1 IN could not be opened or read, or OUT could not be
// written (the message number and text on standard error); 64 wrong arguments.

#include "commands.h"
#include "platform/win_types.h"
#include "sequencer/files/song_file.h"
#include "song_input.h"

#include <cstdio>
#include <string_view>
#include <strings.h>

namespace sonavel_tool {
namespace {

// OUT names a score file: its name ends in ".cmp" (any case).
bool IsScoreName(std::string_view path) {
    constexpr std::string_view kScoreExtension = ".cmp";
    return path.size() >= kScoreExtension.size() &&
           ::strncasecmp(path.data() + path.size() - kScoreExtension.size(), kScoreExtension.data(),
                         kScoreExtension.size()) == 0;
}

} // namespace

int RunConvert(Args args, support::HeadlessHost& /*host*/) {
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: sonavel convert IN OUT.rcd\n"
                             "       sonavel convert IN OUT.cmp\n");
        return kExitUsage;
    }
    const char* in = args[0];
    const char* out = args[1];
    if (IsScoreName(out)) {
        return ConvertScore(in, out);
    }
    SongInput input;
    if (const int status = input.Read(in); status != kExitOk) {
        return status;
    }
    if (const platform::WORD err = sequencer::WriteSongFile(input.song(), out)) {
        ReportMessage(err, out);
        return kExitFileError;
    }
    return kExitOk;
}

} // namespace sonavel_tool
