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

#include "assets/arrow.xpm"
#include "assets/tintovo.xpm"
#include "layout.h"
#include "picking/drag_aids.h"
#include "platform/colour_picker.h"
#include "platform/fitting_label.h"
#include "platform/picture_box.h"
#include "platform/scroll_bar.h"
#include "platform/text_box.h"
#include "platform/topmost.h"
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
        return kind == Label || kind == Image;
    } else if constexpr (std::is_same_v<Control, platform::TextBox>) {
        return kind == TextBox;
    } else if constexpr (std::is_same_v<Control, QPushButton>) {
        return kind == Button;
    } else if constexpr (std::is_same_v<Control, platform::ScrollBar>) {
        return kind == ScrollBar;
    } else {
        return false;
    }
}

// A layout row named by a string literal and checked while compiling: a name
// missing from the table, or a widget class of another kind, does not build.
template <class Control>
struct RowFor {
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

constexpr QPoint kArrowHotSpot(15, 7);  // the arrow's tip

QFont ArialFont() {
    QFont font(QStringLiteral("Arial"));
    // QFont's constructor takes whole points only.
    font.setPointSizeF(window::kArialPointSize);
    font.setWeight(QFont::Normal);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

void ApplyLayout(QWidget& control, const window::ControlLayout& row) {
    control.setObjectName(window::ToQString(row.name));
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
        const Qt::Alignment horizontal =
            row.alignment == window::Alignment::Centre ? Qt::AlignHCenter : Qt::AlignLeft;
        label->setAlignment(horizontal | Qt::AlignTop);
        platform::NarrowToFit(*label);
    } else if (auto* button = qobject_cast<QPushButton*>(&control)) {
        button->setText(caption);
    } else if (auto* frame = qobject_cast<QGroupBox*>(&control)) {
        frame->setTitle(caption);
    }
}

}  // namespace

template <class Control>
Control* Form1::Make(window::RowFor<Control> at) {
    const window::ControlLayout& row = *at.row;
    QWidget* parent = this;
    if (row.parent == window::ParentKind::Frame1) {
        if (Frame1 == nullptr) {
            qFatal("%s is made before its parent Frame1", row.name.data());
        }
        parent = Frame1;
    }
    auto* control = new Control(parent);
    ApplyLayout(*control, row);
    return control;
}

Form1::Form1(platform::Screen& screen, platform::ColourPicker* desktopPicker)
    : screen_(screen), desktopPicker_(desktopPicker) {
    setWindowTitle(QStringLiteral("Tintovo 3.0 by Quarnel"));
    setWindowIcon(QIcon(QPixmap(tintovo_xpm)));
    // A fixed window with minimise and close but no maximise.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);

    Frame1 = Make<QGroupBox>("Frame1");
    Picture1 = Make<platform::PictureBox>("Picture1");
    Label1 = Make<QLabel>("Label1");
    Label2 = Make<QLabel>("Label2");
    Text2 = Make<platform::TextBox>("Text2");
    Label3 = Make<QLabel>("Label3");
    Text3 = Make<platform::TextBox>("Text3");
    PicColorDis = Make<platform::PictureBox>("PicColorDis");
    Label4 = Make<QLabel>("Label4");
    SRed = Make<platform::ScrollBar>("SRed");
    Label5 = Make<QLabel>("Label5");
    SGreen = Make<platform::ScrollBar>("SGreen");
    Label6 = Make<QLabel>("Label6");
    SBlue = Make<platform::ScrollBar>("SBlue");
    Text1 = Make<platform::TextBox>("Text1");
    Command1 = Make<QPushButton>("Command1");
    RelatedColors = Make<platform::PictureBox>("RelatedColors");
    HoldColors = Make<platform::PictureBox>("HoldColors");
    picture2 = Make<QLabel>("picture2");
    picture2->setPixmap(QPixmap(arrow_xpm));
    picture2->hide();

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(1);
    Timer1->setTimerType(Qt::PreciseTimer);

    ChainTabOrder();
    aids_ = new picking::DragAids(screen_, *Picture1, *this);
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
    if (desktopPicker_ != nullptr) {
        connect(desktopPicker_, &platform::ColourPicker::Picked, this,
                &Form1::DesktopPicker_Picked);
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
    setFixedSize(client.size());
}

void Form1::ChainTabOrder() {
    std::vector<const window::ControlLayout*> chain;
    for (const window::ControlLayout& row : window::kFormLayout) {
        if (row.tabIndex >= 0 && row.kind != window::ControlKind::Frame &&
            row.kind != window::ControlKind::Label) {
            chain.push_back(&row);
        }
    }
    std::sort(chain.begin(), chain.end(),
              [](const auto* a, const auto* b) { return a->tabIndex < b->tabIndex; });
    QWidget* previous = nullptr;
    for (const window::ControlLayout* row : chain) {
        auto* control = findChild<QWidget*>(window::ToQString(row->name));
        if (previous != nullptr) {
            setTabOrder(previous, control);
        }
        previous = control;
    }
}

void Form1::Form_Load() {
    platform::MakeTopmost(*this);
    const QPixmap arrow = picture2->pixmap();
    Picture1->SetMouseIcon(arrow, kArrowHotSpot);
    Picture1->SetPicture(arrow);
    UpdateRelated = true;
    Picture1->setFocus();
}
