#include "support/dialog_port.h"

#include <gtest/gtest.h>

namespace support {
namespace {

// A one-field dialog that accepts 1..10.
class RangeDialog final : public DialogModel {
public:
    int templateId() const override { return 900; }
    DialogCheck ok() override {
        ++checks;
        const auto n = field.number();
        if (!n || *n < 1 || *n > 10) {
            return DialogCheck::Rejected;
        }
        result = *n;
        return DialogCheck::Accepted;
    }
    NumberField field{901, 0, 1, 10, ""};
    std::uint32_t result = 0;
    int checks = 0;
};

TEST(ScriptedDialogPortTest, RejectedOkKeepsTheDialogOpenForTheNextStep) {
    ScriptedDialogPort port;
    port.thenOk<RangeDialog>([](RangeDialog& d) { d.field.text = "42"; });
    port.thenOk<RangeDialog>([](RangeDialog& d) { d.field.text = "7"; });
    RangeDialog dialog;
    EXPECT_TRUE(RunDialog(0, dialog));
    EXPECT_EQ(dialog.result, 7u);
    EXPECT_EQ(dialog.checks, 2);
    EXPECT_EQ(port.opened, std::vector<int>{900});
}

TEST(ScriptedDialogPortTest, CancelAndExhaustedScriptCloseWithoutResult) {
    ScriptedDialogPort port;
    port.thenCancel();
    port.thenOk<RangeDialog>([](RangeDialog& d) { d.field.text = "0"; });
    RangeDialog first;
    EXPECT_FALSE(RunDialog(0, first));
    EXPECT_EQ(first.checks, 0);
    RangeDialog second; // rejected, then nothing left to press: Cancel
    EXPECT_FALSE(RunDialog(0, second));
    EXPECT_EQ(second.result, 0u);
}

TEST(ScriptedDialogPortTest, NobodyThereCancels) {
    RangeDialog dialog;
    EXPECT_FALSE(RunDialog(0, dialog));
}

} // namespace
} // namespace support
