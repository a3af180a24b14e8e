/*
 * Holds the window-free rules behind the open and save dialogs. A static table of four kind
 * buttons decides which buttons show and which is checked first. Each button has type-mask bits
 * and a pattern string id, and the pattern also sets the extension a saved name gets. Typed names
 * are cleaned, resolved lexically to an absolute path and looked up on disk without regard to
 * case. Folder listings use the same case-blind wildcard rule and sort case-blind, and
 * std::filesystem errors are turned into DOS error codes.
 */
#include "support/ui/file_dialog_names.h"

#include "platform/files.h"
#include "support/string_table.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace support::ui {
namespace {

namespace fs = std::filesystem;

char lower(char c) {
    // std::tolower is undefined for negative values other than EOF, so the byte goes through
    // unsigned char first; the folding follows the current C locale.
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

// Sorted as the old lists were, without regard to case; names that differ
// only in case keep a fixed order (capitals first).
bool lessWithoutCase(const std::string& a, const std::string& b) {
    const auto folded = [](char x, char y) { return lower(x) < lower(y); };
    // The case-blind comparison is tried both ways. Only when neither name is less, as with "Song"
    // and "song", does the plain byte comparison decide, where 'S' sorts before 's', so distinct
    // names never tie in the sort.
    if (std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), folded)) {
        return true;
    }
    if (std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end(), folded)) {
        return false;
    }
    return a < b;
}

// Wildcard match over the rest of name and pattern; "*" backtracks to the
// latest star only, which is enough for a pattern without character classes.
bool matchFrom(std::string_view name, std::string_view pattern) {
    // p and n walk the pattern and the name; starP and starN remember the latest "*" and where in
    // the name it began, with npos meaning no star seen yet.
    std::size_t n = 0;
    std::size_t p = 0;
    std::size_t starP = std::string_view::npos;
    std::size_t starN = 0;
    while (n < name.size()) {
        // A "?" takes any one character, a "." included; other characters compare without regard
        // to case.
        if (p < pattern.size() && (pattern[p] == '?' || lower(pattern[p]) == lower(name[n]))) {
            ++n;
            ++p;
        } else if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (starP != std::string_view::npos) {
            // On a mismatch after a star, the star swallows one more name character and matching
            // restarts just past it. With "ab.cmp" against "*.CMP", the star grows over "a" and
            // then "b" until "." lines up, and the rest matches to the end.
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    // With the name used up, only trailing stars may remain, each matching an empty run; so an
    // empty name matches "*" but not "?".
    while (p < pattern.size() && pattern[p] == '*') {
        ++p;
    }
    return p == pattern.size();
}

bool sameWithoutCase(std::string_view a, std::string_view b) {
    // The sizes are compared first, which also keeps std::equal from reading past the end of b.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return lower(x) == lower(y); });
}

// The last part of a typed name: what follows its last "/".
std::string_view lastPartOf(std::string_view name) {
    const std::size_t slash = name.rfind('/');
    // A name ending in "/" gives an empty last part.
    return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

// ".CMP" of "*.CMP"; "" for a pattern without a dot.
std::string_view extensionOf(std::string_view pattern) {
    const std::size_t dot = pattern.find('.');
    // Everything from the first dot on, so a pattern with two dots keeps both.
    return dot == std::string_view::npos ? std::string_view() : pattern.substr(dot);
}

// The kind's extension written for the name part `stem`: in capitals when the
// stem has no small letters (SONG -> .CMP), else in small letters (song -> .cmp).
std::string extensionFor(std::string_view stem, std::string_view pattern) {
    std::string extension(extensionOf(pattern));
    // Only small letters count: "SONG1" has none and keeps the extension as the pattern spells it,
    // while "Song" has one and gets it in small letters.
    const bool hasSmall = std::any_of(stem.begin(), stem.end(), [](char c) {
        return std::islower(static_cast<unsigned char>(c)) != 0;
    });
    if (hasSmall) {
        std::transform(extension.begin(), extension.end(), extension.begin(), lower);
    }
    return extension;
}

platform::WORD dosErrorOf(const std::error_code& ec) {
    // A path with a file where a folder should be is reported as a missing path.
    if (ec == std::errc::not_a_directory) {
        return platform::dos::kPathNotFound;
    }
    // Other errno values pass through DosErrorFromErrno, except that file-not-found becomes
    // path-not-found, since what is missing here is a folder.
    const platform::WORD error = platform::DosErrorFromErrno(ec.value());
    return error == platform::dos::kFileNotFound ? platform::dos::kPathNotFound : error;
}

} // namespace

const std::vector<KindButton>& KindButtons() {
    // Built once on the first call and kept to program end, so the pointers FindKindButton returns
    // stay valid.
    static const std::vector<KindButton> buttons = {
        {kMidiKindButton, "&Std Midi File", sid::kMidiPattern, 1, 0x07},
        {kScoreKindButton, "&Vezadoro File", sid::kScorePattern, 3, 0x08},
        {kSongKindButton, "&Reelcord File", sid::kSongPattern, 4, 0x10},
        {kPlaylistKindButton, "&Ruze Dav File", sid::kPlaylistPattern, 5, 0x20},
    };
    return buttons;
}

const KindButton* FindKindButton(int id) {
    for (const KindButton& button : KindButtons()) {
        if (button.id == id) {
            return &button;
        }
    }
    return nullptr;
}

bool KindButtonShown(int id, platform::WORD typeMask) {
    const KindButton* button = FindKindButton(id);
    return button != nullptr && (typeMask & button->mask) != 0;
}

int FirstCheckedButton(int last, platform::WORD typeMask) {
    // Example: with last 212 and mask 0x08, bit 0x10 is clear; the scan skips the MIDI button
    // (0x07 & 0x08 is 0) and returns 211.
    if (KindButtonShown(last, typeMask)) {
        return last;
    }
    for (const KindButton& button : KindButtons()) {
        if ((typeMask & button.mask) != 0) {
            return button.id;
        }
    }
    return 0;
}

std::string KindPattern(int buttonId) {
    const KindButton* button = FindKindButton(buttonId);
    // The pattern is loaded from the string table on each call; an unknown id gives an empty
    // pattern, which MatchesPattern matches only to an empty name.
    return button == nullptr ? std::string() : std::string(LoadK3String(button->patternStringId));
}

int KindButtonOfKind(int kind) {
    switch (kind) {
    // Kinds 0 to 2 all share the MIDI button.
    case 0:
    case 1:
    case 2:
        return kMidiKindButton;
    case 3:
        return kScoreKindButton;
    case 4:
        return kSongKindButton;
    case 5:
        return kPlaylistKindButton;
    default:
        return 0;
    }
}

bool KindOffered(int kind, platform::WORD typeMask) {
    // An unknown kind maps to 0, which FindKindButton does not find, so it is never offered.
    const KindButton* button = FindKindButton(KindButtonOfKind(kind));
    return button != nullptr && (typeMask & button->mask) != 0;
}

bool MatchesPattern(std::string_view name, std::string_view pattern) {
    // An empty pattern counts as not starting with ".", so a dotted name fails it.
    if (!name.empty() && name.front() == '.' && (pattern.empty() || pattern.front() != '.')) {
        return false;
    }
    return matchFrom(name, pattern);
}

bool HasWildcards(std::string_view name) {
    return name.find_first_of("*?") != std::string_view::npos;
}

std::string CleanTypedName(std::string_view typed) {
    // Only spaces and tabs are trimmed; an all-blank entry gives an empty name.
    const auto first = typed.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = typed.find_last_not_of(" \t");
    std::string name(typed.substr(first, last - first + 1));
    std::replace(name.begin(), name.end(), '\\', '/');
    return name;
}

bool EndsAsFolder(std::string_view name) {
    return !name.empty() && name.back() == '/';
}

std::string WithKindExtension(std::string_view name, std::string_view pattern) {
    const std::string_view part = lastPartOf(name);
    // Only the last four characters are looked at. "song" gets ".cmp" for "*.CMP", and
    // "notes.backup" has no dot in "ckup", so it gets ".cmp" too.
    const std::string_view tail = part.size() > 4 ? part.substr(part.size() - 4) : part;
    // An empty last part, as in "dir/", is left alone rather than given a bare extension.
    if (part.empty() || tail.find('.') != std::string_view::npos) {
        return std::string(name);
    }
    return std::string(name) + extensionFor(part, pattern);
}

std::string NameForKind(std::string_view name, std::string_view pattern) {
    const std::string_view part = lastPartOf(name);
    const std::size_t dot = part.rfind('.');
    // A dot at position 0 marks a hidden name, not an extension, so ".mid" alone is not renamed.
    if (dot != std::string_view::npos && dot != 0) {
        const std::string_view extension = part.substr(dot);
        const std::string_view own = extensionOf(pattern);
        // The kind's own extension is skipped, so "song.rcd" under "*.RCD" falls through
        // unchanged. "Tune.Cmp" under "*.MID" matches the score button, loses ".Cmp" and gains
        // ".mid" because "Tune" has small letters.
        for (const KindButton& button : KindButtons()) {
            const std::string other = KindPattern(button.id);
            if (!sameWithoutCase(extensionOf(other), own) &&
                sameWithoutCase(extensionOf(other), extension)) {
                // The extension's length is cut off the end of the whole name, so any folder part
                // before it is kept.
                const std::string_view stem = name.substr(0, name.size() - extension.size());
                return std::string(stem) + extensionFor(part.substr(0, dot), pattern);
            }
        }
    }
    return WithKindExtension(name, pattern);
}

std::string HomeFolder() {
    const char* home = std::getenv("HOME");
    // HOME is taken only when it is an absolute path; unset, empty or relative values give "/".
    return (home != nullptr && home[0] == '/') ? std::string(home) : std::string("/");
}

std::string ResolveName(std::string_view name, const std::string& folder) {
    std::string full;
    // "~user" does not match here and is taken as a relative name inside folder.
    if (name == "~" || name.starts_with("~/")) {
        full = HomeFolder() + "/" + std::string(name.substr(1));
    } else if (name.starts_with("/")) {
        full = std::string(name);
    } else {
        full = folder + "/" + std::string(name);
    }
    // Lexical clean-up: no symbolic link is followed, as the old calls did not.
    std::vector<std::string> parts;
    std::size_t start = 0;
    // The bound is <= so the text after the last slash is read too; find returns npos there, and
    // min turns it into the end.
    while (start <= full.size()) {
        const std::size_t end = std::min(full.find('/', start), full.size());
        const std::string part = full.substr(start, end - start);
        // ".." drops the previous part and is ignored at the top, so "/.." gives "/". With folder
        // "/a/b" and name "../c//./d/", the result is "/a/c/d".
        if (part == "..") {
            if (!parts.empty()) {
                parts.pop_back();
            }
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string out;
    for (const std::string& part : parts) {
        out += "/" + part;
    }
    // The result always starts with "/", even when folder was relative.
    return out.empty() ? std::string("/") : out;
}

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        // A name with no slash lies in the current folder; "/x" gives "/" and "/a/b" gives "/a".
        return ".";
    }
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string LastPart(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string FindWithoutCase(const std::string& full) {
    std::error_code ec;
    // symlink_status does not follow links, so a dangling link still counts as present; an error
    // counts as absent and the scan below runs.
    if (fs::exists(fs::symlink_status(full, ec))) {
        return full;
    }
    const std::string wanted = LastPart(full);
    std::string found;
    fs::directory_iterator it(FolderOf(full), fs::directory_options::skip_permission_denied, ec);
    // A failing step ends the scan with whatever was found before it.
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() == wanted.size() &&
            std::equal(name.begin(), name.end(), wanted.begin(),
                       [](char a, char b) { return lower(a) == lower(b); })) {
            if (!found.empty()) {
                return full; // two candidates: neither is taken
            }
            found = it->path().string();
        }
    }
    return found.empty() ? full : found;
}

std::string EntryFolder(std::string_view entry) {
    // The root and home entries are checked before the bracket rule, which would otherwise turn
    // "[-/-]" into "-/-".
    if (entry == kRootEntry) {
        return "/";
    }
    if (entry == kHomeEntry) {
        return "~";
    }
    // Three characters is the least, so "[]" gives nothing rather than an empty folder.
    if (entry.size() < 3 || entry.front() != '[' || entry.back() != ']') {
        return {};
    }
    return std::string(entry.substr(1, entry.size() - 2));
}

FolderListing ListFolder(const std::string& folder, std::string_view pattern) {
    FolderListing listing;
    listing.folder = folder;
    std::error_code ec;
    fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
    // The folder could not be opened: ok stays false and both lists stay empty.
    if (ec) {
        listing.dosError = dosErrorOf(ec);
        return listing;
    }
    std::vector<std::string> subfolders;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        // An error from increment is seen at the top of the next turn; files gathered so far stay
        // in the listing, but ok stays false.
        if (ec) {
            listing.dosError = dosErrorOf(ec);
            return listing;
        }
        const std::string name = it->path().filename().string();
        std::error_code typeError;
        // status() follows links, so a link to a folder lists as a folder.
        const fs::file_status status = it->status(typeError);
        if (typeError) {
            continue; // a dangling link is neither
        }
        if (fs::is_directory(status)) {
            // Folders starting with "." are left out here, while files meet MatchesPattern's own
            // dot rule.
            if (name.front() != '.') {
                subfolders.push_back(name);
            }
        } else if (fs::is_regular_file(status) && MatchesPattern(name, pattern)) {
            listing.files.push_back(name);
        }
    }
    std::sort(listing.files.begin(), listing.files.end(), lessWithoutCase);
    std::sort(subfolders.begin(), subfolders.end(), lessWithoutCase);
    // The root gets no parent entry; the root and home entries always come last.
    if (folder != "/") {
        listing.folders.emplace_back("[..]");
    }
    for (const std::string& name : subfolders) {
        listing.folders.push_back("[" + name + "]");
    }
    listing.folders.emplace_back(kRootEntry);
    listing.folders.emplace_back(kHomeEntry);
    // ok is set only once the whole folder has been read.
    listing.ok = true;
    return listing;
}

} // namespace support::ui
