// The manual's topic map: context numbers read from the topics' first lines,
// and the fall-back to the contents.

#include "platform/help.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace platform {
namespace {

namespace fs = std::filesystem;
using Contexts = std::vector<std::pair<std::string, int>>;

std::string fileOf(const HelpTopic* topic) {
    // Compares by file name only, so expectations do not depend on the temporary folder's path; a
    // null topic prints as "(none)".
    return topic == nullptr ? std::string("(none)") : fs::path(topic->path).filename().string();
}

// A manual of a few topics in a temporary folder.
class SmallManual : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device seed;
        // A random suffix keeps parallel or repeated runs from sharing a folder.
        folder = (fs::temp_directory_path() / ("help-test-" + std::to_string(seed()))).string();
        fs::create_directory(folder);
        write("README.md", "# Contents\n\nEvery topic.\n");
        // Two bare numbers, which the parsing test shows default to K3MANUAL.HLP.
        write("files.md", "<!-- help: 10100 10110 -->\n# Files\n\nOpen and save.\n");
        // Names a context in a different help file; lower case here must still match K3_KELDA.HLP
        // lookups.
        write("extra.md", "<!-- help: k3_kelda.hlp:1 -->\n# Keldara\n");
        write("plain.md", "# No contexts\n");
        // Carries a valid context line but is not .md, so it must not become a topic.
        write("notes.txt", "<!-- help: 10200 -->\nnot a topic: not Markdown\n");
    }
    void TearDown() override { fs::remove_all(folder); }
    void write(const std::string& name, const std::string& text) const {
        // Binary mode keeps the text byte for byte, with no newline translation.
        std::ofstream(folder + "/" + name, std::ios::binary) << text;
    }

    std::string folder;
};

TEST(HelpContexts, FirstLineCommentNamesTheContexts) {
    struct Row {
        const char* line;
        Contexts contexts;
    } rows[] = {
        {"<!-- help: 10200 10210 -->", {{"K3MANUAL.HLP", 10200}, {"K3MANUAL.HLP", 10210}}},
        {"  <!--help: 900-->\r", {{"K3MANUAL.HLP", 900}}},
        {"<!-- help: K3_KELDA.HLP:1 10000 -->", {{"K3_KELDA.HLP", 1}, {"K3MANUAL.HLP", 10000}}},
        {"<!-- help: ten 12 -3 7x -->", {{"K3MANUAL.HLP", 12}}},
        {"Help context: 10200", {}},
        {"<!-- a note for writers -->", {}},
        {"# Title", {}},
        {"", {}},
    };
    for (const Row& row : rows) {
        // The rows show that leading spaces, a missing space after "<!--" and a trailing carriage
        // return are tolerated. Words, negative numbers and "7x" are skipped while valid numbers
        // on the same line still count, and any other first-line form yields no contexts.
        EXPECT_EQ(ParseHelpContexts(row.line), row.contexts) << row.line;
    }
    // Only a context comment on the first line is stripped; the same comment further down stays in
    // the body.
    EXPECT_EQ(TopicBody("<!-- help: 1 -->\n# T\ntext\n"), "# T\ntext\n");
    EXPECT_EQ(TopicBody("# T\n<!-- help: 1 -->\n"), "# T\n<!-- help: 1 -->\n");
}

TEST_F(SmallManual, ContextsFindTheirTopicsAndOthersTheContents) {
    HelpManual manual;
    ASSERT_TRUE(manual.load(folder));
    EXPECT_EQ(manual.topics().size(), 4u); // .md files only
    struct Row {
        const char* file;
        int context;
        const char* found; // find(): nullptr when no topic names it
        const char* shown; // topicFor()
    } rows[] = {
        {"K3MANUAL.HLP", 10100, "files.md", "files.md"},
        {"k3manual.hlp", 10110, "files.md", "files.md"},
        {"", 10100, "files.md", "files.md"},
        {"K3MANUAL.HLP", 10200, nullptr, "README.md"}, // named only by a .txt file
        {"K3MANUAL.HLP", 1, nullptr, "README.md"},
        {"K3_KELDA.HLP", 1, "extra.md", "extra.md"},
        {"K3_KELDA.HLP", 10100, nullptr, "README.md"},
        {"OTHER.HLP", 10100, nullptr, "README.md"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.file) + " " + std::to_string(row.context));
        EXPECT_EQ(fileOf(manual.find(row.file, row.context)), row.found ? row.found : "(none)");
        EXPECT_EQ(fileOf(manual.topicFor(row.file, row.context)), row.shown);
    }
    EXPECT_EQ(manual.byFile("files.md")->title, "Files");
    EXPECT_EQ(manual.byFile("plain.md")->title, "No contexts");

    HelpManual missing;
    // A folder that does not exist fails to load, and topicFor then has no contents topic to fall
    // back to, so it returns null.
    EXPECT_FALSE(missing.load(folder + "/nowhere"));
    EXPECT_EQ(missing.topicFor("K3MANUAL.HLP", 10100), nullptr);
}

TEST_F(SmallManual, TheDocsFolderComesFromTheEnvironmentFirst) {
    setenv("SONAVEL_DOCS_DIR", folder.c_str(), 1);
    EXPECT_EQ(FindManualFolder(), folder);
    // A setting that names no folder is passed over.
    setenv("SONAVEL_DOCS_DIR", (folder + "/nowhere").c_str(), 1);
    // Only checks that the non-existent path is not returned, not what is found instead. The
    // variable is cleared afterwards so later tests do not inherit it.
    EXPECT_NE(FindManualFolder(), folder + "/nowhere");
    unsetenv("SONAVEL_DOCS_DIR");
}

} // namespace
} // namespace platform
