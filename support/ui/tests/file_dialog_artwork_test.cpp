// The kit's own button pictures: one for each of its button ids, sized as the
// windows lay them out, and a pressed look that differs from the raised one.

#include "support/ui/k3_controls.h"
#include "support/ui/kit_artwork.h"

#include <QImage>
#include <gtest/gtest.h>

namespace support::ui {
namespace {

TEST(KitArtwork, EachKitButtonHasItsPicture) {
    struct Row {
        const char* name;
        int id;
        QSize size;
    } rows[] = {
        {"OK", 1, {41, 30}},   {"Cancel", 2, {72, 30}}, {"Help", 8, {72, 30}},
        {"Open", 9, {72, 30}}, {"Save", 10, {72, 30}},  {"Save As", 11, {92, 30}},
        {"New", 12, {72, 30}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(KitPictureId(row.name), row.id);
        EXPECT_TRUE(HasKitPicture(row.id));
        const QPixmap up = KitButtonPicture(row.id);
        ASSERT_FALSE(up.isNull());
        EXPECT_EQ(up.deviceIndependentSize().toSize(), row.size);
        EXPECT_EQ(KitPictureSize(row.id), row.size);
        EXPECT_NE(up.toImage(), KitButtonPicture(row.id, true).toImage());
        // A high-resolution screen gets twice the pixels in the same place.
        const QPixmap sharp = KitButtonPicture(row.id, false, 2.0);
        EXPECT_EQ(sharp.size(), row.size * 2);
        EXPECT_EQ(sharp.deviceIndependentSize().toSize(), row.size);
    }
    EXPECT_EQ(KitPictureId("save as"), 11);
    EXPECT_EQ(KitPictureId("Stop"), 0);
    EXPECT_TRUE(KitButtonPicture(500).isNull());
    EXPECT_FALSE(HasKitPicture(3));
}

TEST(KitArtwork, APictureGivesAKitButtonItsSize) {
    K3Button button(11, QString(), nullptr);
    ASSERT_TRUE(K3SETCTLBITMAP(&button, KitButtonPicture(11)));
    EXPECT_EQ(K3GETBITMAPSIZE(&button), QSize(92, 30));
}

} // namespace
} // namespace support::ui
