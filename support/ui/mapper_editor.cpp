#include "support/ui/mapper_editor.h"

#include "platform/messages.h"
#include "platform/mmsystem.h"
#include "support/string_table.h"
#include "support/ui/k3_controls.h"
#include "support/ui/mapper_file.h"
#include "support/ui/small_dialog_rules.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <fstream>
#include <sstream>

namespace support::ui {
namespace {

namespace mm = platform::mm;

constexpr int kMapperNameString = 103; // "Midi Mapper"

// What EDITMIDIMAPPER keeps between its two calls.
struct LaunchState {
    QPointer<MapperEditor> editor;
    platform::HWND caller = 0;
    bool wasOpen = false; // the editor was already up at the first call
    bool opened = false;  // the first call opened it
    QMetaObject::Connection closing;
};

LaunchState& Launch() {
    static LaunchState state;
    return state;
}

QString text(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// The output devices as "n: name", device 0 first.
QStringList DeviceNames() {
    QStringList names;
    const platform::UINT count = platform::midiOutGetNumDevs();
    for (platform::UINT d = 0; d < count; ++d) {
        platform::MIDIOUTCAPS caps;
        const bool named =
            platform::midiOutGetDevCaps(d, &caps, sizeof caps) == platform::MMSYSERR_NOERROR;
        names << QStringLiteral("%1: %2").arg(d).arg(named ? QString::fromLocal8Bit(caps.szPname)
                                                           : QStringLiteral("?"));
    }
    return names;
}

} // namespace

MapperEditor::MapperEditor(std::string path, QWidget* parent)
    : QWidget(parent, Qt::Window), path_(std::move(path)),
      status_(new K3Static(kMapperStatusId, QString(), this)) {
    setWindowTitle(text(LoadK3String(kMapperNameString)));
    setAttribute(Qt::WA_DeleteOnClose);
    const QStringList devices = DeviceNames();
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Channel"), this), 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("Output device"), this), 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Played on"), this), 0, 2);
    for (int c = 1; c <= 16; ++c) {
        auto* device = new QComboBox(this);
        device->setObjectName(QString::number(kMapperDeviceBase + c));
        device->addItem(QStringLiteral("none"), mm::kChannelNotPlayed);
        for (int d = 0; d < devices.size(); ++d) {
            device->addItem(devices[d], d);
        }
        auto* channel = new QComboBox(this);
        channel->setObjectName(QString::number(kMapperChannelBase + c));
        for (int k = 1; k <= 16; ++k) {
            channel->addItem(QString::number(k), k - 1);
        }
        grid->addWidget(new QLabel(QString::number(c), this), c, 0);
        grid->addWidget(device, c, 1);
        grid->addWidget(channel, c, 2);
    }
    auto* ok = new K3Button(1, QStringLiteral("&Ok"), this);
    auto* cancel = new K3Button(2, QStringLiteral("&Cancel"), this);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, [this] {
        if (save()) {
            close();
        }
    });
    connect(cancel, &QPushButton::clicked, this, &QWidget::close);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* column = new QVBoxLayout(this);
    column->addLayout(grid);
    column->addWidget(status_);
    column->addLayout(buttons);
    load();
}

QComboBox* MapperEditor::deviceBox(int channel) const {
    return findChild<QComboBox*>(QString::number(kMapperDeviceBase + channel));
}

QComboBox* MapperEditor::channelBox(int channel) const {
    return findChild<QComboBox*>(QString::number(kMapperChannelBase + channel));
}

void MapperEditor::load() {
    mm::MapperTable table;
    std::ifstream in(path_, std::ios::binary);
    if (in) {
        std::ostringstream content;
        content << in.rdbuf();
        if (mm::ParseMapperTable(content.str(), &table) != platform::MMSYSERR_NOERROR) {
            status_->setText(QStringLiteral(
                "The mapper file could not be understood; OK replaces it with this table."));
        }
    }
    setTable(table);
}

void MapperEditor::setTable(const mm::MapperTable& table) {
    for (int c = 1; c <= 16; ++c) {
        const mm::ChannelRoute& r = table.routes[static_cast<std::size_t>(c - 1)];
        QComboBox* device = deviceBox(c);
        int at = device->findData(r.device);
        if (at < 0) {
            // A device the file names that is not attached now stays chosen.
            device->addItem(QStringLiteral("%1: (not present)").arg(r.device), r.device);
            at = device->count() - 1;
        }
        device->setCurrentIndex(at);
        channelBox(c)->setCurrentIndex(r.channel);
    }
}

mm::MapperTable MapperEditor::table() const {
    mm::MapperTable table;
    for (int c = 1; c <= 16; ++c) {
        mm::ChannelRoute& r = table.routes[static_cast<std::size_t>(c - 1)];
        r.device = deviceBox(c)->currentData().toInt();
        r.channel = static_cast<std::uint8_t>(channelBox(c)->currentData().toInt());
    }
    return table;
}

QString MapperEditor::status() const {
    return status_->text();
}

bool MapperEditor::save() {
    if (!SaveMapperTable(table(), path_)) {
        status_->setText(QStringLiteral("The mapper file could not be written: ") +
                         QString::fromStdString(path_));
        return false;
    }
    return true;
}

void MapperEditor::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    if (event->isAccepted() && !closing_) {
        closing_ = true;
        emit closed();
    }
}

platform::WORD EDITMIDIMAPPER(platform::HWND window) {
    LaunchState& s = Launch();
    if (s.opened || s.wasOpen) {
        // Second call, after the editor closed.
        QObject::disconnect(s.closing);
        if (s.opened && !s.editor.isNull()) {
            s.editor->close();
        }
        s.caller = 0;
        s.wasOpen = false;
        s.opened = false;
        return 0;
    }
    if (MapperNameBlock().empty()) {
        return 1;
    }
    s.caller = window;
    if (!s.editor.isNull()) {
        s.wasOpen = true;
    } else {
        s.editor = new MapperEditor(mm::MapperFilePath());
        s.opened = true;
    }
    QObject::disconnect(s.closing);
    s.closing = QObject::connect(s.editor.data(), &MapperEditor::closed, [] {
        platform::PostMessage(Launch().caller, kMapperClosedMessage, 0, 0);
    });
    s.editor->show();
    s.editor->raise();
    s.editor->activateWindow();
    return 0;
}

MapperEditor* OpenMapperEditor() {
    return Launch().editor.data();
}

void ResetMapperLaunchForTests() {
    LaunchState& s = Launch();
    QObject::disconnect(s.closing);
    if (!s.editor.isNull()) {
        delete s.editor.data();
    }
    s.caller = 0;
    s.wasOpen = false;
    s.opened = false;
}

} // namespace support::ui
