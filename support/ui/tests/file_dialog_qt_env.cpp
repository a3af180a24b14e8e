/*
 * Test helpers. TempTree makes a uniquely named temporary folder, fills it with small files whose
 * first bytes mark each kind, and removes it at the end. whenModalIsUp waits for a visible modal
 * widget, checking again on each zero-delay timer turn. rows reads a list widget's row texts,
 * finding the list by its id as the object name.
 */
#include "support/ui/tests/file_dialog_qt_env.h"

#include "platform/tests/offscreen_qt_env.h"

#include <QApplication>
#include <QListWidget>
#include <QTimer>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <random>

namespace support::ui::test {
namespace {} // namespace

TempTree::TempTree() {
    std::random_device seed;
    const auto base = std::filesystem::temp_directory_path();
    // create_directory returns false when the folder already exists, so another random suffix is
    // tried until a new folder is made.
    do {
        path_ = (base / ("file-dialog-test-" + std::to_string(seed()))).string();
    } while (!std::filesystem::create_directory(path_));
}

TempTree::~TempTree() {
    // The error_code overload keeps the destructor from throwing if removal fails.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

void TempTree::write(const std::string& name, Kind kind, int midiFormat) const {
    std::string bytes;
    const auto suite = [&bytes](const char* signature) {
        // Each suite kind is its four-byte signature followed by the same 24 fixed bytes.
        bytes = std::string(signature, 4) + std::string("\x06\x00\x00\x00\x1e\x00\x01\x00", 8) +
                std::string(16, '\0');
    };
    switch (kind) {
    case Kind::Song:
        suite("RLCD");
        break;
    case Kind::Score:
        suite("CMPS");
        break;
    case Kind::Playlist:
        suite("JKBX");
        break;
    case Kind::Midi:
        // midiFormat goes in as a single byte at offset 9.
        bytes = std::string("MThd\0\0\0\x06\0", 9) + static_cast<char>(midiFormat) +
                std::string("\0\x01\0\x78", 4) + std::string(8, '\0');
        break;
    case Kind::Text:
        bytes = "just some words, not a file of the suite\n";
        break;
    }
    // Binary mode writes the zero bytes exactly as they are.
    std::ofstream(at(name), std::ios::binary) << bytes;
}

void TempTree::makeFolder(const std::string& name) const {
    std::filesystem::create_directories(at(name));
}

void whenModalIsUp(std::function<void(QWidget* modal)> act, int turnsLeft) {
    // A zero-delay timer fires from whatever event loop is running, including a modal dialog's
    // exec loop. Each miss posts one more check, up to turnsLeft more times.
    QTimer::singleShot(0, [act = std::move(act), turnsLeft]() mutable {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal != nullptr && modal->isVisible()) {
            act(modal);
        } else if (turnsLeft > 0) {
            whenModalIsUp(std::move(act), turnsLeft - 1);
        } else {
            ADD_FAILURE() << "no modal dialog came up";
        }
    });
}

std::vector<std::string> rows(QWidget* dialog, int listId) {
    std::vector<std::string> out;
    auto* list = dialog->findChild<QListWidget*>(QString::number(listId));
    if (list == nullptr) {
        ADD_FAILURE() << "no list " << listId;
        return out;
    }
    for (int i = 0; i < list->count(); ++i) {
        out.push_back(list->item(i)->text().toStdString());
    }
    return out;
}

} // namespace support::ui::test
