#pragma once
// Private profile files (K3.INI): the three calls the suite reads and writes its
// configuration with. Sections and keys match without regard to case; a missing
// file, section or key yields the caller's default; writing one key keeps every
// other line, comment and blank line of the file exactly as it was.
//
// Threads: the program thread only (not used on any real-time path).

#include "platform/win_types.h"

#include <string>
#include <string_view>

namespace platform {

// The configuration file's name, as the programs pass it.
inline constexpr std::string_view kProfileName = "K3.INI";

// Looks for a profile file the way the suite's programs do: $SONAVEL_INI if set
// and `name` is K3.INI (used as given, even if the file does not exist yet; other
// profile names are never redirected by it), else a file named `name`
// (case-insensitive match) in the current directory, $XDG_CONFIG_HOME/sonavel/
// (default ~/.config/sonavel/), the installation's data folder, then each folder
// of $PATH. Returns the full path, or "" when none exists.
std::string FindProfileFile(std::string_view name = kProfileName);

// Where a new profile is written when none was found: $SONAVEL_INI if set, else
// $XDG_CONFIG_HOME/sonavel/K3.INI (default ~/.config/sonavel/K3.INI).
std::string DefaultProfilePath();

// The installation's data folder (drivers, manual, examples), compiled in and
// overridable with $SONAVEL_DATA_DIR.
std::string InstallDataDir();

// The folder the default K3.INI is taken from: $SONAVEL_DATA_DIR, else the
// first of the installed data folder (beside the running program, then the one
// compiled in) and, for a build that is not installed, its source tree's data/
// that holds a K3.INI; "" when none does.
std::string DefaultDataDir();

// What EnsureProfileFile found or did.
enum class ProfileStart {
    kFound,      // a K3.INI exists where FindProfileFile looks: nothing was done
    kNamed,      // $SONAVEL_INI names the file: it is used as it is, even missing
    kCopied,     // none but the installation's existed: the default was copied to
                 // DefaultProfilePath()
    kNoDefault,  // none existed and there is no default K3.INI to copy
    kCopyFailed, // the copy could not be written (the reason is in errno)
};

// Run once at a program's start: when $SONAVEL_INI is not set and no K3.INI
// exists anywhere the search looks but in the installation's data folder (whose
// K3.INI is then the default), copies `defaultIni` (DefaultDataDir()'s K3.INI when empty) to
// DefaultProfilePath(), creating the configuration folder, and forgets the
// remembered paths so every later read and write goes to the copy. The
// program says kCopied to its user once: the next start finds the copy.
ProfileStart EnsureProfileFile(std::string_view defaultIni = {});

// Resolves the `file` argument of the calls below: a name with a '/' is used as a
// path; a bare name is searched with FindProfileFile the first time and the full
// path found is remembered, so every later read and write of that name uses the
// same file. A bare name that is found nowhere resolves to DefaultProfilePath()
// when it is K3.INI (so a first write creates it there), else to "".
std::string ResolveProfilePath(std::string_view file);

// Forgets the remembered paths (tests, and the setup program after it moved a file).
void ResetProfileCache();

// Copies the value of [section] key into out (at most size-1 characters, always
// zero-terminated when size > 0) and returns the number of characters copied.
// A value is the text after '=', with surrounding blanks removed, one pair of
// matching surrounding quotes removed, and a comment starting with " ;" cut off.
// key == nullptr lists the section's keys, each zero-terminated, ending with an
// extra zero; section == nullptr lists the section names the same way. A list that
// does not fit is cut and closed with two zeros, and size-2 is returned. Duplicate
// sections and keys: the first one counts. When nothing is found, def (nullptr =
// "") is copied instead. A file that cannot be read, or is over 1 MiB, reads as
// missing.
DWORD GetPrivateProfileString(const char* section, const char* key, const char* def, char* out,
                              DWORD size, const char* file);

// Convenience form of the call above.
std::string GetPrivateProfileString(std::string_view section, std::string_view key,
                                    std::string_view def, std::string_view file);

// Reads a leading decimal number of [section] key ("330abc" gives 330, "-5" gives
// -5 as the unsigned wrap the old call gave); a value with no leading digit, or a
// missing key, gives def. Numbers beyond the int range saturate at INT_MAX/INT_MIN.
UINT GetPrivateProfileInt(const char* section, const char* key, int def, const char* file);

// Sets [section] key = value, creating the file, section or key as needed and
// keeping every other line. value == nullptr removes the key; key == nullptr
// removes the whole section (every copy of it). A value that would not read back
// as written (edge blanks, a ';' that looks like a comment) is written in quotes.
// The file is replaced atomically (temporary file beside it, then rename).
// Returns nonzero on success, 0 when the file cannot be read or written, or when
// a name or value cannot be stored (line breaks, '=' in a key, ']' in a section);
// the old file is then unchanged. section == nullptr (the old flush request)
// returns nonzero when key and value are nullptr too.
BOOL WritePrivateProfileString(const char* section, const char* key, const char* value,
                               const char* file);

} // namespace platform
