#include "platform/messages.h"
#include "support/message_box.h"
#include "support/scripted_message_port.h"

#include <gtest/gtest.h>

namespace support {
namespace {

struct ButtonRow {
    WORD style;
    BoxIcon icon;
    // label and result of the left, middle and right button; "" = hidden
    const char* labels[3];
    int results[3];
};

const ButtonRow kButtonRows[] = {
    {0x30, BoxIcon::Exclamation, {"", "&OK", ""}, {0, IDOK, 0}},
    {0x40, BoxIcon::Information, {"", "&OK", ""}, {0, IDOK, 0}},
    {0x21, BoxIcon::Question, {"&OK", "", "&Cancel"}, {IDOK, 0, IDCANCEL}},
    {0x23, BoxIcon::Question, {"&Yes", "&No", "&Cancel"}, {IDYES, IDNO, IDCANCEL}},
    {0x24, BoxIcon::Question, {"&Yes", "", "&No"}, {IDYES, 0, IDNO}},
    {0x12, BoxIcon::Stop, {"&OK", "&Cancel", "&Help"}, {IDOK, IDCANCEL, 0}},
    {0x05, BoxIcon::None, {"&OK", "&Cancel", "&Help"}, {IDOK, IDCANCEL, 0}},
};

TEST(MessageBoxLayout, ButtonsIconsAndResultsFollowTheStyle) {
    for (const ButtonRow& row : kButtonRows) {
        SCOPED_TRACE(testing::Message() << "style 0x" << std::hex << row.style);
        const MessageBoxView view = LayOutMessageBox(0, "t", "h", nullptr, row.style);
        EXPECT_EQ(view.icon, row.icon);
        for (int i = 0; i < 3; ++i) {
            const BoxButton& b = view.buttons[static_cast<std::size_t>(i)];
            const std::string expected = row.labels[i];
            EXPECT_EQ(b.visible, !expected.empty()) << "button " << i;
            if (b.visible) {
                EXPECT_EQ(b.label, expected) << "button " << i;
            }
            EXPECT_EQ(PressButton(view, i), row.results[i]) << "button " << i;
        }
    }
}

TEST(MessageBoxLayout, NullStringsLeaveTheirLinesEmpty) {
    const MessageBoxView view = LayOutMessageBox(0, nullptr, "Heading", nullptr, 0x30);
    EXPECT_EQ(view.heading, "Heading");
    EXPECT_EQ(view.text, "");
    EXPECT_EQ(view.extra, "");
    EXPECT_EQ(LayOutMessageBox(0, "a", "b", "c", 0x30).extra, "c");
}

TEST(MessageBoxLayout, CaptionAndIconComeFromTheMainWindowOfADialog) {
    const platform::HWND main =
        platform::CreateWindowHandle({0, "SV30REEL", "Sonavel Plus Reelcord - SONG.RCD", {}});
    const platform::HWND dialog = platform::CreateWindowHandle({main, "K3Dialog", "Tempo", {}});
    const platform::HWND inner = platform::CreateWindowHandle({dialog, "K3Dialog", "Inner", {}});
    for (const platform::HWND owner : {main, dialog, inner}) {
        const MessageBoxView view = LayOutMessageBox(owner, "t", "h", nullptr, 0x30);
        EXPECT_EQ(view.caption, "Sonavel Plus Reelcord - SONG.RCD");
        EXPECT_EQ(view.iconClass, "SV30REEL");
    }
    platform::DestroyWindowHandle(main);
}

TEST(MessageBoxPortTest, ScriptedAnswersAndAbsentUser) {
    ScriptedMessagePort port;
    port.answer(IDNO);
    port.answer(IDYES); // not on an OK box: the script is wrong, and it shows
    EXPECT_EQ(K3MESSAGEBOX(0, "Save?", "Warning!", nullptr, 0x23), IDNO);
    EXPECT_EQ(K3MESSAGEBOX(0, "Oops", "Error", nullptr, 0x30), kBoxFailed);
    // Unscripted: Cancel where there is one, else No, else OK.
    EXPECT_EQ(K3MESSAGEBOX(0, "", "", nullptr, 0x23), IDCANCEL);
    EXPECT_EQ(K3MESSAGEBOX(0, "", "", nullptr, 0x24), IDNO);
    EXPECT_EQ(K3MESSAGEBOX(0, "", "", nullptr, 0x30), IDOK);
    EXPECT_EQ(port.shown.size(), 5u);
}

} // namespace
} // namespace support
