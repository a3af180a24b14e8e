// The clipboard over QClipboard. Each announced format is one QMimeData under
// our own MIME type whose bytes are built only when somebody asks for them
// (retrieveData), which is the old delayed rendering: the owner renders, the
// bytes travel as an envelope carrying the owner's window class, and they stay
// once rendered. When Qt drops our QMimeData because another program took the
// clipboard, the owner hears destroyClipboard().

#include "platform/clipboard.h"

#include <QByteArray>
#include <QClipboard>
#include <QGuiApplication>
#include <QMetaType>
#include <QMimeData>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <optional>

namespace platform {
namespace {

QString MimeType() {
    return QString::fromLatin1(kClipboardMimeType.data(),
                               static_cast<qsizetype>(kClipboardMimeType.size()));
}

class QtClipboard;

// Our data on the clipboard, rendered on demand.
class OwnedMimeData final : public QMimeData {
public:
    OwnedMimeData(QtClipboard& clipboard, ClipboardOwner& owner, UINT format, unsigned generation)
        : clipboard_(&clipboard), owner_(&owner), format_(format), generation_(generation) {}
    ~OwnedMimeData() override;

    QStringList formats() const override { return {MimeType()}; }
    bool hasFormat(const QString& mimeType) const override { return mimeType == MimeType(); }

    ClipboardOwner* owner() const { return owner_; }
    UINT format() const { return format_; }
    // The owner has ended: nothing more is rendered and nobody is told.
    void Detach() {
        owner_ = nullptr;
        clipboard_ = nullptr;
    }

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override;

private:
    QtClipboard* clipboard_;
    ClipboardOwner* owner_;
    UINT format_;
    unsigned generation_;
    mutable std::optional<QByteArray> rendered_;
};

class QtClipboard final : public Clipboard {
public:
    QtClipboard() : clipboard_(QGuiApplication::clipboard()) {}
    ~QtClipboard() override {
        if (current_ != nullptr) {
            current_->Detach();
        }
    }

    bool Announce(ClipboardOwner& owner, UINT format) override {
        ClipboardOwner* previous = current_ != nullptr ? current_->owner() : nullptr;
        if (current_ != nullptr) {
            current_->Detach(); // replaced by us: the old owner is told below, not twice
        }
        ++generation_;
        auto data = std::make_unique<OwnedMimeData>(*this, owner, format, generation_);
        current_ = data.get();
        clipboard_->setMimeData(data.release(), QClipboard::Clipboard);
        if (previous != nullptr && previous != &owner) {
            previous->destroyClipboard();
        }
        return true;
    }

    void Empty() override { clipboard_->clear(QClipboard::Clipboard); }

    bool IsFormatAvailable(UINT format) override { return Fetch(format).has_value(); }

    std::string OwnerClass() override {
        if (current_ != nullptr && current_->owner() != nullptr) {
            return std::string(current_->owner()->windowClass());
        }
        const QMimeData* data = clipboard_->mimeData(QClipboard::Clipboard);
        if (data == nullptr || !data->hasFormat(MimeType())) {
            return {};
        }
        auto envelope = Decode(data->data(MimeType()));
        return envelope ? envelope->windowClass : std::string();
    }

    std::optional<std::vector<std::uint8_t>> GetData(UINT format) override {
        auto envelope = Fetch(format);
        if (!envelope) {
            return std::nullopt;
        }
        return std::move(envelope->bytes);
    }

    void OwnerEnds(ClipboardOwner& owner) override {
        if (current_ == nullptr || current_->owner() != &owner) {
            return;
        }
        owner.renderAllFormats();
        current_->Detach();
        current_ = nullptr;
        // The owner's window is gone: leave nothing that names its file.
        clipboard_->clear(QClipboard::Clipboard);
    }

    bool Owns(const ClipboardOwner& owner) override {
        return current_ != nullptr && current_->owner() == &owner;
    }

    // Qt let go of our data (another program took the clipboard, or it was
    // cleared).
    void Dropped(unsigned generation) {
        if (current_ == nullptr || generation != generation_) {
            return;
        }
        ClipboardOwner* owner = current_->owner();
        current_ = nullptr;
        if (owner != nullptr) {
            owner->destroyClipboard();
        }
    }

private:
    static std::optional<ClipboardEnvelope> Decode(const QByteArray& bytes) {
        std::vector<std::uint8_t> raw(bytes.begin(), bytes.end());
        return DecodeClipboardEnvelope(raw);
    }

    std::optional<ClipboardEnvelope> Fetch(UINT format) {
        const QMimeData* data = clipboard_->mimeData(QClipboard::Clipboard);
        if (data == nullptr || !data->hasFormat(MimeType())) {
            return std::nullopt;
        }
        auto envelope = Decode(data->data(MimeType()));
        if (!envelope || envelope->format != format) {
            return std::nullopt;
        }
        return envelope;
    }

    QClipboard* clipboard_;
    OwnedMimeData* current_ = nullptr; // owned by Qt once set
    unsigned generation_ = 0;
};

OwnedMimeData::~OwnedMimeData() {
    if (clipboard_ != nullptr) {
        clipboard_->Dropped(generation_);
    }
}

QVariant OwnedMimeData::retrieveData(const QString& mimeType, QMetaType type) const {
    if (mimeType != MimeType()) {
        return QMimeData::retrieveData(mimeType, type);
    }
    if (!rendered_) {
        if (owner_ == nullptr) {
            return {};
        }
        auto bytes = owner_->renderFormat(format_);
        if (!bytes) {
            return {}; // nothing handed over: the reader finds no data
        }
        const auto envelope = EncodeClipboardEnvelope(owner_->windowClass(), format_, *bytes);
        rendered_ = QByteArray(reinterpret_cast<const char*>(envelope.data()),
                               static_cast<qsizetype>(envelope.size()));
    }
    return *rendered_;
}

} // namespace

std::unique_ptr<Clipboard> MakeQtClipboard() {
    if (QGuiApplication::instance() == nullptr) {
        return nullptr;
    }
    return std::make_unique<QtClipboard>();
}

} // namespace platform
