#include "notation/score/placement/placement_walk.h"

#include "notation/score/model/draw_list.h"
#include "notation/score/model/score.h"
#include "notation/score/model/tie_chain.h"

namespace notation::placement {

bool EntriesAt(Score& score, int staff, std::uint32_t t, std::vector<TimedEntry>& out) {
    out.clear();
    SymbolFind found;
    if (!FindSymbol(score, staff, static_cast<std::int64_t>(t) - 1, found)) {
        return false;
    }
    if (found.at.page == 0 ||
        found.ordinal >= score.staves[static_cast<std::size_t>(staff)].symbolCount) {
        return true;
    }
    ListPosition at = found.at;
    std::uint32_t ordinal = found.ordinal;
    std::uint32_t time = found.timeBefore;
    for (;;) {
        TimedEntry e;
        if (!ReadSymbol(score, at, e.entry)) {
            return false;
        }
        time += e.entry.delta;
        if (time != t) {
            return true;
        }
        e.at = at;
        e.ordinal = ordinal;
        e.time = time;
        out.push_back(e);
        bool moved = false;
        if (!NextSymbol(score, at, moved)) {
            return false;
        }
        if (!moved) {
            return true;
        }
        ++ordinal;
    }
}

BackwardWalk::BackwardWalk(Score& score, int staff, std::uint32_t t)
    : score_(score), staff_(staff), t_(t) {}

bool BackwardWalk::Next(TimedEntry& out) {
    if (failed_ || empty_) {
        return false;
    }
    if (!started_) {
        started_ = true;
        SymbolFind found;
        if (!FindSymbol(score_, staff_, t_, found)) {
            failed_ = true;
            return false;
        }
        if (found.at.page == 0 || found.ordinal == 0) {
            empty_ = true;
            return false;
        }
        at_ = found.at;
        ordinal_ = found.ordinal;
        time_ = found.timeBefore;
    }
    if (ordinal_ == 0) {
        empty_ = true;
        return false;
    }
    bool moved = false;
    if (!PrevSymbol(score_, at_, moved)) {
        failed_ = true;
        return false;
    }
    if (!moved) {
        empty_ = true;
        return false;
    }
    --ordinal_;
    out.at = at_;
    out.ordinal = ordinal_;
    out.time = time_;
    if (!ReadSymbol(score_, at_, out.entry)) {
        failed_ = true;
        return false;
    }
    time_ -= out.entry.delta;
    return true;
}

ForwardWalk::ForwardWalk(Score& score, int staff, std::uint32_t t)
    : score_(score), staff_(staff), t_(t) {}

ForwardWalk::ForwardWalk(Score& score, int staff, const TimedEntry& from)
    : score_(score), staff_(staff), ordinal_(from.ordinal), time_(from.time), t_(from.time),
      afterEntry_(true) {}

bool ForwardWalk::Next(TimedEntry& out) {
    if (failed_ || ended_) {
        return false;
    }
    const std::uint32_t count = score_.staves[static_cast<std::size_t>(staff_)].symbolCount;
    if (!started_ && !afterEntry_) {
        started_ = true;
        SymbolFind found;
        if (!FindSymbol(score_, staff_, t_, found)) {
            failed_ = true;
            return false;
        }
        if (found.at.page == 0 || found.ordinal >= count) {
            ended_ = true;
            return false;
        }
        at_ = found.at;
        ordinal_ = found.ordinal;
        time_ = found.timeBefore;
    } else {
        if (!started_) {
            started_ = true;
            if (!SeekSymbol(score_, staff_, time_, ordinal_, at_)) {
                failed_ = true;
                return false;
            }
        }
        bool moved = false;
        if (!NextSymbol(score_, at_, moved)) {
            failed_ = true;
            return false;
        }
        if (!moved || ordinal_ + 1 >= count) {
            ended_ = true;
            return false;
        }
        ++ordinal_;
    }
    if (!ReadSymbol(score_, at_, out.entry)) {
        failed_ = true;
        return false;
    }
    time_ += out.entry.delta;
    out.at = at_;
    out.ordinal = ordinal_;
    out.time = time_;
    return true;
}

bool DeleteAt(Score& score, int staff, std::uint32_t t, std::uint32_t ordinal, bool breakTies) {
    ListPosition at;
    if (!SeekSymbol(score, staff, t, ordinal, at)) {
        return false;
    }
    return DeleteSymbol(score, staff, at, ordinal, t, breakTies);
}

namespace {

bool OnLine(const SymbolEntry& e, int line) {
    return IsNoteKind(e.kind) && e.line == line;
}

// The pieces of a chain that follow a note on `line` which ties on: each the
// next note on the line, tied from before, while the one before ties on.
bool PiecesAfter(ForwardWalk& walk, int line, bool tiesOn, std::vector<TimedEntry>& pieces) {
    TimedEntry e;
    while (tiesOn && walk.Next(e)) {
        if (!OnLine(e.entry, line)) {
            continue;
        }
        if ((e.entry.flags & kTiedFromPrevious) == 0) {
            break;
        }
        pieces.push_back(e);
        tiesOn = (e.entry.flags & kTiedToNext) != 0;
    }
    return !walk.failed();
}

// Deletes entries found walking forward, last first, so the ordinals of the
// earlier ones stay.
bool DeleteAll(Score& score, int staff, const std::vector<TimedEntry>& entries) {
    for (std::size_t k = entries.size(); k-- > 0;) {
        if (!DeleteAt(score, staff, entries[k].time, entries[k].ordinal, false)) {
            return false;
        }
    }
    return true;
}

} // namespace

namespace {

// The nearest note at or before t (and before `beforeOrdinal`), not before
// `earliest`, that `matches`.
template <typename Matches>
bool NearestNoteBefore(Score& score, int staff, std::uint32_t t, std::uint32_t earliest,
                       std::uint32_t beforeOrdinal, Matches matches, TimedEntry& out, bool& found) {
    found = false;
    BackwardWalk walk(score, staff, t);
    while (walk.Next(out) && out.time >= earliest) {
        if (out.ordinal < beforeOrdinal && IsNoteKind(out.entry.kind) && matches(out.entry)) {
            found = true;
            return true;
        }
    }
    return !walk.failed();
}

} // namespace

bool NoteOnLineBefore(Score& score, int staff, std::uint32_t t, std::uint32_t earliest, int line,
                      TimedEntry& out, bool& found, std::uint32_t beforeOrdinal) {
    return NearestNoteBefore(
        score, staff, t, earliest, beforeOrdinal,
        [&](const SymbolEntry& e) { return e.line == line; }, out, found);
}

bool NoteOfKeyBefore(Score& score, int staff, std::uint32_t t, std::uint32_t earliest,
                     std::uint8_t key, TimedEntry& out, bool& found) {
    return NearestNoteBefore(
        score, staff, t, earliest, 0xFFFFFFFF, [&](const SymbolEntry& e) { return e.data1 == key; },
        out, found);
}

bool SurveyBefore(Score& score, int staff, std::uint32_t t, std::uint32_t earliest,
                  const std::vector<int>& lines, const std::vector<int>& keys,
                  std::vector<NearestNote>& byLine, std::vector<NearestNote>& byKey) {
    byLine.assign(lines.size(), NearestNote{});
    byKey.assign(keys.size(), NearestNote{});
    std::size_t missing = lines.size() + keys.size();
    const auto note = [&](std::vector<NearestNote>& out, const std::vector<int>& wanted, int value,
                          const TimedEntry& e) {
        for (std::size_t k = 0; k < wanted.size(); ++k) {
            if (wanted[k] == value && !out[k].found) {
                out[k] = NearestNote{true, e.time, (e.entry.flags & kTiedToNext) != 0};
                --missing;
            }
        }
    };
    BackwardWalk walk(score, staff, t);
    TimedEntry e;
    while (missing > 0 && walk.Next(e) && e.time >= earliest) {
        if (IsNoteKind(e.entry.kind)) {
            note(byLine, lines, e.entry.line, e);
            note(byKey, keys, e.entry.data1, e);
        }
    }
    return !walk.failed();
}

bool EndChainAfter(Score& score, int staff, const TimedEntry& last) {
    if ((last.entry.flags & kTiedToNext) == 0) {
        return true;
    }
    std::vector<TimedEntry> pieces;
    ForwardWalk walk(score, staff, last);
    if (!PiecesAfter(walk, last.entry.line, true, pieces) || !DeleteAll(score, staff, pieces)) {
        return false;
    }
    // Only later entries went, so the note keeps its ordinal.
    ListPosition at;
    if (!SeekSymbol(score, staff, last.time, last.ordinal, at)) {
        return false;
    }
    const std::uint16_t arc =
        (last.entry.flags & kTieArcAbove) != 0 ? kTieArcAboveItem : kTieArcBelowItem;
    DrawEditResult done;
    SymbolEntry e;
    if (!EditDrawItem(score, at, arc, DrawEdit::Delete, 0, done) || !ReadSymbol(score, at, e)) {
        return false;
    }
    e.flags &= ~(kTiedToNext | kTieArcAbove);
    return WriteSymbol(score, at, e) && RefreshChainHead(score, at);
}

bool DropPiecesAfter(Score& score, int staff, std::uint32_t t, std::uint32_t latest, int line) {
    ForwardWalk walk(score, staff, t);
    TimedEntry first;
    bool found = false;
    while (walk.Next(first) && first.time <= latest) {
        if (OnLine(first.entry, line)) {
            found = true;
            break;
        }
    }
    if (walk.failed()) {
        return false;
    }
    if (!found || (first.entry.flags & kTiedFromPrevious) == 0) {
        return true;
    }
    return DropChainFrom(score, staff, first);
}

bool DropChainFrom(Score& score, int staff, const TimedEntry& piece) {
    std::vector<TimedEntry> pieces{piece};
    ForwardWalk walk(score, staff, piece);
    return PiecesAfter(walk, piece.entry.line, (piece.entry.flags & kTiedToNext) != 0, pieces) &&
           DeleteAll(score, staff, pieces);
}

bool RefreshChainHead(Score& score, ListPosition at) {
    ListPosition head;
    std::uint32_t sum = 0;
    SymbolEntry e;
    if (!TieChainDuration(score, at, head, sum) || !ReadSymbol(score, head, e)) {
        return false;
    }
    const auto duration = static_cast<std::uint16_t>(sum > 0xFFFF ? 0xFFFF : sum);
    if (e.duration == duration) {
        return true;
    }
    e.duration = duration;
    return WriteSymbol(score, head, e);
}

} // namespace notation::placement
