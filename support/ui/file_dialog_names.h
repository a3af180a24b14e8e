#pragma once
// The rules of the open and save dialogs that need no window: the kind buttons
// and their patterns, matching file names against a pattern, the save dialog's
// extension rule, turning a typed name into a full path, and listing a folder's
// files and subfolders.
//
// Linux in place of DOS: "/" separates folders (a typed "\" is taken as "/"),
// names match their patterns without regard to case (SONG.RCD and song.rcd both
// match "*.RCD"), and the drives of the old Directories list become two places,
// the file system's root "[-/-]" and the home folder "[-~-]". A name starting
// with "~" starts in the home folder.

#include "platform/win_types.h"

#include <string>
#include <string_view>
#include <vector>

namespace support::ui {

// The four kind buttons of the dialogs.
inline constexpr int kMidiKindButton = 210;
inline constexpr int kScoreKindButton = 211;
inline constexpr int kSongKindButton = 212;
inline constexpr int kPlaylistKindButton = 213;

struct KindButton {
    int id;
    const char* label;   // the radio button's text
    int patternStringId; // the pattern in the support library's string table
    int savedKind;       // what the save dialog returns for it
    platform::WORD mask; // the type-mask bits that show it
};

// Buttons in the order the dialog shows them.
const std::vector<KindButton>& KindButtons();
// The button `id`, or nullptr for an id that is not a kind button.
const KindButton* FindKindButton(int id);
// True when the type mask shows button `id`.
bool KindButtonShown(int id, platform::WORD typeMask);
// The button the dialog checks first: `last` when the mask shows it, else the
// first shown button; 0 when the mask shows none.
int FirstCheckedButton(int last, platform::WORD typeMask);
// "*.MID", "*.CMP", "*.RCD" or "*.JKB"; "" for another id.
std::string KindPattern(int buttonId);
// The button of a recognised file's kind: 210 for 0-2, 211 for 3, 212 for 4,
// 213 for 5; 0 for another kind.
int KindButtonOfKind(int kind);
// True when the type mask offers files of `kind` (a standard MIDI file for any
// of the bits 0x07).
bool KindOffered(int kind, platform::WORD typeMask);

// Case-insensitive match of a file name with "*" (any run) and "?" (one
// character). A leading "." of the name matches only a leading "." of the
// pattern, so hidden files stay out of "*" lists.
bool MatchesPattern(std::string_view name, std::string_view pattern);
bool HasWildcards(std::string_view name);
// A typed name with "\" turned into "/" and the spaces around it removed.
std::string CleanTypedName(std::string_view typed);
// True when the name ends with "/" (a folder to list).
bool EndsAsFolder(std::string_view name);

// The save dialog's rule: when the last four characters of the name's last
// part hold no ".", the kind's extension (".CMP" of "*.CMP") is added, in
// capitals when the part has no small letters (SONG -> SONG.CMP) and in small
// letters otherwise (song -> song.cmp). Other names stay as typed (A.B).
std::string WithKindExtension(std::string_view name, std::string_view pattern);
// The name the save dialog writes a file of the kind of `pattern` under: a
// name ending in another kind's extension (".MID", ".CMP", ".RCD", ".JKB", any
// case) gets the kind's own in its place, so that song bytes never land in a
// ".mid" (reunion.mid -> reunion.rcd, TUNE.MID -> TUNE.RCD); any other name
// goes through WithKindExtension.
std::string NameForKind(std::string_view name, std::string_view pattern);

// The full path of a typed name: "~" and "~/..." start in the home folder, a
// relative name in `folder`; "." and ".." parts and repeated slashes go.
// A trailing "/" is kept off ("/" alone stays).
std::string ResolveName(std::string_view name, const std::string& folder);
// The folder part and the last part of a full path.
std::string FolderOf(const std::string& path);
std::string LastPart(const std::string& path);

// The file a typed name stands for on a disk that tells case apart: `full`
// itself when it exists, else the one entry of its folder whose name equals
// the last part without regard to case (SONG.RCD typed finds song.rcd); `full`
// again when there is none, or more than one.
std::string FindWithoutCase(const std::string& full);

// The entries of the Directories list and the folder each stands for.
inline constexpr std::string_view kRootEntry = "[-/-]";
inline constexpr std::string_view kHomeEntry = "[-~-]";
// "[..]" -> "..", "[name]" -> "name", "[-/-]" -> "/", "[-~-]" -> "~"; "" for
// text that is not an entry.
std::string EntryFolder(std::string_view entry);

struct FolderListing {
    bool ok = false;
    platform::WORD dosError = 0;      // why it failed (2 not found, 3 path not found, 5 denied)
    std::string folder;               // the folder listed, a full path
    std::vector<std::string> files;   // names matching the pattern, sorted without case
    std::vector<std::string> folders; // "[..]", "[sub]" ..., then "[-/-]" and "[-~-]"
};

// Lists `folder` (a full path): regular files whose names match `pattern`, and
// the subfolders that are not hidden. Fails when the folder cannot be read.
FolderListing ListFolder(const std::string& folder, std::string_view pattern);

// The home folder ($HOME, or "/" without one).
std::string HomeFolder();

} // namespace support::ui
