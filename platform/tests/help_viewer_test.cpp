// The help viewer on the offscreen platform over the real manual: help calls
// open the topic of their context, unknown contexts the contents, and the
// viewer's own buttons and links move between topics.

#include "platform/help.h"
#include "platform/help_viewer.h"
#include "platform/tests/offscreen_qt_env.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace platform {
namespace {

// Reports "(nothing)" when no viewer or topic is open, so a failed open shows up as a mismatch
// rather than a null dereference.
std::string shownFile() {
    HelpViewer* viewer = CurrentHelpViewer();
    if (viewer == nullptr || viewer->currentTopic() == nullptr) {
        return "(nothing)";
    }
    return std::filesystem::path(viewer->currentTopic()->path).filename().string();
}

class HelpViewerTest : public ::testing::Test {
protected:
    // SONAVEL_TEST_MANUAL_DIR is supplied at build time, and pointing the environment at it makes
    // every test read the real manual.
    void SetUp() override { setenv("SONAVEL_DOCS_DIR", SONAVEL_TEST_MANUAL_DIR, 1); }
    // The viewer goes with each test, before the program's QApplication does.
    void TearDown() override {
        CloseHelp();
        // Runs the queued deleteLater deletions now, since otherwise they would wait for an event
        // loop the test never runs.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

TEST_F(HelpViewerTest, HelpCallsOpenTheTopicOfTheirContext) {
    struct Row {
        const char* file;
        int context;
        const char* topic;
    } rows[] = {
        {"K3MANUAL.HLP", 10000, "sequencer.md"},
        {"K3MANUAL.HLP", 10100, "sequencer-files.md"},
        {"K3MANUAL.HLP", 10200, "sequencer-track-list.md"},
        {"K3MANUAL.HLP", 10300, "sequencer-editing.md"},
        {"K3MANUAL.HLP", 10400, "sequencer-goto.md"},
        {"K3MANUAL.HLP", 10500, "sequencer-step-recording.md"},
        {"K3MANUAL.HLP", 10600, "sequencer-options.md"},
        {"K3MANUAL.HLP", 10700, "sequencer-event-list.md"},
        {"", 900, "using-help.md"},           // the sequencer's help on help
        {"K3MANUAL.HLP", 10999, "README.md"}, // no topic: the contents
        {"K3_KELDA.HLP", 1, "README.md"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.context));
        // Each call reuses the open viewer and replaces its topic, so the rows need no cleanup
        // between them.
        ASSERT_TRUE(OpenHelp(row.file, row.context));
        EXPECT_EQ(shownFile(), row.topic);
        HelpViewer* viewer = CurrentHelpViewer();
        EXPECT_TRUE(viewer->isVisible());
        // The topic starts with its title: the context comment is not shown.
        const QString text = viewer->browser()->toPlainText();
        // Compares only the first line of the rendered plain text with the parsed title.
        EXPECT_EQ(text.section(QLatin1Char('\n'), 0, 0).toStdString(),
                  viewer->currentTopic()->title);
    }
}

TEST_F(HelpViewerTest, WinHelpCommandsMapOntoTheViewer) {
    ASSERT_TRUE(WinHelp(0, "K3MANUAL.HLP", HELP_CONTEXT, 10700));
    EXPECT_EQ(shownFile(), "sequencer-event-list.md");
    ASSERT_TRUE(WinHelp(0, "K3MANUAL.HLP", HELP_HELPONHELP, 0));
    EXPECT_EQ(shownFile(), "using-help.md");
    ASSERT_TRUE(WinHelp(0, "K3MANUAL.HLP", HELP_CONTENTS, 0));
    EXPECT_EQ(shownFile(), "README.md");
    // After HELP_SETINDEX, Contents shows that context's topic.
    ASSERT_TRUE(WinHelp(0, "K3MANUAL.HLP", HELP_SETINDEX, 10000));
    ASSERT_TRUE(WinHelp(0, "K3MANUAL.HLP", HELP_CONTENTS, 0));
    EXPECT_EQ(shownFile(), "sequencer.md");
    // Its result is not checked.
    WinHelp(0, "K3MANUAL.HLP", HELP_SETINDEX, 0);
    // A command value the mapping does not handle makes WinHelp return false.
    EXPECT_FALSE(WinHelp(0, "K3MANUAL.HLP", 0x00FF, 0));
}

TEST_F(HelpViewerTest, LinksBackAndForwardWalkTheTopics) {
    ASSERT_TRUE(HelpContents());
    HelpViewer* viewer = CurrentHelpViewer();
    auto* back = viewer->findChild<QPushButton*>("back");
    auto* forward = viewer->findChild<QPushButton*>("forward");
    auto* contents = viewer->findChild<QPushButton*>("contents");

    // Emitting the browser's signal directly stands in for a user clicking a link, without needing
    // rendered geometry.
    emit viewer->browser()->anchorClicked(QUrl(QStringLiteral("sequencer-files.md")));
    EXPECT_EQ(shownFile(), "sequencer-files.md");
    // The "#mute" fragment does not stop the file from being found.
    emit viewer->browser()->anchorClicked(QUrl(QStringLiteral("sequencer-track-list.md#mute")));
    EXPECT_EQ(shownFile(), "sequencer-track-list.md");
    emit viewer->browser()->anchorClicked(QUrl(QStringLiteral("no-such-topic.md")));
    EXPECT_EQ(shownFile(), "sequencer-track-list.md"); // stays

    // Back returns to sequencer-files.md, which shows the failed link added no history entry.
    QTest::mouseClick(back, Qt::LeftButton);
    EXPECT_EQ(shownFile(), "sequencer-files.md");
    QTest::mouseClick(forward, Qt::LeftButton);
    EXPECT_EQ(shownFile(), "sequencer-track-list.md");
    // Forward is disabled at the newest history entry.
    EXPECT_FALSE(forward->isEnabled());
    QTest::mouseClick(contents, Qt::LeftButton);
    EXPECT_EQ(shownFile(), "README.md");
    // Opening the contents from the button adds a history entry, so back stays available.
    EXPECT_TRUE(back->isEnabled());
}

TEST_F(HelpViewerTest, EveryLinkBetweenTopicsLeadsToATopic) {
    ASSERT_TRUE(HelpContents());
    const HelpManual& manual = CurrentHelpViewer()->manual();
    for (const HelpTopic& topic : manual.topics()) {
        HelpViewer* viewer = CurrentHelpViewer();
        viewer->showTopic(topic);
        QTextDocument* document = viewer->browser()->document();
        // Walks every text fragment of the rendered topic, because links exist only as character
        // formats with an anchorHref.
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QString href = it.fragment().charFormat().anchorHref();
                // Skips links with a scheme, such as web addresses, which are not topics in the
                // manual.
                if (href.isEmpty() || href.contains(QStringLiteral("://"))) {
                    continue;
                }
                // Keeps only the last path segment, which drops folders and the fragment, because
                // byFile looks topics up by bare file name.
                const QString name = QUrl(href).path().section(QLatin1Char('/'), -1);
                if (name.endsWith(QStringLiteral(".md"))) {
                    EXPECT_NE(manual.byFile(name.toStdString()), nullptr)
                        << std::filesystem::path(topic.path).filename() << " links to "
                        << name.toStdString();
                }
            }
        }
    }
}

} // namespace
} // namespace platform
