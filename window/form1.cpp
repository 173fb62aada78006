/*
 * Turns the rows of kFormLayout into live controls and wires their events to the handlers of
 * Form1. The constructor first makes a widget for every row, then finds each again by its object
 * name to fill the member pointers, with the class checked against the row at compile time. Timer,
 * Tab chain, pick state and connections follow. The load step comes after them because it takes
 * the arrow from picture2, and the fixed geometry is set last.
 */
#include "form1.h"

#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <type_traits>
#include <vector>

#include "assets/arrow.h"
#include "assets/arrow.xpm"
#include "assets/tintovo.xpm"
#include "layout.h"
#include "platform/colour_picker.h"
#include "platform/widgets/fitting_label.h"
#include "platform/widgets/picture_box.h"
#include "platform/widgets/scroll_bar.h"
#include "platform/widgets/text_box.h"
#include "platform/widgets/topmost.h"
#include "readout_text.h"

namespace window {

// The layout kinds that each widget class is built for. The Tab chain reads the
// kind from the table, so the two must agree.
template <class Control>
consteval bool Builds(ControlKind kind) {
    using enum ControlKind;
    if constexpr (std::is_same_v<Control, QGroupBox>) {
        return kind == Frame;
    } else if constexpr (std::is_same_v<Control, platform::PictureBox>) {
        return kind == PictureBox;
    } else if constexpr (std::is_same_v<Control, QLabel>) {
        // An Image row is also a QLabel, which is how picture2 can hold the arrow as its pixmap.
        return kind == Label || kind == Image;
    } else if constexpr (std::is_same_v<Control, platform::TextBox>) {
        return kind == TextBox;
    } else if constexpr (std::is_same_v<Control, QPushButton>) {
        return kind == Button;
    } else if constexpr (std::is_same_v<Control, platform::ScrollBar>) {
        return kind == ScrollBar;
    } else {
        // A class not listed above matches no kind, so asking Made for it stops the build.
        return false;
    }
}

// A layout row named by a string literal and checked while compiling: a name
// missing from the table, or a widget class of another kind, does not build.
template <class Control>
struct RowFor {
    // Implicit, so that a plain literal such as "Label1" converts to the argument of Made. Being
    // consteval, it turns a throw into a compile error, and the pointer it stores refers to the
    // static table, which lasts for the whole run.
    template <std::size_t N>
    consteval RowFor(const char (&name)[N])  // NOLINT(google-explicit-constructor)
        : row(&kFormLayout[RowIndex(name)]) {
        if (!Builds<Control>(row->kind)) {
            throw "the layout gives this control another kind";
        }
    }
    const ControlLayout* row;
};

}  // namespace window

namespace {

constexpr QPoint kArrowHotSpot(assets::kArrowHotX, assets::kArrowHotY);

QFont ArialFont() {
    QFont font(QStringLiteral("Arial"));
    // QFont's constructor takes whole points only.
    font.setPointSizeF(window::kArialPointSize);
    font.setWeight(QFont::Normal);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

// Sets up one new control from its row. The object name matters beyond this function: Made and
// ChainTabOrder find the controls by it.
void ApplyLayout(QWidget& control, const window::ControlLayout& row) {
    control.setObjectName(window::ToQString(row.name));
    // Positions are relative to the parent. Picture1 at 120, 300 twips with a side of 495 lands at
    // pixel 8, 20 in Frame1 and is 33 pixels square.
    control.setGeometry(window::PixelRect(row));
    if (row.arial) {
        control.setFont(ArialFont());
    }
    if (!row.accessibleName.empty()) {
        control.setAccessibleName(window::ToQString(row.accessibleName));
    }
    const QString caption = window::ToQString(row.caption);
    if (auto* label = qobject_cast<QLabel*>(&control)) {
        label->setText(caption);
        // Labels sit at the top of their rectangle, where QLabel by default would centre them
        // vertically.
        const Qt::Alignment horizontal =
            row.alignment == window::Alignment::Centre ? Qt::AlignHCenter : Qt::AlignLeft;
        label->setAlignment(horizontal | Qt::AlignTop);
        // Comes last, when the label already has its geometry, font and text.
        platform::NarrowToFit(*label);
    } else if (auto* button = qobject_cast<QPushButton*>(&control)) {
        button->setText(caption);
    } else if (auto* frame = qobject_cast<QGroupBox*>(&control)) {
        frame->setTitle(caption);
    }
}

}  // namespace

namespace {

// A new ControlKind needs a case here and a match in Builds: MakeControls dereferences the result
// without a check, and the nullptr at the end is reached only by a value outside the cases.
QWidget* NewControl(window::ControlKind kind, QWidget* parent) {
    using enum window::ControlKind;
    switch (kind) {
        case Frame:
            return new QGroupBox(parent);
        case PictureBox:
            return new platform::PictureBox(parent);
        case Label:
        case Image:
            return new QLabel(parent);
        case TextBox:
            return new platform::TextBox(parent);
        case Button:
            return new QPushButton(parent);
        case ScrollBar:
            return new platform::ScrollBar(parent);
    }
    return nullptr;
}

}  // namespace

// Every control in the table's order, which is also the stacking order.
void Form1::MakeControls() {
    QWidget* frame = nullptr;
    for (const window::ControlLayout& row : window::kFormLayout) {
        // The table lists Frame1 before its children (checked while compiling).
        QWidget* parent = row.parent == window::ParentKind::Frame1 ? frame : this;
        QWidget* control = NewControl(row.kind, parent);
        ApplyLayout(*control, row);
        if (row.kind == window::ControlKind::Frame) {
            // Remembered for the rows that follow, whose parent may be Frame1.
            frame = control;
        }
    }
}

// findChild searches the whole tree below the window, so it also reaches the controls inside
// Frame1. Call it only after MakeControls; a control that is not found ends the program through
// qFatal. Printing the name with data() works because the table's names are string literals and so
// end in a null character.
template <class Control>
Control* Form1::Made(window::RowFor<Control> at) {
    auto* control = findChild<Control*>(window::ToQString(at.row->name));
    if (control == nullptr) {
        qFatal("%s was not made from the layout", at.row->name.data());
    }
    return control;
}

Form1::Form1(platform::Screen& screen, platform::ColourPicker* desktopPicker,
             platform::RepaintWatcher watchRepaints)
    : screen_(screen), desktopPicker_(desktopPicker), watchRepaints_(std::move(watchRepaints)) {
    setWindowTitle(QStringLiteral("Tintovo 3.0 by Quarnel"));
    setWindowIcon(QIcon(QPixmap(tintovo_xpm)));
    // A fixed window with minimise and close but no maximise.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);

    MakeControls();
    Frame1 = Made<QGroupBox>("Frame1");
    Picture1 = Made<platform::PictureBox>("Picture1");
    Label1 = Made<QLabel>("Label1");
    Label2 = Made<QLabel>("Label2");
    // The member is a QLineEdit pointer, but the class asked for must be platform::TextBox, since
    // Builds accepts no other for a TextBox row.
    Text2 = Made<platform::TextBox>("Text2");
    Label3 = Made<QLabel>("Label3");
    Text3 = Made<platform::TextBox>("Text3");
    PicColorDis = Made<platform::PictureBox>("PicColorDis");
    Label4 = Made<QLabel>("Label4");
    SRed = Made<platform::ScrollBar>("SRed");
    Label5 = Made<QLabel>("Label5");
    SGreen = Made<platform::ScrollBar>("SGreen");
    Label6 = Made<QLabel>("Label6");
    SBlue = Made<platform::ScrollBar>("SBlue");
    Text1 = Made<platform::TextBox>("Text1");
    Command1 = Made<QPushButton>("Command1");
    RelatedColors = Made<platform::PictureBox>("RelatedColors");
    HoldColors = Made<platform::PictureBox>("HoldColors");
    picture2 = Made<QLabel>("picture2");
    // Must follow MakeControls, because the setText call in ApplyLayout would clear a pixmap set
    // earlier.
    picture2->setPixmap(QPixmap(arrow_xpm));
    picture2->hide();

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    // One millisecond between ticks, with a precise timer so that Qt does not coarsen the
    // interval. The timer is only prepared here, not started.
    Timer1->setInterval(1);
    Timer1->setTimerType(Qt::PreciseTimer);

    ChainTabOrder();
    MakePickState();
    // With this policy a right click makes the swatch emit customContextMenuRequested, connected
    // below to the copy menu; under the default policy the signal would not come.
    PicColorDis->setContextMenuPolicy(Qt::CustomContextMenu);

    connect(Command1, &QPushButton::clicked, this, &Form1::Command1_Click);
    connect(SRed, &platform::ScrollBar::Change, this, &Form1::SRed_Change);
    connect(SRed, &platform::ScrollBar::Scroll, this, &Form1::SRed_Scroll);
    connect(SGreen, &platform::ScrollBar::Change, this, &Form1::SGreen_Change);
    connect(SGreen, &platform::ScrollBar::Scroll, this, &Form1::SGreen_Scroll);
    connect(SBlue, &platform::ScrollBar::Change, this, &Form1::SBlue_Change);
    connect(SBlue, &platform::ScrollBar::Scroll, this, &Form1::SBlue_Scroll);
    connect(Picture1, &platform::PictureBox::MouseDown, this, &Form1::Picture1_MouseDown);
    connect(Picture1, &platform::PictureBox::MouseUp, this, &Form1::Picture1_MouseUp);
    connect(Timer1, &QTimer::timeout, this, &Form1::Timer1_Timer);
    connect(HoldColors, &platform::PictureBox::Click, this, &Form1::HoldColors_Click);
    connect(RelatedColors, &platform::PictureBox::Click, this, &Form1::RelatedColors_Click);
    connect(PicColorDis, &QWidget::customContextMenuRequested, this,
            &Form1::PicColorDis_ContextMenu);
    // The picker is optional; without one there is nothing to connect.
    if (desktopPicker_ != nullptr) {
        connect(desktopPicker_, &platform::ColourPicker::Picked, this,
                &Form1::DesktopPicker_Picked);
        connect(desktopPicker_, &platform::ColourPicker::Cancelled, this,
                &Form1::DesktopPicker_Cancelled);
        connect(desktopPicker_, &platform::ColourPicker::Failed, this,
                &Form1::DesktopPicker_Failed);
    }

    Form_Load();

    // Set before the first show, the geometry places the client area, not the
    // frame, at the given screen position. It comes after the load handler
    // because changing the window flags resets that choice.
    const QRect client = window::PixelRect(window::kClientLeft, window::kClientTop,
                                           window::kClientWidth, window::kClientHeight);
    setGeometry(client);
    // Minimum and maximum size become equal, 197 by 194 pixels from 2955 by 2910 twips, so the
    // user cannot resize the window.
    setFixedSize(client.size());
}

// Links the controls by tab index instead of creation order. Frames and labels are left out
// although they have indexes, and picture2 drops out with -1. Text1, made after the sliders, thus
// comes second, between Picture1 and Command1.
void Form1::ChainTabOrder() {
    std::vector<const window::ControlLayout*> chain;
    for (const window::ControlLayout& row : window::kFormLayout) {
        if (row.tabIndex >= 0 && row.kind != window::ControlKind::Frame &&
            row.kind != window::ControlKind::Label) {
            chain.push_back(&row);
        }
    }
    // The indexes in the table are all different, so the order is fully determined even though
    // std::sort is not stable.
    std::sort(chain.begin(), chain.end(),
              [](const auto* a, const auto* b) { return a->tabIndex < b->tabIndex; });
    QWidget* previous = nullptr;
    for (const window::ControlLayout* row : chain) {
        auto* control = findChild<QWidget*>(window::ToQString(row->name));
        if (previous != nullptr) {
            // Each call places one control directly after the previous one, so the pairs have to
            // be linked from first to last.
            setTabOrder(previous, control);
        }
        previous = control;
    }
}

void Form1::Form_Load() {
    platform::MakeTopmost(*this);
    // The same pixmap serves as the pointer's picture and as the one shown in Picture1, so
    // picture2 must have it before this runs.
    const QPixmap arrow = picture2->pixmap();
    Picture1->SetMouseIcon(arrow, kArrowHotSpot);
    Picture1->SetPicture(arrow);
    // Starts out false, so slider changes repaint the related strip only from here on.
    UpdateRelated = true;
    // The window is not shown yet; Qt keeps the choice and gives Picture1, the first in the Tab
    // chain, the focus once the window is active.
    Picture1->setFocus();
}
