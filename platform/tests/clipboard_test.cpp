// The clipboard: owners, delayed rendering, emptying by another program, the
// envelope between processes, the clipboard-file name check, and the
// QClipboard-backed implementation on the offscreen platform.

#include "platform/clipboard.h"
#include "platform/files.h"
#include "platform/tests/private_tmpdir_env.h"

#include <QGuiApplication>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace platform {
namespace {

namespace fs = std::filesystem;

// Every run of this test program gets its own $TMPDIR, removed at the end.
const auto* const kTmpDir =
    ::testing::AddGlobalTestEnvironment(new platform::test::PrivateTmpDir("clipboard_test"));

// A real owner as an editor is one: it renders a fixed block and counts what
// it hears.
class TestOwner final : public ClipboardOwner {
public:
    explicit TestOwner(std::string cls, std::vector<std::uint8_t> block = {1, 2, 3})
        : class_(std::move(cls)), block_(std::move(block)) {}
    std::string_view windowClass() const override { return class_; }
    std::optional<std::vector<std::uint8_t>> renderFormat(UINT format) override {
        ++renders;
        if (format != CF_DSPTEXT || failRender) {
            return std::nullopt;
        }
        return block_;
    }
    void destroyClipboard() override { ++destroyed; }
    void renderAllFormats() override { ++renderedAll; }

    int renders = 0;
    int destroyed = 0;
    int renderedAll = 0;
    bool failRender = false;

private:
    std::string class_;
    std::vector<std::uint8_t> block_;
};

TEST(LocalClipboardTest, AnnouncedFormatIsRenderedOnceWhenFirstAskedFor) {
    LocalClipboard clip;
    TestOwner reel("SV30REEL");
    ASSERT_TRUE(clip.Announce(reel, CF_DSPTEXT));
    EXPECT_EQ(reel.renders, 0) << "delayed rendering: nothing is built before a reader asks";
    EXPECT_TRUE(clip.IsFormatAvailable(CF_DSPTEXT));
    EXPECT_FALSE(clip.IsFormatAvailable(1));
    EXPECT_EQ(clip.OwnerClass(), "SV30REEL");
    EXPECT_EQ(clip.GetData(CF_DSPTEXT), (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_EQ(clip.GetData(CF_DSPTEXT), (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_EQ(reel.renders, 1) << "rendered data stays on the clipboard";
    EXPECT_FALSE(clip.GetData(1).has_value());
}

TEST(LocalClipboardTest, AFailedRenderHandsNothingOver) {
    LocalClipboard clip;
    TestOwner reel("SV30REEL");
    reel.failRender = true;
    clip.Announce(reel, CF_DSPTEXT);
    EXPECT_FALSE(clip.GetData(CF_DSPTEXT).has_value());
}

TEST(LocalClipboardTest, AnotherOwnerOrAnEmptyTellsTheOwnerButRetakingDoesNot) {
    LocalClipboard clip;
    TestOwner reel("SV30REEL");
    TestOwner comp("SV30COMP");
    clip.Announce(reel, CF_DSPTEXT);
    clip.Announce(reel, CF_DSPTEXT);
    EXPECT_EQ(reel.destroyed, 0) << "the same owner keeps its file across Copies";
    clip.Announce(comp, CF_DSPTEXT);
    EXPECT_EQ(reel.destroyed, 1);
    EXPECT_EQ(clip.OwnerClass(), "SV30COMP");
    EXPECT_TRUE(clip.Owns(comp));
    EXPECT_FALSE(clip.Owns(reel));
    clip.Empty();
    EXPECT_EQ(comp.destroyed, 1);
    EXPECT_EQ(clip.OwnerClass(), "");
    EXPECT_FALSE(clip.IsFormatAvailable(CF_DSPTEXT));
}

TEST(LocalClipboardTest, ForeignDataReplacesTheOwnerAndCarriesItsClass) {
    LocalClipboard clip;
    TestOwner reel("SV30REEL");
    clip.Announce(reel, CF_DSPTEXT);
    clip.SetForeignData("Notepad", CF_DSPTEXT, {9});
    EXPECT_EQ(reel.destroyed, 1);
    EXPECT_EQ(clip.OwnerClass(), "Notepad");
    EXPECT_EQ(clip.GetData(CF_DSPTEXT), (std::vector<std::uint8_t>{9}));
}

TEST(LocalClipboardTest, AnOwnerEndingWhileOwningRendersAllAndLeavesNothing) {
    LocalClipboard clip;
    TestOwner reel("SV30REEL");
    TestOwner comp("SV30COMP");
    clip.Announce(reel, CF_DSPTEXT);
    clip.OwnerEnds(comp);
    EXPECT_EQ(comp.renderedAll, 0) << "only the owner hears render-all";
    clip.OwnerEnds(reel);
    EXPECT_EQ(reel.renderedAll, 1);
    EXPECT_EQ(reel.destroyed, 0);
    EXPECT_EQ(clip.OwnerClass(), "");
    EXPECT_FALSE(clip.IsFormatAvailable(CF_DSPTEXT));
}

TEST(ClipboardEnvelopeTest, RoundTripsAndRejectsWhatIsNoEnvelope) {
    const std::vector<std::uint8_t> block{5, 0, 0, 0, '/', 0};
    const auto bytes = EncodeClipboardEnvelope("SV30REEL", CF_DSPTEXT, block);
    const std::vector<std::uint8_t> head{'S', 'V', '3', '0', 'R', 'E', 'E', 'L', 0, 0x81, 0};
    ASSERT_GE(bytes.size(), head.size());
    EXPECT_TRUE(std::equal(head.begin(), head.end(), bytes.begin()));
    const auto back = DecodeClipboardEnvelope(bytes);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->windowClass, "SV30REEL");
    EXPECT_EQ(back->format, CF_DSPTEXT);
    EXPECT_EQ(back->bytes, block);

    const std::vector<std::vector<std::uint8_t>> bad{
        {},
        {'A', 'B'},                          // no zero
        {'A', 0, 0x81},                      // format cut short
        std::vector<std::uint8_t>(100, 'x'), // no zero within the class limit
    };
    for (const auto& b : bad) {
        EXPECT_FALSE(DecodeClipboardEnvelope(b).has_value()) << b.size();
    }
}

// ---- The name check for files named by a block ----------------------------------

std::string MakeFile(const std::string& path) {
    std::ofstream(path) << "x";
    return path;
}

TEST(ClipboardFilePathTest, AcceptsOnlyOurTemporaryClipboardFiles) {
    const std::string folder = TempFolder();
    ASSERT_FALSE(folder.empty());
    std::string rcc;
    ASSERT_NE(GetTempFileName("RCC", 0, rcc), 0u);
    std::string cpc;
    ASSERT_NE(GetTempFileName("CPC", 0, cpc), 0u);
    std::string rct;
    ASSERT_NE(GetTempFileName("RCT", 0, rct), 0u);
    const std::string outside = MakeFile(fs::path(folder).parent_path() / "RCC-1-1.TMP");
    const std::string sub = folder + "/sub";
    fs::create_directory(sub);
    const std::string inSub = MakeFile(sub + "/RCC-1-2.TMP");
    const std::string link = folder + "/RCC-1-3.TMP";
    fs::create_symlink("/etc/passwd", link);
    const std::string dir = folder + "/CPC-1-4.TMP";
    fs::create_directory(dir);
    const std::string odd = MakeFile(folder + "/RCC-1-x.TMP");

    struct Row {
        std::string path;
        bool accepted;
    };
    const std::vector<Row> rows{
        {rcc, true},
        {cpc, true},
        {folder + "/RCC-99999-7.TMP", true}, // fits but is gone: the open reports it
        {"/etc/passwd", false},
        {rct, false},     // a page file, not a clipboard file
        {outside, false}, // the right name in the wrong folder
        {inSub, false},
        {sub + "/../" + fs::path(rcc).filename().string(), false},
        {link, false}, // a link to somewhere else
        {dir, false},
        {odd, false},
        {fs::path(rcc).filename().string(), false}, // relative
        {"", false},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(IsClipboardFilePath(r.path), r.accepted) << r.path;
    }
}

// ---- QClipboard on the offscreen platform ------------------------------------------

TEST(QtClipboardTest, RendersOnDemandCarriesTheClassAndTellsTheOwnerWhenCleared) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "clipboard_tests";
    static char* argv[] = {name, nullptr};
    QGuiApplication app(argc, argv);

    std::unique_ptr<Clipboard> clip = MakeQtClipboard();
    ASSERT_NE(clip, nullptr);
    TestOwner reel("SV30REEL", {7, 0, 0, 0, 'p', 0});
    ASSERT_TRUE(clip->Announce(reel, CF_DSPTEXT));
    EXPECT_TRUE(clip->Owns(reel));
    EXPECT_EQ(reel.renders, 0);
    EXPECT_EQ(clip->OwnerClass(), "SV30REEL");
    EXPECT_TRUE(clip->IsFormatAvailable(CF_DSPTEXT));
    EXPECT_EQ(clip->GetData(CF_DSPTEXT), (std::vector<std::uint8_t>{7, 0, 0, 0, 'p', 0}));
    EXPECT_EQ(clip->GetData(CF_DSPTEXT), (std::vector<std::uint8_t>{7, 0, 0, 0, 'p', 0}));
    EXPECT_EQ(reel.renders, 1);

    // Copying again keeps the owner; another owner takes over and tells it.
    clip->Announce(reel, CF_DSPTEXT);
    EXPECT_EQ(reel.destroyed, 0);
    TestOwner comp("SV30COMP");
    clip->Announce(comp, CF_DSPTEXT);
    EXPECT_EQ(reel.destroyed, 1);
    EXPECT_EQ(clip->OwnerClass(), "SV30COMP");

    // Another program empties the clipboard.
    clip->Empty();
    EXPECT_EQ(comp.destroyed, 1);
    EXPECT_FALSE(clip->IsFormatAvailable(CF_DSPTEXT));
    EXPECT_EQ(clip->OwnerClass(), "");

    // The owner ends while owning it: render-all, and nothing is left behind.
    clip->Announce(reel, CF_DSPTEXT);
    clip->OwnerEnds(reel);
    EXPECT_EQ(reel.renderedAll, 1);
    EXPECT_FALSE(clip->IsFormatAvailable(CF_DSPTEXT));
    clip.reset();
}

} // namespace
} // namespace platform
