// sonavel dump-score FILE [--check]: reads a score file, a standard MIDI file
// or a song file the way the notation program's File Open reads it (MIDI and
// song files through the import into a score) and prints the score as one
// JSON object:
//
//   {"markers": [m1, ..., m5],
//    "layout": {every field of the page-layout block by name},
//    "measures": [{"length", "width", "beats", "beatUnit", "flags"}, ...],
//    "grid": [{"time", "width", "classes", "extraWidth", "refCount", "clefCount",
//              "keyCount"}, ...],
//    "tempo": [{"time", "dx", "dy", "quarterTempo", "beatUnit", "count"}, ...],
//    "staves": [{"staff" (1-based), "mute", "channel", "volume", "transpose",
//                "title", "staffFlags", "position", "words": [w1, w2],
//                "keys": [{"time", "key"}, ...],
//                "clefs": [{"glyph", "time", "dx"}, ...],
//                "spans": [{"glyph", "startTime", "endTime", "startDx", "endDx",
//                           "dy"}, ...],
//                "symbols": [{"time", "kind", "dx", "aux", "y", "boxTop",
//                             "boxWidth", "boxHeight", "flags", "line",
//                             "spelling", "duration", "status", "data1",
//                             "data2", "channel",
//                             "draw": [[command, operands...], ...]}, ...]}, ...]}
//
// Times are absolute ticks. Every staff in use is listed. A draw item's
// operands are signed 16-bit numbers; a text item (15) ends with its text as a
// string. Bytes a draw list holds past its last whole item are printed as one
// more list of 16-bit words. Texts are printed with every byte outside printable
// ASCII escaped as \u00XX, so the output is plain ASCII.
//
// sonavel convert IN OUT with a score file IN reads it the same way and saves
// it as a score file, as Save does (a new file renamed over OUT when complete).
// Writing a score read from a file this suite wrote gives the same bytes where
// reading packs the pages the way they were written, and the same records
// always.
//
// With --check nothing is dumped: the score's consistency checks run instead
// (list_invariants.h, score_invariants.h, and for an imported file whether
// every imported note stands once where it belongs) and print "ok" or one
// line per violation on standard output.
//
// Exit status: 0 printed, written or checked without violations; 1 the file
// could not be opened or read, or OUT could not be written (the message number
// and text on standard error); 2 the checks found violations; 64 wrong
// arguments. Other kinds of file give message 34, as the notation program's
// File Open does.

#include "commands.h"
#include "json_out.h"
#include "notation/score/files/score_file.h"
#include "notation/score/import/score_import.h"
#include "notation/score/import/score_invariants.h"
#include "notation/score/model/draw_list.h"
#include "notation/score/model/list_invariants.h"
#include "notation/score/model/list_walker.h"
#include "notation/score/model/score.h"
#include "platform/files.h"
#include "platform/globalmem.h"
#include "platform/le_bytes.h"
#include "platform/win_types.h"
#include "song_input.h"
#include "store/mem_notify.h"
#include "support/file_type.h"

#include <cinttypes>
#include <cstdio>
#include <span>
#include <string>

namespace sonavel_tool {
namespace {

using notation::Score;
using platform::WORD;

constexpr std::uint16_t kTextItem = 15;
constexpr std::size_t kTextItemHead = 10; // command, font, length, dx, dy

void printLayout(std::FILE* out, const Score& score) {
    std::fprintf(out, "  \"layout\": {");
    bool first = true;
    for (const notation::LayoutField& field : notation::kPageLayoutFields) {
        std::fprintf(out, "%s\n    \"%.*s\": ", first ? "" : ",",
                     static_cast<int>(field.name.size()), field.name.data());
        first = false;
        if (field.type == notation::LayoutFieldType::Text) {
            PrintJsonString(out, notation::LayoutText(score.pageLayout, field));
        } else {
            std::fprintf(out, "%" PRIu32, notation::LayoutNumber(score.pageLayout, field));
        }
    }
    std::fprintf(out, "\n  },\n");
}

// One fixed-record list as JSON objects; false on a page failure.
template <typename Print>
bool printList(std::FILE* out, Score& score, notation::ScoreList list, int staff,
               const char* indent, Print print) {
    notation::RecordWalker walker(score, list, staff);
    notation::WalkedRecord r;
    for (int n = 0; walker.Next(r); ++n) {
        std::fprintf(out, "%s\n%s{", n == 0 ? "" : ",", indent);
        print(r);
        std::fputc('}', out);
    }
    return !walker.failed();
}

bool printScoreLists(std::FILE* out, Score& score) {
    std::fprintf(out, "  \"measures\": [");
    bool ok = printList(out, score, notation::ScoreList::Measure, 0, "    ", [&](const auto& r) {
        const auto m = notation::MeasureRecord::Load(r.bytes.data());
        std::fprintf(out,
                     "\"length\": %u, \"width\": %d, \"beats\": %u, \"beatUnit\": %u, "
                     "\"flags\": %" PRIu32,
                     unsigned{m.length}, int{m.width}, unsigned{m.beats}, unsigned{m.beatUnit},
                     m.measureFlags);
    });
    std::fprintf(out, "\n  ],\n  \"grid\": [");
    ok = ok && printList(out, score, notation::ScoreList::Grid, 0, "    ", [&](const auto& r) {
             const auto c = notation::GridColumn::Load(r.bytes.data());
             std::fprintf(out,
                          "\"time\": %" PRIu32 ", \"width\": %d, \"classes\": %" PRIu32
                          ", \"extraWidth\": %d, \"refCount\": %u, \"clefCount\": %u, "
                          "\"keyCount\": %u",
                          r.time, int{c.width}, c.durationClasses, int{c.extraWidth},
                          unsigned{c.refCount}, unsigned{c.clefCount}, unsigned{c.keyCount});
         });
    std::fprintf(out, "\n  ],\n  \"tempo\": [");
    ok = ok && printList(out, score, notation::ScoreList::Tempo, 0, "    ", [&](const auto& r) {
             const auto t = notation::TempoMark::Load(r.bytes.data());
             std::fprintf(out,
                          "\"time\": %" PRIu32 ", \"dx\": %d, \"dy\": %d, \"quarterTempo\": %u, "
                          "\"beatUnit\": %u, \"count\": %u",
                          t.time, int{t.dx}, int{t.dy}, unsigned{t.quarterTempo},
                          unsigned{t.beatUnit}, unsigned{t.count});
         });
    std::fprintf(out, "\n  ],\n");
    return ok;
}

// A draw list as [[command, operands...], ...].
void printDrawList(std::FILE* out, std::span<const std::uint8_t> list) {
    std::fputc('[', out);
    std::size_t at = 0;
    bool first = true;
    while (at + 1 < list.size()) {
        const auto rest = list.subspan(at);
        std::uint32_t size = notation::DrawItemSize(rest);
        const bool walkable = size != 0;
        if (!walkable) {
            size = static_cast<std::uint32_t>(rest.size() & ~std::size_t{1});
        }
        const std::uint16_t command = platform::LoadLE16(rest.data());
        std::fprintf(out, "%s[%u", first ? "" : ", ", unsigned{command});
        first = false;
        const bool text = walkable && command == kTextItem && size >= kTextItemHead;
        const std::uint32_t words = text ? kTextItemHead : size;
        for (std::uint32_t i = 2; i + 1 < words; i += 2) {
            std::fprintf(out, ", %d", platform::LoadLES16(rest.data() + i));
        }
        if (text) {
            const std::uint32_t length = platform::LoadLE16(rest.data() + 4);
            std::string s;
            for (std::uint32_t i = kTextItemHead; i < size && i - kTextItemHead < length; ++i) {
                if (rest[i] == 0) {
                    break;
                }
                s.push_back(static_cast<char>(rest[i]));
            }
            std::fputs(", ", out);
            PrintJsonString(out, s);
        }
        std::fputc(']', out);
        at += size;
    }
    std::fputc(']', out);
}

bool printSymbols(std::FILE* out, Score& score, int staff) {
    notation::SymbolWalker walker(score, staff);
    notation::WalkedSymbol w;
    for (int n = 0; walker.Next(w); ++n) {
        const notation::SymbolEntry& e = w.entry;
        std::fprintf(out,
                     "%s\n        {\"time\": %" PRIu32 ", \"kind\": %d, \"dx\": %d, \"aux\": %u, "
                     "\"y\": %d, \"boxTop\": %d, \"boxWidth\": %d, \"boxHeight\": %d, "
                     "\"flags\": %" PRIu32 ", \"line\": %d, \"spelling\": %u, \"duration\": %u, "
                     "\"status\": %u, \"data1\": %u, \"data2\": %u, \"channel\": %u, \"draw\": ",
                     n == 0 ? "" : ",", w.time, int{e.kind}, int{e.dx}, unsigned{e.aux}, int{e.y},
                     int{e.boxTop}, int{e.boxWidth}, int{e.boxHeight}, e.flags, int{e.line},
                     unsigned{e.spelling}, unsigned{e.duration}, unsigned{e.status},
                     unsigned{e.data1}, unsigned{e.data2}, unsigned{e.midiChannel});
        printDrawList(out, std::span(w.drawList.data(), e.drawLength));
        std::fputc('}', out);
    }
    return !walker.failed();
}

bool printStaff(std::FILE* out, Score& score, int staff) {
    const notation::StaffRecord& s = score.staves[static_cast<std::size_t>(staff)];
    std::fprintf(out,
                 "\n    {\"staff\": %d, \"mute\": %u, \"channel\": %u, \"volume\": %d, "
                 "\"transpose\": %d, \"title\": ",
                 staff + 1, unsigned{s.mute()}, unsigned{s.channel()}, int{s.volume()},
                 int{s.transpose()});
    PrintJsonString(out, s.title());
    std::fprintf(out, ", \"staffFlags\": %u, \"position\": %u, \"words\": [%u, %u],\n",
                 unsigned{s.staffFlags()}, unsigned{s.position()}, unsigned{s.extraWord(0)},
                 unsigned{s.extraWord(1)});
    std::fprintf(out, "      \"keys\": [");
    bool ok =
        printList(out, score, notation::ScoreList::Key, staff, "        ", [&](const auto& r) {
            const auto k = notation::KeyMark::Load(r.bytes.data());
            std::fprintf(out, "\"time\": %" PRIu32 ", \"key\": %u", k.time, unsigned{k.key});
        });
    std::fprintf(out, "],\n      \"clefs\": [");
    ok = ok &&
         printList(out, score, notation::ScoreList::Clef, staff, "        ", [&](const auto& r) {
             const auto c = notation::ClefMark::Load(r.bytes.data());
             std::fprintf(out, "\"glyph\": %u, \"time\": %" PRIu32 ", \"dx\": %d",
                          unsigned{c.glyph}, c.time, int{c.dx});
         });
    std::fprintf(out, "],\n      \"spans\": [");
    ok = ok &&
         printList(out, score, notation::ScoreList::Span, staff, "        ", [&](const auto& r) {
             const auto m = notation::SpanMark::Load(r.bytes.data());
             std::fprintf(out,
                          "\"glyph\": %u, \"startTime\": %" PRIu32 ", \"endTime\": %" PRIu32
                          ", \"startDx\": %d, \"endDx\": %d, \"dy\": %d",
                          unsigned{m.glyph}, m.startTime, m.endTime, int{m.startDx}, int{m.endDx},
                          int{m.dy});
         });
    std::fprintf(out, "],\n      \"symbols\": [");
    ok = ok && printSymbols(out, score, staff);
    std::fprintf(out, "]}");
    return ok;
}

// Prints the score; false on a page failure (Score::lastError says which).
bool printScore(std::FILE* out, Score& score) {
    std::fprintf(out, "{\n  \"markers\": [");
    PrintNumbers(out, score.markers);
    std::fprintf(out, "],\n");
    printLayout(out, score);
    bool ok = printScoreLists(out, score);
    std::fprintf(out, "  \"staves\": [");
    for (std::uint32_t s = 0; ok && s < score.staffCount && s < notation::kMaxStaves; ++s) {
        std::fprintf(out, "%s", s == 0 ? "" : ",");
        ok = printStaff(out, score, static_cast<int>(s));
    }
    std::fprintf(out, "\n  ]\n}\n");
    score.ReleasePages();
    return ok;
}

WORD pageError(const Score& score) {
    return score.lastError() != 0 ? score.lastError() : msg::kFileError;
}

} // namespace

bool IsScoreFile(const char* path) {
    platform::OFSTRUCT of;
    const platform::HFILE file = platform::OpenFile(path, of, platform::OF_READ);
    if (file == platform::HFILE_ERROR) {
        return false;
    }
    const int kind = support::GETFILETYPE(file);
    if (kind != support::kKindUnknown) {
        platform::_lclose(file);
    }
    return kind == support::kKindScore;
}

namespace {

// The checks; prints their result and returns the exit status.
int checkScore(std::FILE* out, Score& score, std::span<const notation::ImportedNote> notes,
               bool imported, const char* name) {
    notation::ScoreViolations found;
    if (!notation::CheckScore(score)) {
        found.add("the score's lists are inconsistent (the first broken rule is on standard "
                  "error)");
    }
    bool read = notation::CheckScoreRules(score, found);
    if (read && imported) {
        read = notation::CheckImportedNotes(score, notes, found);
    }
    if (!read) {
        ReportMessage(pageError(score), name);
        return kExitFileError;
    }
    if (found.empty()) {
        std::fprintf(out, "ok\n");
        return std::fflush(out) == 0 ? kExitOk : kExitFileError;
    }
    for (const std::string& line : found.lines) {
        std::fprintf(out, "%s\n", line.c_str());
    }
    if (found.count > found.lines.size()) {
        std::fprintf(out, "... and %zu more\n", found.count - found.lines.size());
    }
    std::fprintf(out, "%zu violations\n", found.count);
    std::fflush(out);
    return kExitBadInput;
}

} // namespace

int RunDumpScore(Args args, support::HeadlessHost& /*host*/) {
    const char* name = nullptr;
    bool check = false;
    for (const char* word : args) {
        if (std::string_view(word) == "--check") {
            check = true;
        } else if (name == nullptr && word[0] != '-') {
            name = word;
        } else {
            name = nullptr;
            break;
        }
    }
    if (name == nullptr || args.size() != (check ? 2u : 1u)) {
        std::fprintf(stderr, "usage: sonavel dump-score FILE [--check]\n");
        return kExitUsage;
    }
    Score score;
    std::vector<notation::ImportedNote> notes;
    notation::ImportOptions options;
    options.notes = &notes;
    int kind = support::kKindUnknown;
    WORD err = ReadScoreInput(name, score, options, &kind);
    if (err == 0 && check) {
        return checkScore(stdout, score, notes, kind != support::kKindScore, name);
    }
    if (err == 0 && !printScore(stdout, score)) {
        err = pageError(score);
    }
    if (err != 0) {
        ReportMessage(err, name);
        return kExitFileError;
    }
    return std::fflush(stdout) == 0 ? kExitOk : kExitFileError;
}

int ConvertScore(const char* in, const char* out) {
    Score score;
    if (const WORD err = ReadScoreInput(in, score); err != 0) {
        ReportMessage(err, in);
        return kExitFileError;
    }
    if (const WORD err = notation::WriteScoreFile(score, out); err != 0) {
        ReportMessage(err, out);
        return kExitFileError;
    }
    return kExitOk;
}

} // namespace sonavel_tool
