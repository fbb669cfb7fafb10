/*
 * Checks that the built-in pictures load, have their design sizes and are drawn sharply on dense
 * screens. Pictures are looked up by name, and the same name serves for an image, an icon, a size
 * or a pixmap of a chosen scale. The size test also covers the functions that turn a language or
 * link state number into a name.
 */
#include "widgets/pictures.h"

#include <gtest/gtest.h>

namespace {
// One pixel more than about half opaque is enough; a picture that loaded but came out blank gives
// false.
bool hasOpaquePixels(const QImage& image) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 128)
                return true;
    return false;
}
} // namespace

TEST(Pictures, EveryPictureLoadsAndDrawsSomething) {
    for (const QString& name : VxPic::all()) {
        const QImage image = vxImage(name);
        ASSERT_FALSE(image.isNull()) << name.toStdString();
        // The faint background skips only the opacity check; it must still load and give an icon.
        if (name != VxPic::AlarmListBackground) { // meant to be faint
            EXPECT_TRUE(hasOpaquePixels(image)) << name.toStdString();
        }
        EXPECT_FALSE(vxIcon(name).isNull()) << name.toStdString();
    }
}

TEST(Pictures, DesignSizes) {
    EXPECT_EQ(vxPictureSize(VxPic::RelayOn), QSize(84, 20));
    EXPECT_EQ(vxPictureSize(VxPic::RelayOff), QSize(84, 20));
    EXPECT_EQ(vxPictureSize(VxPic::AlarmActive), QSize(16, 16));
    EXPECT_EQ(vxPictureSize(VxPic::SplashRussian), QSize(503, 315));
    EXPECT_EQ(vxPictureSize(VxPic::SplashEnglish), QSize(503, 315));
    EXPECT_EQ(vxPictureSize(VxPic::AboutRussian), QSize(200, 128));
    EXPECT_EQ(vxPictureSize(VxPic::AboutEnglish), QSize(200, 128));
    EXPECT_EQ(vxSplashPicture(0), VxPic::SplashRussian);
    EXPECT_EQ(vxSplashPicture(1), VxPic::SplashEnglish);
    EXPECT_EQ(vxLinkStatePicture(2), VxPic::LinkGood);
    // 7 stands for a state without a picture of its own, which falls back to the not connected
    // one.
    EXPECT_EQ(vxLinkStatePicture(7), VxPic::LinkNotConnected);
}

TEST(Pictures, DrawnAtTheScreensDensity) {
    // The size is given in logical pixels: 84 by 20 at density 2 gives 168 by 40 real pixels,
    // while the logical size stays the same.
    const QPixmap pm = vxPixmap(VxPic::RelayOn, QSize(84, 20), 2.0);
    EXPECT_EQ(pm.size(), QSize(168, 40));
    EXPECT_EQ(pm.deviceIndependentSize(), QSizeF(84, 20));
    const QPixmap fromIcon = vxIcon(VxPic::LinkGood).pixmap(QSize(24, 24), 3.0);
    EXPECT_EQ(fromIcon.size(), QSize(72, 72));
}
