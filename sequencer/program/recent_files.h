#pragma once
// The File menu's list of the songs opened or saved last, newest first, at
// most eight, kept in K3.INI's section [Reelcord Recent Files] as File1 ..
// File8 through the platform's profile calls. Each path is listed once: using
// a listed file again moves it to the top.
//
// Threads: the program thread only.

#include <string>
#include <string_view>
#include <vector>

namespace sequencer {

inline constexpr std::string_view kRecentFilesSection = "Reelcord Recent Files";
inline constexpr std::size_t kRecentFilesKept = 8;

class RecentFiles {
public:
    // `profile` names the profile file as the profile calls resolve it
    // (platform::kProfileName for K3.INI).
    explicit RecentFiles(std::string profile);

    // Reads the list from the profile; empty and duplicate keys are skipped.
    void Load();
    // Puts `path` at the top and writes the list back. False when the profile
    // could not be written (the list in memory is still updated).
    bool Add(const std::string& path);
    // Takes `path` off the list (a file that can no longer be opened) and
    // writes the list back; false when the profile could not be written.
    bool Remove(const std::string& path);

    const std::vector<std::string>& paths() const { return paths_; }

private:
    bool Save() const;

    std::string profile_;
    std::vector<std::string> paths_;
};

} // namespace sequencer
