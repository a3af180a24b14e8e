// The host services of a program without a window: timers its loop delivers,
// meter boxes that run their work at once, the file and help stand-ins, the
// message boxes passed to the installed port, and a host with one port
// replaced.

#include "support/host.h"
#include "support/scripted_file_choices.h"
#include "support/scripted_message_port.h"

#include <gtest/gtest.h>
#include <vector>

namespace support {
namespace {

TEST(LoopTimers, KeepWhichTimersRunWithTheirPeriods) {
    LoopTimers timers;
    EXPECT_FALSE(timers.running(1));
    EXPECT_EQ(timers.period(1), 0u);
    EXPECT_TRUE(timers.startTimer(1, 100));
    EXPECT_TRUE(timers.startTimer(2, 100));
    EXPECT_TRUE(timers.startTimer(1, 250)); // started again: the new period
    EXPECT_TRUE(timers.running(1));
    EXPECT_EQ(timers.period(1), 250u);
    timers.killTimer(2);
    timers.killTimer(9); // never started: nothing
    EXPECT_FALSE(timers.running(2));
    EXPECT_TRUE(timers.running(1));
}

// Reports 1, 2, ... of `total`; the step that reaches it ends the work.
class CountedWork final : public MeterWork {
public:
    explicit CountedWork(std::uint32_t total) : total_(total) {}
    bool Step() override { return ++done_ < total_; }
    std::uint32_t done() const override { return done_; }
    std::uint32_t total() const override { return total_; }

private:
    std::uint32_t done_ = 0;
    std::uint32_t total_;
};

TEST(InlineProgress, RunsAMeterBoxsWorkAtOnceAndKeepsEveryReport) {
    InlineProgress progress;
    CountedWork work(3);
    progress.runMeterWork(1, 45, work);
    EXPECT_EQ(work.done(), 3u);
    ASSERT_EQ(progress.reports.size(), 3u);
    EXPECT_EQ(progress.reports.front().done, 1u);
    EXPECT_EQ(progress.reports.back().done, 3u);
    EXPECT_EQ(progress.reports.back().total, 3u);

    // A box its owner ends returns at once; the owner's reports are kept.
    progress.runMeter(1, 44);
    progress.meterProgress(4, 1);
    progress.endMeter();
    EXPECT_EQ(progress.titles, (std::vector<int>{45, 44}));
    EXPECT_EQ(progress.reports.back().done, 1u);
    EXPECT_EQ(progress.reports.back().total, 4u);
}

TEST(InlineProgress, KeepsWhatTheDialogShowsAndHasNoMessageWaiting) {
    InlineProgress progress;
    progress.enableMainWindow(1, false);
    progress.createDialog(1, ProgressDialogView{"Title", "Loading..."}, [] {});
    EXPECT_FALSE(progress.mainEnabled);
    EXPECT_TRUE(progress.dialogShown);
    EXPECT_EQ(progress.dialog.caption, "Title");
    EXPECT_EQ(progress.dialog.text, "Loading...");
    EXPECT_FALSE(progress.dispatchOneMessage());
    progress.destroyDialog();
    progress.enableMainWindow(1, true);
    EXPECT_FALSE(progress.dialogShown);
    EXPECT_TRUE(progress.mainEnabled);
}

TEST(ScriptedFileChoices, AnswerInOrderThenCancelAndKeepWhatWasAsked) {
    ScriptedFileChoices files;
    files.then(4, "/songs/a.rcd");
    files.thenCancel();
    int button = 212;
    const auto first = files.chooseFileToOpen(1, 0x1F, button);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->kind, 4);
    EXPECT_EQ(first->path, "/songs/a.rcd");
    EXPECT_FALSE(files.chooseFileToSave(1, 0x10, button, "/songs/a.rcd").has_value());
    EXPECT_FALSE(files.chooseFileToOpen(1, 0x08, button).has_value()); // script used up
    EXPECT_EQ(files.openMasks, (std::vector<int>{0x1F, 0x08}));
    EXPECT_EQ(files.saveMasks, std::vector<int>{0x10});
    EXPECT_EQ(files.saveButtons, std::vector<int>{212});
    EXPECT_EQ(files.savePaths, std::vector<std::string>{"/songs/a.rcd"});
}

TEST(HeadlessHost, CancelsFilesKeepsHelpAndShowsBoxesThroughTheInstalledPort) {
    HeadlessHost host;
    int button = 211;
    EXPECT_FALSE(host.files().chooseFileToOpen(1, 0x1F, button).has_value());
    EXPECT_FALSE(host.files().chooseFileToSave(1, 0x08, button, "x.cmp").has_value());
    EXPECT_EQ(button, 211);

    EXPECT_FALSE(host.help().openHelp("K3MANUAL.HLP", 10200));
    host.help().closeHelp();
    const std::vector<NoHelpViewer::Request> asked{{"K3MANUAL.HLP", 10200}};
    EXPECT_EQ(host.helpRequests().asked, asked);
    EXPECT_EQ(host.helpRequests().closes, 1);

    EXPECT_TRUE(host.timers().startTimer(1, 100));
    EXPECT_TRUE(host.loopTimers().running(1));

    // Installed after the host was made, the script still hears its boxes.
    ScriptedMessagePort script;
    script.answer(IDNO);
    const MessageBoxView view = LayOutMessageBox(1, "Save?", "Question", nullptr, MB_YESNO);
    EXPECT_EQ(host.messageBoxes().show(view), IDNO);
    host.messageBoxes().showAbout(1, 2);
    ASSERT_EQ(script.shown.size(), 1u);
    EXPECT_EQ(script.shown[0].text, "Save?");
    ASSERT_EQ(script.about.size(), 1u);
    EXPECT_EQ(script.about[0].program, 2);
}

TEST(Host, WithReplacesOnePortAndKeepsTheOthers) {
    HeadlessHost headless;
    LoopTimers timers;
    InlineProgress progress;
    ScriptedFileChoices files;
    NoHelpViewer help;
    ScriptedMessagePort boxes;
    const Host base = headless;
    struct Case {
        const char* name;
        Host host;
        bool timers, progress, files, help, boxes; // replaced
    } cases[] = {
        {"timers", base.withTimers(timers), true, false, false, false, false},
        {"progress", base.withProgress(progress), false, true, false, false, false},
        {"files", base.withFiles(files), false, false, true, false, false},
        {"help", base.withHelp(help), false, false, false, true, false},
        {"message boxes", base.withMessageBoxes(boxes), false, false, false, false, true},
        {"two in a row", base.withFiles(files).withHelp(help), false, false, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(&c.host.timers(), c.timers ? &timers : &base.timers());
        EXPECT_EQ(&c.host.progress(),
                  c.progress ? static_cast<ProgressPort*>(&progress) : &base.progress());
        EXPECT_EQ(&c.host.files(), c.files ? static_cast<FileChoicePort*>(&files) : &base.files());
        EXPECT_EQ(&c.host.help(), c.help ? static_cast<HelpPort*>(&help) : &base.help());
        EXPECT_EQ(&c.host.messageBoxes(),
                  c.boxes ? static_cast<MessageBoxPort*>(&boxes) : &base.messageBoxes());
    }
    // The original is left as it was.
    EXPECT_EQ(&base.files(), &headless.files());
}

} // namespace
} // namespace support
