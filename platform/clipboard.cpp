#include "platform/clipboard.h"

#include "platform/files.h"
#include "platform/le_bytes.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <sys/stat.h>

namespace platform {
namespace {

Clipboard* g_installed = nullptr;

// The longest window class an envelope may carry before its zero byte.
constexpr std::size_t kMaxClassLength = 64;

bool AllDigits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
        return std::isdigit(static_cast<unsigned char>(c)) != 0;
    });
}

// "<prefix>-<digits>-<digits>.TMP" with the prefix RCC or CPC.
bool IsClipboardFileName(std::string_view name) {
    constexpr std::string_view kSuffix = ".TMP";
    if (!name.ends_with(kSuffix) || name.size() < 4) {
        return false;
    }
    const std::string_view prefix = name.substr(0, 4);
    if (prefix != "RCC-" && prefix != "CPC-") {
        return false;
    }
    name.remove_prefix(4);
    name.remove_suffix(kSuffix.size());
    const std::size_t dash = name.find('-');
    if (dash == std::string_view::npos) {
        return false;
    }
    return AllDigits(name.substr(0, dash)) && AllDigits(name.substr(dash + 1));
}

} // namespace

// ---- LocalClipboard ---------------------------------------------------------------

void LocalClipboard::EmptyFor(const ClipboardOwner* newOwner) {
    ClipboardOwner* previous = owner_;
    owner_ = nullptr;
    foreignClass_.clear();
    entries_.clear();
    // The old system sent WM_DESTROYCLIPBOARD to the owner on every empty; an
    // owner taking the clipboard again is spared, so it keeps its file name.
    if (previous != nullptr && previous != newOwner) {
        previous->destroyClipboard();
    }
}

bool LocalClipboard::Announce(ClipboardOwner& owner, UINT format) {
    EmptyFor(&owner);
    owner_ = &owner;
    entries_.push_back(Entry{format, std::nullopt});
    return true;
}

void LocalClipboard::Empty() {
    EmptyFor(nullptr);
}

bool LocalClipboard::IsFormatAvailable(UINT format) {
    return std::any_of(entries_.begin(), entries_.end(),
                       [format](const Entry& e) { return e.format == format; });
}

std::string LocalClipboard::OwnerClass() {
    if (owner_ != nullptr) {
        return std::string(owner_->windowClass());
    }
    return foreignClass_;
}

std::optional<std::vector<std::uint8_t>> LocalClipboard::GetData(UINT format) {
    for (Entry& e : entries_) {
        if (e.format != format) {
            continue;
        }
        if (!e.bytes && owner_ != nullptr) {
            // Delayed rendering: the owner builds the data now and it stays.
            e.bytes = owner_->renderFormat(format);
        }
        return e.bytes;
    }
    return std::nullopt;
}

void LocalClipboard::OwnerEnds(ClipboardOwner& owner) {
    if (owner_ != &owner) {
        return;
    }
    owner.renderAllFormats();
    // Its window is gone: nobody owns what is left, and readers that go by the
    // owner's class find nothing to paste.
    owner_ = nullptr;
    entries_.clear();
}

void LocalClipboard::SetForeignData(std::string_view windowClass, UINT format,
                                    std::vector<std::uint8_t> bytes) {
    EmptyFor(nullptr);
    foreignClass_ = std::string(windowClass);
    entries_.push_back(Entry{format, std::move(bytes)});
}

// ---- The installed clipboard -------------------------------------------------------

void InstallClipboard(Clipboard* clipboard) {
    g_installed = clipboard;
}

Clipboard& SystemClipboard() {
    static LocalClipboard local;
    return g_installed != nullptr ? *g_installed : local;
}

// ---- Envelope ----------------------------------------------------------------------

std::vector<std::uint8_t> EncodeClipboardEnvelope(std::string_view windowClass, UINT format,
                                                  const std::vector<std::uint8_t>& bytes) {
    std::vector<std::uint8_t> out(windowClass.begin(), windowClass.end());
    out.push_back(0);
    std::uint8_t word[2];
    StoreLE16(word, static_cast<std::uint16_t>(format));
    out.insert(out.end(), word, word + 2);
    out.insert(out.end(), bytes.begin(), bytes.end());
    return out;
}

std::optional<ClipboardEnvelope> DecodeClipboardEnvelope(const std::vector<std::uint8_t>& data) {
    const std::size_t limit = std::min(data.size(), kMaxClassLength + 1);
    const auto zero = std::find(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(limit), 0);
    if (zero == data.begin() + static_cast<std::ptrdiff_t>(limit)) {
        return std::nullopt;
    }
    const std::size_t classLength = static_cast<std::size_t>(zero - data.begin());
    if (data.size() < classLength + 3) {
        return std::nullopt;
    }
    ClipboardEnvelope out;
    out.windowClass.assign(data.begin(), zero);
    out.format = LoadLE16(&data[classLength + 1]);
    out.bytes.assign(data.begin() + static_cast<std::ptrdiff_t>(classLength + 3), data.end());
    return out;
}

// ---- Clipboard file names ----------------------------------------------------------

bool IsClipboardFilePath(std::string_view path) {
    if (path.empty() || path.find('\0') != std::string_view::npos) {
        return false;
    }
    const std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) {
        return false;
    }
    if (!IsClipboardFileName(path.substr(slash + 1))) {
        return false;
    }
    // The folder must be the temporary folder itself, spelled as it is: no
    // "..", no other folder that merely ends the same way.
    const std::string folder = TempFolder();
    if (folder.empty() || path.substr(0, slash) != folder) {
        return false;
    }
    struct stat st {};
    const std::string full(path);
    // lstat: a link named like one of our files is not one of our files.
    if (::lstat(full.c_str(), &st) != 0) {
        return errno == ENOENT; // gone: the open reports it
    }
    return S_ISREG(st.st_mode) && st.st_uid == ::geteuid();
}

} // namespace platform
