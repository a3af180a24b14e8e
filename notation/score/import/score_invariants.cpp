#include "notation/score/import/score_invariants.h"

#include "notation/score/model/duration_table.h"
#include "notation/score/model/list_walker.h"
#include "notation/score/model/symbol_entry.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <tuple>
#include <utility>

namespace notation {
namespace {

constexpr std::int16_t kFirstRestKind = 19;
constexpr std::int16_t kLastRestKind = 24;

bool IsWrittenPiece(int kind) {
    return IsNoteKind(kind) || (kind >= kFirstRestKind && kind <= kLastRestKind);
}

std::string Format(const char* format, auto... args) {
    char line[256];
    std::snprintf(line, sizeof line, format, args...);
    return line;
}

struct Measures {
    std::vector<std::uint32_t> starts;
    std::vector<std::uint32_t> lengths;
    std::uint32_t total = 0;
};

bool ReadMeasures(Score& score, Measures& m, ScoreViolations& out) {
    RecordWalker walker(score, ScoreList::Measure);
    WalkedRecord r;
    std::uint64_t total = 0;
    while (walker.Next(r)) {
        const MeasureRecord record = MeasureRecord::Load(r.bytes.data());
        m.starts.push_back(static_cast<std::uint32_t>(total));
        m.lengths.push_back(record.length);
        if (record.length == 0) {
            out.add(Format("measure %zu has length 0", m.starts.size()));
        }
        total += record.length;
    }
    if (walker.failed()) {
        return false;
    }
    if (total != score.scoreLength) {
        out.add(Format("measure lengths add up to %llu, scoreLength is %u",
                       static_cast<unsigned long long>(total), score.scoreLength));
    }
    if (m.starts.size() != score.measureCount) {
        out.add(Format("%zu measures in the list, measureCount is %u", m.starts.size(),
                       score.measureCount));
    }
    m.total = static_cast<std::uint32_t>(total);
    return true;
}

bool ReadColumns(Score& score, std::vector<std::uint32_t>& times) {
    RecordWalker walker(score, ScoreList::Grid);
    WalkedRecord r;
    while (walker.Next(r)) {
        times.push_back(r.time);
    }
    return !walker.failed();
}

// An open tie chain on one staff line.
struct Chain {
    std::uint32_t headTime = 0;
    std::uint32_t headDuration = 0;
    std::uint32_t sum = 0;
    bool orphan = false; // begins with a continuation (already reported)
};

class StaffRules {
public:
    StaffRules(int staff, const Measures& measures, const std::vector<std::uint32_t>& columns,
               ScoreViolations& out)
        : staff_(staff), measures_(measures), columns_(columns), out_(out) {}

    void check(const WalkedSymbol& w) {
        const SymbolEntry& e = w.entry;
        if (!std::binary_search(columns_.begin(), columns_.end(), w.time)) {
            out_.add(Format("staff %d, symbol %u (kind %d) at %u stands on no grid column",
                            staff_ + 1, w.ordinal, int{e.kind}, w.time));
        }
        if (IsWrittenPiece(e.kind)) {
            checkBars(w);
        }
        if (IsNoteKind(e.kind)) {
            checkTie(w);
        }
    }

    void finish() {
        for (const auto& [line, chain] : open_) {
            out_.add(Format("staff %d: the tie from the note at %u (line %d) reaches no note",
                            staff_ + 1, chain.headTime, line));
        }
        open_.clear();
    }

private:
    void checkBars(const WalkedSymbol& w) {
        const std::uint32_t length = SymbolDuration(w.entry.kind, w.entry.flags);
        if (w.time >= measures_.total) {
            out_.add(Format("staff %d, symbol %u (kind %d) at %u lies past the end (%u)",
                            staff_ + 1, w.ordinal, int{w.entry.kind}, w.time, measures_.total));
            return;
        }
        const auto it =
            std::upper_bound(measures_.starts.begin(), measures_.starts.end(), w.time) - 1;
        const auto n = static_cast<std::size_t>(it - measures_.starts.begin());
        const std::uint64_t barEnd = std::uint64_t{*it} + measures_.lengths[n];
        if (w.time + std::uint64_t{length} > barEnd) {
            out_.add(Format("staff %d, symbol %u (kind %d) at %u: %u ticks cross the bar line "
                            "at %llu",
                            staff_ + 1, w.ordinal, int{w.entry.kind}, w.time, length,
                            static_cast<unsigned long long>(barEnd)));
        }
    }

    void checkTie(const WalkedSymbol& w) {
        const SymbolEntry& e = w.entry;
        const std::uint32_t length = SymbolDuration(e.kind, e.flags);
        const auto open = open_.find(e.line);
        if (open != open_.end()) {
            Chain& chain = open->second;
            if ((e.flags & kTiedFromPrevious) == 0) {
                out_.add(Format("staff %d: the tie from the note at %u goes to the note at %u, "
                                "which is not tied from it",
                                staff_ + 1, chain.headTime, w.time));
                open_.erase(open);
                startChain(w, length);
                return;
            }
            if (e.duration != 0) {
                out_.add(Format("staff %d, symbol %u at %u: a tied continuation carries %u ticks",
                                staff_ + 1, w.ordinal, w.time, unsigned{e.duration}));
            }
            chain.sum += length;
            if ((e.flags & kTiedToNext) == 0) {
                closeChain(chain);
                open_.erase(open);
            }
            return;
        }
        const bool orphan = (e.flags & kTiedFromPrevious) != 0;
        if (orphan) {
            out_.add(Format("staff %d, symbol %u at %u: tied from a note that does not tie to it",
                            staff_ + 1, w.ordinal, w.time));
        }
        startChain(w, length, orphan);
    }

    void startChain(const WalkedSymbol& w, std::uint32_t length, bool orphan = false) {
        Chain chain{w.time, w.entry.duration, length, orphan};
        if ((w.entry.flags & kTiedToNext) != 0) {
            open_[w.entry.line] = chain;
        } else {
            closeChain(chain);
        }
    }

    void closeChain(const Chain& chain) {
        if (!chain.orphan && chain.headDuration != chain.sum) {
            out_.add(Format("staff %d: the note at %u carries %u ticks, its tie chain is %u",
                            staff_ + 1, chain.headTime, chain.headDuration, chain.sum));
        }
    }

    int staff_;
    const Measures& measures_;
    const std::vector<std::uint32_t>& columns_;
    ScoreViolations& out_;
    std::map<int, Chain> open_;
};

} // namespace

void ScoreViolations::add(std::string line) {
    ++count;
    if (lines.size() < kMaxViolationLines) {
        lines.push_back(std::move(line));
    }
}

bool CheckScoreRules(Score& score, ScoreViolations& out) {
    Measures measures;
    std::vector<std::uint32_t> columns;
    if (!ReadMeasures(score, measures, out) || !ReadColumns(score, columns)) {
        score.ReleasePages();
        return false;
    }
    for (std::uint32_t s = 0; s < score.staffCount && s < kMaxStaves; ++s) {
        const int staff = static_cast<int>(s);
        StaffRules rules(staff, measures, columns, out);
        SymbolWalker walker(score, staff);
        WalkedSymbol w;
        while (walker.Next(w)) {
            rules.check(w);
        }
        if (walker.failed()) {
            score.ReleasePages();
            return false;
        }
        rules.finish();
    }
    score.ReleasePages();
    return true;
}

bool CheckImportedNotes(Score& score, std::span<const ImportedNote> notes, ScoreViolations& out) {
    using Place = std::tuple<int, std::uint32_t, std::uint8_t>; // staff, time, key
    std::map<Place, int> expected;
    for (const ImportedNote& n : notes) {
        expected[{n.staff, QuantizeTime(n.time), n.key}] = 0;
    }
    std::map<Place, int> extra;
    for (std::uint32_t s = 0; s < score.staffCount && s < kMaxStaves; ++s) {
        SymbolWalker walker(score, static_cast<int>(s));
        WalkedSymbol w;
        while (walker.Next(w)) {
            const SymbolEntry& e = w.entry;
            if (!IsNoteKind(e.kind) || (e.flags & kSounding) == 0 ||
                (e.flags & kTiedFromPrevious) != 0) {
                continue;
            }
            const Place place{static_cast<int>(s), w.time, e.data1};
            const auto it = expected.find(place);
            ++(it != expected.end() ? it->second : extra[place]);
        }
        if (walker.failed()) {
            score.ReleasePages();
            return false;
        }
    }
    score.ReleasePages();
    for (const auto& [place, count] : expected) {
        if (count != 1) {
            out.add(Format("staff %d: key %u at %u stands %d times (once expected)",
                           std::get<0>(place) + 1, unsigned{std::get<2>(place)}, std::get<1>(place),
                           count));
        }
    }
    for (const auto& [place, count] : extra) {
        out.add(Format("staff %d: key %u at %u stands %d times but no imported note is there",
                       std::get<0>(place) + 1, unsigned{std::get<2>(place)}, std::get<1>(place),
                       count));
    }
    return true;
}

} // namespace notation
