// The swatch's copy menu is written in the font of the window's own texts, the
// frame's "Arial" 8.25 pt that the swatch shares, not the toolkit's menu font.
#include <gtest/gtest.h>

#include <QContextMenuEvent>
#include <QFontInfo>
#include <QLineEdit>
#include <QMenu>
#include <QTest>

#include "platform/widgets/picture_box.h"
#include "support/form_fixture.h"
#include "support/form_probe.h"

namespace {

class CopyMenu : public testsupport::FormOnMemoryScreen, public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(Show()); }
};

TEST_F(CopyMenu, UsesTheWindowsFont) {
    auto* swatch = Find<platform::PictureBox>(form, "PicColorDis");
    QContextMenuEvent request(QContextMenuEvent::Mouse, QPoint(10, 10),
                              swatch->mapToGlobal(QPoint(10, 10)));
    QCoreApplication::sendEvent(swatch, &request);
    auto* menu = form.findChild<QMenu*>(QStringLiteral("CopyMenu"));
    ASSERT_NE(menu, nullptr);
    QTRY_VERIFY(menu->isVisible());

    const QFont font = menu->font();
    EXPECT_EQ(font.family().toStdString(), "Arial");
    EXPECT_DOUBLE_EQ(font.pointSizeF(), 8.25);
    // The readouts' font, resolved to the same face.
    const QFont readouts = Find<QLineEdit>(form, "Text2")->font();
    EXPECT_EQ(font.toString().toStdString(), readouts.toString().toStdString());
    EXPECT_EQ(QFontInfo(font).family().toStdString(), QFontInfo(readouts).family().toStdString());
    menu->close();
}

}  // namespace
