#include "sequencer/program/recent_files.h"

#include "platform/profile.h"

#include <algorithm>

namespace sequencer {
namespace {

std::string KeyOf(std::size_t index) {
    return "File" + std::to_string(index + 1);
}

} // namespace

RecentFiles::RecentFiles(std::string profile) : profile_(std::move(profile)) {}

void RecentFiles::Load() {
    paths_.clear();
    for (std::size_t i = 0; i < kRecentFilesKept; ++i) {
        std::string path =
            platform::GetPrivateProfileString(kRecentFilesSection, KeyOf(i), "", profile_);
        // A hand-edited file may leave gaps or list a song twice.
        if (!path.empty() && std::find(paths_.begin(), paths_.end(), path) == paths_.end()) {
            paths_.push_back(std::move(path));
        }
    }
}

bool RecentFiles::Add(const std::string& path) {
    if (path.empty()) {
        return true;
    }
    if (!paths_.empty() && paths_.front() == path) {
        return true; // already on top: nothing to write
    }
    std::erase(paths_, path);
    paths_.insert(paths_.begin(), path);
    if (paths_.size() > kRecentFilesKept) {
        paths_.resize(kRecentFilesKept);
    }
    return Save();
}

bool RecentFiles::Remove(const std::string& path) {
    if (std::erase(paths_, path) == 0) {
        return true;
    }
    return Save();
}

bool RecentFiles::Save() const {
    const std::string section(kRecentFilesSection);
    bool written = true;
    for (std::size_t i = 0; i < kRecentFilesKept; ++i) {
        const std::string key = KeyOf(i);
        // Keys past the end of a shorter list are removed, not left stale.
        const char* value = i < paths_.size() ? paths_[i].c_str() : nullptr;
        if (platform::WritePrivateProfileString(section.c_str(), key.c_str(), value,
                                                profile_.c_str()) == 0) {
            written = false;
        }
    }
    return written;
}

} // namespace sequencer
