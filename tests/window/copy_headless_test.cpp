// One-key copy and the swatch's copy menu, on Qt's offscreen platform, whose
// clipboard lives in the process.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <iterator>
#include <string>

#include "platform/widgets/picture_box.h"
#include "support/form_fixture.h"
#include "support/form_probe.h"

namespace {

// Drives the form with key presses and a context-menu event, then reads the result back from the
// application's clipboard. The fixture shows the form, puts a known colour on the sliders and
// plants the word "before" on the clipboard, so a copy that does nothing can be told from one that
// works. Where a test copies repeatedly, the word is planted again, or an earlier result could
// pass for a new one.
std::string Clipboard() { return QGuiApplication::clipboard()->text().toStdString(); }

class CopyTest : public testsupport::FormOnMemoryScreen, public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(Show());
        SetSliders(18, 52, 86);  // shown as #123456
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    }
    void CtrlC(QWidget* focus) {
        focus->setFocus();
        // The key goes to the window, not to the widget, so Qt passes it to whichever widget has
        // the focus, as it would a real key press.
        QTest::keyClick(form.windowHandle(), Qt::Key_C, Qt::ControlModifier);
    }
};

TEST_F(CopyTest, CtrlCOutsideTheTextBoxesCopiesTheHtmlForm) {
    for (const char* name : {"Picture1", "Command1", "SRed", "SGreen", "SBlue", "PicColorDis",
                             "RelatedColors", "HoldColors"}) {
        SCOPED_TRACE(name);
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        CtrlC(Find(form, name));
        EXPECT_EQ(Clipboard(), "#123456");
    }
}

// The colour, not the readout: what the user typed over Text2 is not copied.
TEST_F(CopyTest, CtrlCCopiesTheColourEvenWhenTheReadoutWasTypedOver) {
    Find<QLineEdit>(form, "Text2")->setText(QStringLiteral("typed"));
    CtrlC(Find(form, "SBlue"));
    EXPECT_EQ(Clipboard(), "#123456");
}

TEST_F(CopyTest, CtrlCInATextBoxCopiesItsSelection) {
    for (const char* name : {"Text1", "Text2", "Text3"}) {
        SCOPED_TRACE(name);
        auto* box = Find<QLineEdit>(form, name);
        box->setText(QStringLiteral("some typed text"));
        // Five characters from index 5 of "some typed text" are "typed".
        box->setSelection(5, 5);
        CtrlC(box);
        EXPECT_EQ(Clipboard(), "typed");
        // Nothing selected copies nothing, as ever, and not the colour.
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        box->deselect();
        CtrlC(box);
        EXPECT_EQ(Clipboard(), "before");
    }
}

TEST_F(CopyTest, TheSwatchsMenuCopiesEveryForm) {
    auto* swatch = Find<platform::PictureBox>(form, "PicColorDis");
    QContextMenuEvent request(QContextMenuEvent::Mouse, QPoint(10, 10),
                              swatch->mapToGlobal(QPoint(10, 10)));
    // sendEvent is synchronous, so the handler must return with the menu still open; a menu run in
    // its own event loop would hold the test here.
    QCoreApplication::sendEvent(swatch, &request);
    auto* menu = form.findChild<QMenu*>(QStringLiteral("CopyMenu"));
    ASSERT_NE(menu, nullptr) << "no menu on the swatch";
    QTRY_VERIFY(menu->isVisible());

    struct Entry {
        const char* text;
        const char* copied;
    };
    // Actions are matched by index, so the order counts. The Long is 18 + 256 * 52 + 65536 * 86 =
    // 5649426. For hsl, lightness is (86 + 18) / 2 / 255, about 20%, saturation is 68 / 104, about
    // 65%, and hue is 240 - 30 = 210.
    const Entry entries[] = {
        {"Copy #123456", "#123456"},
        {"Copy 123456", "123456"},
        {"Copy rgb(18, 52, 86)", "rgb(18, 52, 86)"},
        {"Copy 18, 52, 86", "18, 52, 86"},
        {"Copy hsl(210, 65%, 20%)", "hsl(210, 65%, 20%)"},
        {"Copy 5649426 (Long)", "5649426"},
    };
    const QList<QAction*> actions = menu->actions();
    // Stops on a count mismatch, which keeps entries[i] below inside the array.
    ASSERT_EQ(actions.size(), static_cast<qsizetype>(std::size(entries)));
    for (qsizetype i = 0; i < actions.size(); ++i) {
        SCOPED_TRACE(entries[i].text);
        EXPECT_EQ(actions[i]->text().toStdString(), entries[i].text);
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        actions[i]->trigger();
        EXPECT_EQ(Clipboard(), entries[i].copied);
    }
    menu->close();
}

}  // namespace
