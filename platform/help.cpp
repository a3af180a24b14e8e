#include "platform/help.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace platform {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kCommentOpen = "<!--";
constexpr std::string_view kCommentClose = "-->";
constexpr std::string_view kHelpKey = "help:";

std::string upper(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return out;
}

std::string_view trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

bool parseNumber(std::string_view text, int& number) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    return error == std::errc() && end == text.data() + text.size() && number >= 0;
}

std::string firstLine(std::string_view text) {
    return std::string(text.substr(0, text.find('\n')));
}

std::string titleOf(std::string_view text, const std::string& fallback) {
    std::istringstream lines{std::string(text)};
    std::string line;
    while (std::getline(lines, line)) {
        if (line.starts_with("# ")) {
            return std::string(trim(std::string_view(line).substr(2)));
        }
    }
    return fallback;
}

bool isFolder(const std::string& path) {
    std::error_code ec;
    return !path.empty() && fs::is_directory(path, ec);
}

} // namespace

std::vector<std::pair<std::string, int>> ParseHelpContexts(std::string_view line) {
    std::vector<std::pair<std::string, int>> contexts;
    line = trim(line);
    if (!line.starts_with(kCommentOpen) || !line.ends_with(kCommentClose)) {
        return contexts;
    }
    line = trim(
        line.substr(kCommentOpen.size(), line.size() - kCommentOpen.size() - kCommentClose.size()));
    if (!line.starts_with(kHelpKey)) {
        return contexts;
    }
    std::istringstream words{std::string(line.substr(kHelpKey.size()))};
    std::string word;
    while (words >> word) {
        std::string file(kManualHelpFile);
        std::string_view number = word;
        if (const auto colon = word.rfind(':'); colon != std::string::npos) {
            file = upper(std::string_view(word).substr(0, colon));
            number = std::string_view(word).substr(colon + 1);
        }
        int context = 0;
        if (parseNumber(number, context)) {
            contexts.emplace_back(file, context);
        }
    }
    return contexts;
}

std::string TopicBody(std::string_view text) {
    if (!ParseHelpContexts(firstLine(text)).empty()) {
        const auto end = text.find('\n');
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    }
    return std::string(text);
}

bool HelpManual::load(const std::string& folder) {
    topics_.clear();
    folder_.clear();
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) {
        return false;
    }
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) {
            return false;
        }
        if (it->path().extension() != ".md" || !it->is_regular_file(ec)) {
            continue;
        }
        std::ifstream in(it->path(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        const std::string body = text.str();
        HelpTopic topic;
        topic.path = it->path().string();
        topic.title = titleOf(body, it->path().filename().string());
        topic.contexts = ParseHelpContexts(firstLine(body));
        topics_.push_back(std::move(topic));
    }
    // A fixed order, so two topics claiming one context always resolve alike.
    std::sort(topics_.begin(), topics_.end(),
              [](const HelpTopic& a, const HelpTopic& b) { return a.path < b.path; });
    folder_ = folder;
    return true;
}

const HelpTopic* HelpManual::find(std::string_view helpFile, int context) const {
    const std::string file = helpFile.empty() ? std::string(kManualHelpFile) : upper(helpFile);
    for (const HelpTopic& topic : topics_) {
        for (const auto& [topicFile, number] : topic.contexts) {
            if (number == context && topicFile == file) {
                return &topic;
            }
        }
    }
    return nullptr;
}

const HelpTopic* HelpManual::topicFor(std::string_view helpFile, int context) const {
    const HelpTopic* topic = find(helpFile, context);
    return topic != nullptr ? topic : contents();
}

const HelpTopic* HelpManual::contents() const {
    return byFile(kContentsTopic);
}

const HelpTopic* HelpManual::byFile(std::string_view name) const {
    for (const HelpTopic& topic : topics_) {
        if (fs::path(topic.path).filename() == fs::path(name)) {
            return &topic;
        }
    }
    return nullptr;
}

std::string FindManualFolder() {
    std::vector<std::string> candidates;
    if (const char* env = std::getenv("SONAVEL_DOCS_DIR"); env != nullptr && env[0] != '\0') {
        candidates.emplace_back(env);
    }
    // An installed program finds the manual beside its own prefix, wherever
    // the installation was moved to.
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        candidates.push_back(
            (self.parent_path().parent_path() / "share/doc/sonavel/manual").string());
    }
#ifdef SONAVEL_INSTALL_DOCS_DIR
    candidates.emplace_back(SONAVEL_INSTALL_DOCS_DIR);
#endif
#ifdef SONAVEL_SOURCE_DOCS_DIR
    candidates.emplace_back(SONAVEL_SOURCE_DOCS_DIR);
#endif
    for (const std::string& folder : candidates) {
        if (isFolder(folder)) {
            return folder;
        }
    }
    return {};
}

} // namespace platform
