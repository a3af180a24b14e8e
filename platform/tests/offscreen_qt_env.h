#pragma once
// One QApplication on the offscreen platform for a whole test program, so Qt
// widgets can be made and driven without a display. Including this header
// registers it with GoogleTest, once per program however many files include it.

#include <QApplication>
#include <QByteArray>
#include <gtest/gtest.h>
#include <memory>

namespace platform::test {

class OffscreenQt : public ::testing::Environment {
public:
    void SetUp() override {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        app_ = std::make_unique<QApplication>(argc_, argv_);
    }
    void TearDown() override { app_.reset(); }

private:
    int argc_ = 1;
    char name_[11] = "qt_test";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QApplication> app_;
};

inline ::testing::Environment* const kOffscreenQt =
    ::testing::AddGlobalTestEnvironment(new OffscreenQt);

} // namespace platform::test
