#include "notation/score/placement_walk.h"

#include "notation/score/score.h"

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

bool DeleteAt(Score& score, int staff, std::uint32_t t, std::uint32_t ordinal, bool breakTies) {
    ListPosition at;
    if (!SeekSymbol(score, staff, t, ordinal, at)) {
        return false;
    }
    return DeleteSymbol(score, staff, at, ordinal, t, breakTies);
}

} // namespace notation::placement
