#include "platform/profile.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <pwd.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#ifndef SONAVEL_INSTALL_DATA_DIR
#define SONAVEL_INSTALL_DATA_DIR "/usr/local/share/sonavel"
#endif
#ifndef SONAVEL_SOURCE_DATA_DIR
#define SONAVEL_SOURCE_DATA_DIR ""
#endif

namespace platform {
namespace {

// A configuration file is a few kilobytes; anything past this is not one of ours
// and is treated as unreadable rather than loaded into memory.
constexpr std::size_t kMaxProfileBytes = std::size_t{1} << 20;

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// ---------------------------------------------------------------------------
// Small text helpers. Profile names are ASCII; case folding is ASCII only so the
// result never depends on the process locale.

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
bool IsQuote(char c) {
    return c == '"' || c == '\'';
}

char FoldCase(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return FoldCase(x) == FoldCase(y);
           });
}

std::string FoldedCopy(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), FoldCase);
    return out;
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) {
        s.remove_prefix(1);
    }
    while (!s.empty() && IsBlank(s.back())) {
        s.remove_suffix(1);
    }
    return s;
}

// One pair of quotes around the whole value, with no such quote inside.
bool IsWhollyQuoted(std::string_view t) {
    return t.size() >= 2 && IsQuote(t.front()) && t.find(t.front(), 1) == t.size() - 1;
}

std::string_view Unquote(std::string_view t) {
    if (t.size() >= 2 && IsQuote(t.front()) && t.front() == t.back()) {
        return t.substr(1, t.size() - 2);
    }
    return t;
}

// The raw value inside `rest`, the text after '=': blanks trimmed and a comment
// cut off, quotes still on. A comment starts at a ';' that opens the value or
// follows a blank; a ';' glued to text ("a;b") is part of the value, and so is
// one inside a leading quoted part ("a ; b" ; note).
std::pair<std::size_t, std::size_t> ValueSpan(std::string_view rest) {
    std::size_t b = 0;
    std::size_t e = rest.size();
    while (b < e && IsBlank(rest[b])) {
        ++b;
    }
    while (e > b && IsBlank(rest[e - 1])) {
        --e;
    }
    const std::string_view t = rest.substr(b, e - b);
    std::size_t from = 0;
    if (!t.empty() && IsQuote(t.front())) {
        if (const std::size_t close = t.find(t.front(), 1); close != std::string_view::npos) {
            from = close + 1;
        }
    }
    for (std::size_t i = from; i < t.size(); ++i) {
        if (t[i] == ';' && (i == 0 || IsBlank(t[i - 1]))) {
            e = b + i;
            while (e > b && IsBlank(rest[e - 1])) {
                --e;
            }
            break;
        }
    }
    return {b, e};
}

// What a reader gets from the text after '='.
std::string_view ReadValue(std::string_view rest) {
    const auto [b, e] = ValueSpan(rest);
    return Unquote(rest.substr(b, e - b));
}

std::string Getenv(const char* name) {
    const char* v = std::getenv(name);
    return v != nullptr ? std::string(v) : std::string();
}

std::string JoinPath(std::string_view dir, std::string_view name) {
    std::string out(dir);
    if (!out.empty() && out.back() != '/') {
        out += '/';
    }
    out += name;
    return out;
}

std::string DirName(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string BaseName(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string CurrentDir() {
    std::vector<char> buf(256);
    while (::getcwd(buf.data(), buf.size()) == nullptr) {
        if (errno != ERANGE || buf.size() > (std::size_t{1} << 16)) {
            return "";
        }
        buf.resize(buf.size() * 2);
    }
    return buf.data();
}

bool IsRegularFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsDirectory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

class UniqueFd {
public:
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { Reset(); }
    int get() const { return fd_; }
    // Closes now and reports the result, which matters after writing.
    bool Close() {
        const int fd = fd_;
        fd_ = -1;
        return fd < 0 || ::close(fd) == 0;
    }

private:
    void Reset() {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    int fd_;
};

// ---------------------------------------------------------------------------
// Finding the file.

std::string HomeDir() {
    std::string home = Getenv("HOME");
    if (!home.empty()) {
        return home;
    }
    std::vector<char> buf(16384);
    struct passwd pw {};
    struct passwd* result = nullptr;
    if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &result) == 0 && result != nullptr &&
        result->pw_dir != nullptr) {
        return result->pw_dir;
    }
    return "";
}

// $XDG_CONFIG_HOME/sonavel, or ~/.config/sonavel. A relative $XDG_CONFIG_HOME is
// ignored, as the base-directory convention requires.
std::string ConfigDir() {
    std::string base = Getenv("XDG_CONFIG_HOME");
    if (base.empty() || base.front() != '/') {
        const std::string home = HomeDir();
        if (home.empty()) {
            return "";
        }
        base = JoinPath(home, ".config");
    }
    return JoinPath(base, "sonavel");
}

// A regular file in `dir` whose name is `name` without regard to case. An exact
// match wins; among several case variants the first in byte order is taken so
// the choice does not depend on directory order.
std::string FindInDir(const std::string& dir, std::string_view name) {
    if (dir.empty()) {
        return "";
    }
    std::string exact = JoinPath(dir, name);
    if (IsRegularFile(exact)) {
        return exact;
    }
    std::unique_ptr<DIR, int (*)(DIR*)> d(::opendir(dir.c_str()), ::closedir);
    if (!d) {
        return "";
    }
    std::vector<std::string> matches;
    while (const dirent* entry = ::readdir(d.get())) {
        if (EqualNoCase(entry->d_name, name) && IsRegularFile(JoinPath(dir, entry->d_name))) {
            matches.emplace_back(entry->d_name);
        }
    }
    if (matches.empty()) {
        return "";
    }
    return JoinPath(dir, *std::min_element(matches.begin(), matches.end()));
}

std::mutex g_cache_mutex;
std::map<std::string, std::string> g_cache; // folded bare name -> full path found

// Serialises read-modify-write cycles of this process so two writers on different
// threads cannot lose each other's key.
std::mutex g_write_mutex;

// ---------------------------------------------------------------------------
// Loading.

enum class LoadStatus { kOk, kMissing, kFailed };

struct Loaded {
    LoadStatus status = LoadStatus::kFailed;
    std::string text;
};

Loaded LoadProfile(const std::string& path) {
    if (path.empty()) {
        return {LoadStatus::kMissing, {}};
    }
    // O_NONBLOCK so that a FIFO under the profile's name cannot hang the program;
    // anything that is not a regular file is refused below.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (fd.get() < 0) {
        return {errno == ENOENT ? LoadStatus::kMissing : LoadStatus::kFailed, {}};
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
        static_cast<std::uintmax_t>(st.st_size) > kMaxProfileBytes) {
        return {};
    }
    Loaded out{LoadStatus::kOk, {}};
    char buf[8192];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return {};
        }
        if (n == 0) {
            break;
        }
        out.text.append(buf, static_cast<std::size_t>(n));
        // The file may have grown since fstat.
        if (out.text.size() > kMaxProfileBytes) {
            return {};
        }
    }
    return out;
}

// ---------------------------------------------------------------------------
// Parsing. Lines are views into the loaded text so that every line we do not
// touch is written back byte for byte.

enum class LineKind { kOther, kSection, kKey };

struct Line {
    std::string_view lead; // a UTF-8 byte-order mark on the first line, else empty
    std::string_view body; // the line without lead and end-of-line bytes
    std::string_view eol;  // "\n", "\r\n" or "" on a last line without one
    LineKind kind = LineKind::kOther;
    std::string_view name;       // section or key name, blanks trimmed
    std::size_t value_begin = 0; // the raw value inside body: quotes kept, comment cut
    std::size_t value_end = 0;
    int section = -1; // index of the section the line is in; -1 before any header
};

void LocateValue(Line& line, std::size_t eq) {
    const auto [b, e] = ValueSpan(line.body.substr(eq + 1));
    // An empty value sits right after '=' so that a new value written there keeps
    // the blank that separates it from a following comment.
    line.value_begin = b == e ? eq + 1 : eq + 1 + b;
    line.value_end = b == e ? eq + 1 : eq + 1 + e;
}

std::vector<Line> Parse(std::string_view text) {
    std::vector<Line> lines;
    int section = -1;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t nl = text.find('\n', pos);
        const std::size_t next = nl == std::string_view::npos ? text.size() : nl + 1;
        Line line;
        std::string_view body = text.substr(pos, next - pos);
        if (pos == 0 && body.starts_with(kUtf8Bom)) {
            line.lead = body.substr(0, kUtf8Bom.size());
            body.remove_prefix(kUtf8Bom.size());
        }
        std::size_t eol_len = 0;
        if (body.ends_with("\r\n")) {
            eol_len = 2;
        } else if (body.ends_with('\n')) {
            eol_len = 1;
        }
        line.eol = body.substr(body.size() - eol_len);
        line.body = body.substr(0, body.size() - eol_len);

        const std::string_view t = Trim(line.body);
        if (!t.empty() && t.front() == '[') {
            if (const std::size_t close = t.find(']'); close != std::string_view::npos) {
                line.kind = LineKind::kSection;
                line.name = Trim(t.substr(1, close - 1));
                ++section;
            }
        } else if (!t.empty() && t.front() != ';') {
            if (const std::size_t eq = line.body.find('='); eq != std::string_view::npos) {
                line.name = Trim(line.body.substr(0, eq));
                if (!line.name.empty()) {
                    line.kind = LineKind::kKey;
                    LocateValue(line, eq);
                }
            }
        }
        line.section = section;
        lines.push_back(line);
        pos = next;
    }
    return lines;
}

// The lines [header, end) of the first section called `name`.
struct SectionRange {
    std::size_t header;
    std::size_t end;
};

std::optional<SectionRange> FindSection(const std::vector<Line>& lines, std::string_view name) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].kind == LineKind::kSection && EqualNoCase(lines[i].name, name)) {
            std::size_t end = i + 1;
            while (end < lines.size() && lines[end].kind != LineKind::kSection) {
                ++end;
            }
            return SectionRange{i, end};
        }
    }
    return std::nullopt;
}

std::optional<std::size_t> FindKey(const std::vector<Line>& lines, SectionRange r,
                                   std::string_view key) {
    for (std::size_t i = r.header + 1; i < r.end; ++i) {
        if (lines[i].kind == LineKind::kKey && EqualNoCase(lines[i].name, key)) {
            return i;
        }
    }
    return std::nullopt;
}

std::string_view RawValue(const Line& line) {
    return line.body.substr(line.value_begin, line.value_end - line.value_begin);
}

// The value as the caller sees it. It ends at a NUL byte, as a C string would.
std::string DecodedValue(const Line& line) {
    const std::string_view v = Unquote(RawValue(line));
    return std::string(v.substr(0, v.find('\0')));
}

std::optional<std::string> LookupValue(std::string_view text, std::string_view section,
                                       std::string_view key) {
    const std::vector<Line> lines = Parse(text);
    const auto range = FindSection(lines, section);
    if (!range) {
        return std::nullopt;
    }
    const auto at = FindKey(lines, *range, key);
    if (!at) {
        return std::nullopt;
    }
    return DecodedValue(lines[*at]);
}

// Names in file order, each once (the first spelling met), cut at a NUL byte so
// they can go into a zero-separated list.
void AddDistinct(std::vector<std::string_view>& names, std::string_view name) {
    name = name.substr(0, name.find('\0'));
    const bool seen = std::any_of(names.begin(), names.end(),
                                  [&](std::string_view n) { return EqualNoCase(n, name); });
    if (!seen && !name.empty()) {
        names.push_back(name);
    }
}

std::vector<std::string_view> SectionNames(const std::vector<Line>& lines) {
    std::vector<std::string_view> names;
    for (const Line& line : lines) {
        if (line.kind == LineKind::kSection) {
            AddDistinct(names, line.name);
        }
    }
    return names;
}

std::vector<std::string_view> KeyNames(const std::vector<Line>& lines, SectionRange r) {
    std::vector<std::string_view> names;
    for (std::size_t i = r.header + 1; i < r.end; ++i) {
        if (lines[i].kind == LineKind::kKey) {
            AddDistinct(names, lines[i].name);
        }
    }
    return names;
}

// ---------------------------------------------------------------------------
// Copying into the caller's buffer.

DWORD CopyString(std::string_view s, char* out, DWORD size) {
    const std::size_t n = std::min<std::size_t>(s.size(), size - 1);
    std::memcpy(out, s.data(), n);
    out[n] = '\0';
    return static_cast<DWORD>(n);
}

// Zero-separated list with an extra zero at the end. When it does not fit, the
// last string is cut and followed by two zeros and size-2 is returned, which is
// how callers of the old call detect a short buffer.
DWORD CopyList(const std::vector<std::string_view>& items, char* out, DWORD size) {
    if (size < 2) {
        out[0] = '\0';
        return 0;
    }
    std::size_t pos = 0;
    for (std::string_view item : items) {
        if (pos + item.size() + 2 > size) {
            const std::size_t room = size - 2 > pos ? size - 2 - pos : 0;
            std::memcpy(out + pos, item.data(), room);
            out[size - 2] = '\0';
            out[size - 1] = '\0';
            return size - 2;
        }
        std::memcpy(out + pos, item.data(), item.size());
        pos += item.size();
        out[pos++] = '\0';
    }
    out[pos] = '\0';
    return static_cast<DWORD>(pos);
}

// ---------------------------------------------------------------------------
// Numbers.

// A leading decimal number with an optional sign, clamped to the int range so a
// runaway digit string cannot wrap around into a plausible small value.
std::optional<int> LeadingInt(std::string_view v) {
    std::size_t i = 0;
    while (i < v.size() && IsBlank(v[i])) {
        ++i;
    }
    bool negative = false;
    if (i < v.size() && (v[i] == '-' || v[i] == '+')) {
        negative = v[i] == '-';
        ++i;
    }
    if (i >= v.size() || !IsDigit(v[i])) {
        return std::nullopt;
    }
    const std::int64_t limit =
        negative ? -static_cast<std::int64_t>(INT_MIN) : static_cast<std::int64_t>(INT_MAX);
    std::int64_t magnitude = 0;
    for (; i < v.size() && IsDigit(v[i]); ++i) {
        magnitude = std::min(limit, magnitude * 10 + (v[i] - '0'));
    }
    return static_cast<int>(negative ? -magnitude : magnitude);
}

// ---------------------------------------------------------------------------
// Editing. Each edit returns the new file text, or nullopt when nothing changes.

// New lines follow the file's own convention, judged by its first line end.
std::string_view EolOf(std::string_view text) {
    const std::size_t nl = text.find('\n');
    return (nl != std::string_view::npos && nl > 0 && text[nl - 1] == '\r') ? "\r\n" : "\n";
}

// The text to put after '=' so that reading it back gives `v`. A value the reader
// would alter (edge blanks, something that looks like a comment) is quoted with a
// quote character it does not contain. A value the caller already wrapped in
// quotes is written as given, and its quotes are dropped on reading as the old
// call did.
std::string EncodeValue(std::string_view v) {
    if (IsWhollyQuoted(v)) {
        return std::string(v);
    }
    if (ReadValue(v) != v) {
        if (v.find('"') == std::string_view::npos) {
            return "\"" + std::string(v) + "\"";
        }
        if (v.find('\'') == std::string_view::npos) {
            return "'" + std::string(v) + "'";
        }
    }
    return std::string(v);
}

void AppendLine(std::string& out, const Line& line) {
    out += line.lead;
    out += line.body;
    out += line.eol;
}

std::optional<std::string> DeleteSection(std::string_view text, std::string_view section) {
    const std::vector<Line> lines = Parse(text);
    // Every copy goes, so that a later duplicate does not take the deleted one's place.
    std::vector<bool> doomed;
    for (const Line& line : lines) {
        if (line.kind == LineKind::kSection) {
            doomed.push_back(EqualNoCase(line.name, section));
        }
    }
    if (std::none_of(doomed.begin(), doomed.end(), [](bool d) { return d; })) {
        return std::nullopt;
    }
    std::string out;
    out.reserve(text.size());
    for (const Line& line : lines) {
        if (line.section < 0 || !doomed[static_cast<std::size_t>(line.section)]) {
            AppendLine(out, line);
        }
    }
    return out;
}

std::optional<std::string> DeleteKey(std::string_view text, std::string_view section,
                                     std::string_view key) {
    const std::vector<Line> lines = Parse(text);
    const auto range = FindSection(lines, section);
    if (!range || !FindKey(lines, *range, key)) {
        return std::nullopt;
    }
    // All copies within the section, so the key reads as missing afterwards.
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const bool doomed = i > range->header && i < range->end &&
                            lines[i].kind == LineKind::kKey && EqualNoCase(lines[i].name, key);
        if (!doomed) {
            AppendLine(out, lines[i]);
        }
    }
    return out;
}

std::optional<std::string> SetKey(std::string_view text, std::string_view section,
                                  std::string_view key, std::string_view value) {
    const std::vector<Line> lines = Parse(text);
    const std::string_view eol = EolOf(text);
    const std::string encoded = EncodeValue(value);
    const std::string new_key_line = std::string(key) + "=" + encoded + std::string(eol);

    std::string out;
    out.reserve(text.size() + new_key_line.size() + section.size() + 8);

    const auto range = FindSection(lines, section);
    if (!range) {
        out.assign(text);
        if (!out.empty() && out.back() != '\n') {
            out += eol;
        }
        if (!out.empty() && !lines.empty() && !Trim(lines.back().body).empty()) {
            out += eol; // a blank line between sections, as the file's writers do
        }
        out += "[" + std::string(section) + "]" + std::string(eol) + new_key_line;
        return out;
    }

    if (const auto at = FindKey(lines, *range, key)) {
        // Only the value changes: the key's spelling, the blanks around '=' and a
        // trailing comment stay as they were.
        const Line& line = lines[*at];
        std::string body(line.body.substr(0, line.value_begin));
        body += encoded;
        const std::string_view rest = line.body.substr(line.value_end);
        if (!encoded.empty() && rest.starts_with(';')) {
            body += ' ';
        }
        body += rest;
        if (body == line.body) {
            return std::nullopt;
        }
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (i == *at) {
                out += line.lead;
                out += body;
                out += line.eol;
            } else {
                AppendLine(out, lines[i]);
            }
        }
        return out;
    }

    // A new key goes after the section's last key line; in a section without keys,
    // after its last non-blank line. Either way trailing blank lines stay below it.
    std::size_t after = range->header;
    bool found_key = false;
    for (std::size_t i = range->header + 1; i < range->end; ++i) {
        if (lines[i].kind == LineKind::kKey) {
            after = i;
            found_key = true;
        } else if (!found_key && !Trim(lines[i].body).empty()) {
            after = i;
        }
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
        AppendLine(out, lines[i]);
        if (i == after) {
            if (lines[i].eol.empty()) {
                out += eol;
            }
            out += new_key_line;
        }
    }
    return out;
}

// ---------------------------------------------------------------------------
// Writing.

// Creates `dir` and any missing parents with mode 0700 (configuration folders
// are private to their user).
bool MakeDirs(const std::string& dir) {
    if (dir.empty() || IsDirectory(dir)) {
        return true;
    }
    if (!MakeDirs(DirName(dir))) {
        return false;
    }
    return ::mkdir(dir.c_str(), 0700) == 0 || (errno == EEXIST && IsDirectory(dir));
}

bool WriteAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Replaces the file's contents all at once: the new text goes into a temporary
// file beside it, which is renamed over the old one, so a reader (or a crash)
// sees either the old file or the new one, never half of each.
bool ReplaceFile(const std::string& path, std::string_view data) {
    // Write through a symbolic link rather than replacing the link itself.
    std::string target = path;
    if (std::unique_ptr<char, void (*)(void*)> real(::realpath(path.c_str(), nullptr), std::free);
        real) {
        target = real.get();
    }
    struct stat old {};
    const bool existed = ::stat(target.c_str(), &old) == 0;
    if (existed && !S_ISREG(old.st_mode)) {
        return false;
    }
    const std::string dir = DirName(target);
    if (!IsDirectory(dir)) {
        // Only our own configuration folder is created on demand; a missing folder
        // anywhere else is the caller's mistake and fails the write.
        const std::string config = ConfigDir();
        if (config.empty() || dir != config || !MakeDirs(dir)) {
            return false;
        }
    }

    static std::atomic<unsigned> counter{0};
    std::string tmp;
    int raw_fd = -1;
    for (int attempt = 0; attempt < 100 && raw_fd < 0; ++attempt) {
        // Built by appending: GCC 12 at -O3 warns falsely on "." + std::string.
        std::string name(".");
        name += BaseName(target);
        name += ".tmp-";
        name += std::to_string(::getpid());
        name += '-';
        name += std::to_string(counter++);
        tmp = JoinPath(dir, name);
        raw_fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (raw_fd < 0 && errno != EEXIST) {
            return false;
        }
    }
    UniqueFd fd(raw_fd);
    if (fd.get() < 0) {
        return false;
    }
    const bool ok = (!existed || ::fchmod(fd.get(), old.st_mode & 07777) == 0) &&
                    WriteAll(fd.get(), data) && ::fsync(fd.get()) == 0 && fd.Close() &&
                    ::rename(tmp.c_str(), target.c_str()) == 0;
    if (!ok) {
        ::unlink(tmp.c_str());
        return false;
    }
    // Make the rename itself durable; the new contents are already in place, so a
    // failure here is not worth failing the call for.
    UniqueFd dir_fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir_fd.get() >= 0) {
        ::fsync(dir_fd.get());
    }
    return true;
}

bool HasLineBreak(std::string_view s) {
    return s.find_first_of("\r\n") != std::string_view::npos;
}

bool ValidSectionName(std::string_view s) {
    return !s.empty() && !HasLineBreak(s) && s.find(']') == std::string_view::npos;
}

bool ValidKeyName(std::string_view k) {
    return !k.empty() && !HasLineBreak(k) && k.find('=') == std::string_view::npos &&
           k.front() != ';' && k.front() != '[';
}

} // namespace

// ---------------------------------------------------------------------------

std::string InstallDataDir() {
    std::string dir = Getenv("SONAVEL_DATA_DIR");
    return dir.empty() ? std::string(SONAVEL_INSTALL_DATA_DIR) : dir;
}

std::string DefaultDataDir() {
    if (std::string dir = Getenv("SONAVEL_DATA_DIR"); !dir.empty()) {
        return dir;
    }
    // An installed program finds its data beside itself (<prefix>/bin/x ->
    // <prefix>/share/sonavel) wherever the installation was moved; a build that
    // is not installed uses its source tree's data/, as it does for its drivers,
    // fonts and manual.
    std::string beside;
    std::array<char, PATH_MAX> self{};
    if (const ssize_t n = ::readlink("/proc/self/exe", self.data(), self.size() - 1); n > 0) {
        beside = JoinPath(DirName(DirName(std::string(self.data(), static_cast<std::size_t>(n)))),
                          "share/sonavel");
    }
    for (const std::string& dir :
         {beside, std::string(SONAVEL_INSTALL_DATA_DIR), std::string(SONAVEL_SOURCE_DATA_DIR)}) {
        if (!dir.empty() && IsRegularFile(JoinPath(dir, kProfileName))) {
            return dir;
        }
    }
    return "";
}

ProfileStart EnsureProfileFile(std::string_view defaultIni) {
    if (!Getenv("SONAVEL_INI").empty()) {
        return ProfileStart::kNamed;
    }
    std::string source(defaultIni);
    if (const std::string found = FindProfileFile(); !found.empty() && IsRegularFile(found)) {
        // The installation's own K3.INI is the default, not the user's file:
        // settings a program writes go to the user's copy, never into the
        // installation (where they could not be written anyway).
        const std::string install = InstallDataDir();
        if (install.empty() || DirName(found) != DirName(JoinPath(install, kProfileName))) {
            return ProfileStart::kFound;
        }
        source = found;
    }
    if (source.empty()) {
        const std::string dir = DefaultDataDir();
        source = dir.empty() ? std::string() : JoinPath(dir, kProfileName);
    }
    const Loaded loaded = LoadProfile(source);
    if (source.empty() || loaded.status != LoadStatus::kOk) {
        return ProfileStart::kNoDefault;
    }
    const std::string target = DefaultProfilePath();
    if (target.empty() || !ReplaceFile(target, loaded.text)) {
        return ProfileStart::kCopyFailed;
    }
    ResetProfileCache();
    return ProfileStart::kCopied;
}

std::string DefaultProfilePath() {
    if (std::string ini = Getenv("SONAVEL_INI"); !ini.empty()) {
        return ini;
    }
    const std::string dir = ConfigDir();
    return dir.empty() ? std::string() : JoinPath(dir, kProfileName);
}

std::string FindProfileFile(std::string_view name) {
    if (name.empty() || name.find('/') != std::string_view::npos) {
        return "";
    }
    if (EqualNoCase(name, kProfileName)) {
        if (std::string ini = Getenv("SONAVEL_INI"); !ini.empty()) {
            return ini;
        }
    }
    const std::string cwd = CurrentDir();
    std::vector<std::string> dirs{cwd, ConfigDir(), InstallDataDir()};
    const std::string path_var = Getenv("PATH");
    std::size_t pos = 0;
    while (pos <= path_var.size()) {
        const std::size_t colon = std::min(path_var.find(':', pos), path_var.size());
        std::string entry = path_var.substr(pos, colon - pos);
        // An empty entry means the current directory, which was searched first.
        if (!entry.empty()) {
            dirs.push_back(entry.front() == '/' || cwd.empty() ? entry : JoinPath(cwd, entry));
        }
        pos = colon + 1;
    }
    for (const std::string& dir : dirs) {
        if (std::string found = FindInDir(dir, name); !found.empty()) {
            return found;
        }
    }
    return "";
}

std::string ResolveProfilePath(std::string_view file) {
    if (file.empty()) {
        return "";
    }
    if (file.find('/') != std::string_view::npos) {
        return std::string(file);
    }
    const std::lock_guard lock(g_cache_mutex);
    const std::string key = FoldedCopy(file);
    if (const auto it = g_cache.find(key); it != g_cache.end()) {
        return it->second;
    }
    std::string found = FindProfileFile(file);
    if (!found.empty()) {
        g_cache.emplace(key, found);
        return found;
    }
    // Not remembered: once the first write has created the file, the next search
    // finds it (the default lies in the searched configuration folder).
    return EqualNoCase(file, kProfileName) ? DefaultProfilePath() : std::string();
}

void ResetProfileCache() {
    const std::lock_guard lock(g_cache_mutex);
    g_cache.clear();
}

DWORD GetPrivateProfileString(const char* section, const char* key, const char* def, char* out,
                              DWORD size, const char* file) {
    if (out == nullptr || size == 0) {
        return 0;
    }
    const std::string_view fallback = def != nullptr ? def : "";
    const Loaded loaded = LoadProfile(ResolveProfilePath(file != nullptr ? file : ""));
    const std::string_view text =
        loaded.status == LoadStatus::kOk ? std::string_view(loaded.text) : std::string_view();

    if (section == nullptr) {
        return CopyList(SectionNames(Parse(text)), out, size);
    }
    if (key == nullptr) {
        const std::vector<Line> lines = Parse(text);
        const auto range = FindSection(lines, section);
        const std::vector<std::string_view> keys =
            range ? KeyNames(lines, *range) : std::vector<std::string_view>{};
        if (!keys.empty()) {
            return CopyList(keys, out, size);
        }
        // Nothing to list: the default, still closed with the list's extra zero.
        const DWORD n = CopyString(fallback, out, size);
        if (n + 1 < size) {
            out[n + 1] = '\0';
        }
        return n;
    }
    const auto value = LookupValue(text, section, key);
    return CopyString(value ? std::string_view(*value) : fallback, out, size);
}

std::string GetPrivateProfileString(std::string_view section, std::string_view key,
                                    std::string_view def, std::string_view file) {
    const Loaded loaded = LoadProfile(ResolveProfilePath(file));
    if (loaded.status != LoadStatus::kOk) {
        return std::string(def);
    }
    auto value = LookupValue(loaded.text, section, key);
    return value ? std::move(*value) : std::string(def);
}

UINT GetPrivateProfileInt(const char* section, const char* key, int def, const char* file) {
    if (section == nullptr || key == nullptr) {
        return static_cast<UINT>(def);
    }
    const Loaded loaded = LoadProfile(ResolveProfilePath(file != nullptr ? file : ""));
    if (loaded.status != LoadStatus::kOk) {
        return static_cast<UINT>(def);
    }
    const auto value = LookupValue(loaded.text, section, key);
    const std::optional<int> number = value ? LeadingInt(*value) : std::nullopt;
    // The int-to-unsigned conversion is the modular one, so -5 reads as 0xFFFFFFFB.
    return static_cast<UINT>(number.value_or(def));
}

BOOL WritePrivateProfileString(const char* section, const char* key, const char* value,
                               const char* file) {
    if (section == nullptr) {
        // The old "flush your cache" request; every write here goes straight to disk.
        return (key == nullptr && value == nullptr) ? 1 : 0;
    }
    const std::string_view sect = Trim(section);
    const std::string_view k = key != nullptr ? Trim(key) : std::string_view();
    if (!ValidSectionName(sect) || (key != nullptr && !ValidKeyName(k)) ||
        (value != nullptr && HasLineBreak(value))) {
        return 0;
    }
    const std::string path = ResolveProfilePath(file != nullptr ? file : "");
    if (path.empty()) {
        return 0;
    }

    const std::lock_guard lock(g_write_mutex);
    const Loaded loaded = LoadProfile(path);
    if (loaded.status == LoadStatus::kFailed) {
        // Rewriting a file we could not read would lose its contents.
        return 0;
    }
    std::optional<std::string> edited;
    if (key == nullptr) {
        edited = DeleteSection(loaded.text, sect);
    } else if (value == nullptr) {
        edited = DeleteKey(loaded.text, sect, k);
    } else {
        edited = SetKey(loaded.text, sect, k, value);
    }
    if (!edited) {
        return 1; // already as asked: nothing to delete, or the same value
    }
    return ReplaceFile(path, *edited) ? 1 : 0;
}

} // namespace platform
