#pragma once

// Form1 is the program's only window and owns all of its state: the controls,
// UpdateRelated and HeldColorList. The current colour has no variable of its
// own; it is the background colour of the swatch PicColorDis, and only the
// routines that set it (ApplySliders, and the screen sampler) write it.
//
// A colour travels like this: Timer1_Timer (picking/gestures.cpp) calls
// SampleScreen (picking/sample_screen.cpp), which reads platform::Screen, puts
// the pixel in the swatch and sets the sliders; each slider that changes runs
// ApplySliders (window/sliders.cpp), which writes the readouts and, while
// UpdateRelated, DrawRelatedColors (window/strips.cpp). The colour arithmetic
// itself is in colour/.
//
// What picking keeps beside that state (the aids of a drag, the rule for a
// lost release) is one picking::PickState, made and used in picking/. Where
// the screen reads only our own windows (an XWayland session), a drop anywhere
// else asks the desktop's colour picker, whose answer goes through the same
// drop (picking/desktop_picker.cpp).
//
// Each handler is named Control_Event and calls the routines it needs in order;
// form1.cpp creates the controls from window/layout.h and wires the events.

#include <QWidget>
#include <memory>

#include "colour/colour_value.h"
#include "colour/held_strip.h"
#include "platform/colour_picker.h"
#include "platform/repaint_watch.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QKeyEvent;
class QTimer;

namespace picking {
struct PickState;
}

namespace platform {
class ColourPicker;
class PictureBox;
class Screen;
class ScrollBar;
}  // namespace platform

namespace window {
template <class Control>
struct RowFor;
}  // namespace window

class Form1 final : public QWidget {
    Q_OBJECT

public:
    // Picks read pixels from `screen`; where it cannot read them, a drop asks
    // `desktopPicker`, if there is one. Both must outlive the window. The
    // magnifier keeps clear of its old pictures through `watchRepaints`, where
    // the screen has them (as the platform loader gives all three).
    explicit Form1(platform::Screen& screen, platform::ColourPicker* desktopPicker = nullptr,
                   platform::RepaintWatcher watchRepaints = {});

    // --- State ----------------------------------------------------------------
    // While true, every slider change repaints the related strip.
    bool UpdateRelated = false;
    // The ten latest picks, newest at index 0.
    colour::HeldColorList HeldColorList{};

    // --- Routines -------------------------------------------------------------
    // window/sliders.cpp
    // Swatch, readouts and (while UpdateRelated) the related strip follow the sliders.
    void ApplySliders();

    // window/strips.cpp
    // Paints the shades around `colour` into RelatedColors and shows them at once.
    void DrawRelatedColors(colour::ColorValue colour);
    // Puts `colour` at the front of HeldColorList.
    void PushHeldColor(colour::ColorValue colour);
    // Paints HeldColorList into HoldColors; it shows at the next repaint.
    void DrawHeldColors();

    // picking/sample_screen.cpp
    // Makes the pixel under the pointer the current colour.
    void SampleScreen();

protected:
    // Ctrl+C copies the colour (window/copy_colour.cpp).
    void keyPressEvent(QKeyEvent* event) override;

private:
    // --- Event table, wired in form1.cpp ------------------------------------
    // window/form1.cpp
    void Form_Load();
    // window/about.cpp
    void Command1_Click();
    // window/sliders.cpp: every slider event only runs ApplySliders.
    void SRed_Change() { ApplySliders(); }
    void SRed_Scroll() { ApplySliders(); }
    void SGreen_Change() { ApplySliders(); }
    void SGreen_Scroll() { ApplySliders(); }
    void SBlue_Change() { ApplySliders(); }
    void SBlue_Scroll() { ApplySliders(); }
    // picking/gestures.cpp
    void Picture1_MouseDown(Qt::MouseButton button);
    void Picture1_MouseUp(Qt::MouseButton button);
    void Timer1_Timer();
    void HoldColors_Click();
    void RelatedColors_Click();
    // window/copy_colour.cpp: copies the colour in the form picked from a menu.
    void PicColorDis_ContextMenu(QPoint at);
    // picking/desktop_picker.cpp
    void DesktopPicker_Picked(colour::ColorValue colour, platform::PickRequest request);
    void DesktopPicker_Cancelled(platform::PickRequest request);
    void DesktopPicker_Failed(platform::ColourPicker::Failure why, platform::PickRequest request);

    // --- Steps of the routines above (picking/) -------------------------------
    // sample_screen.cpp: SampleScreen's steps for a colour already read:
    // swatch, sliders and readouts.
    void ShowPickedColour(colour::ColorValue colour);
    // Sliders and readouts follow the swatch (the second half of a sample).
    void FollowSwatch();
    // The sliders alone follow the swatch; each that changes runs ApplySliders.
    void FollowSliders();
    // gestures.cpp: the drop's steps around the swatch's colour (readouts, held
    // and related strips); the drop of a pixel that could not be read where
    // the desktop's picker must answer instead; stopping the ticks and putting
    // the arrow back.
    void DropArrow();
    void DropOrAskTheDesktop(bool pixelRead);
    void EndDrag();
    void MakePickState();

    // --- Building the window (form1.cpp) -------------------------------------
    // Creates every control of the layout table, in its order.
    void MakeControls();
    // The control of one layout row; the row and its kind are checked while compiling.
    template <class Control>
    Control* Made(window::RowFor<Control> row);
    void ChainTabOrder();

    platform::Screen& screen_;
    platform::ColourPicker* desktopPicker_ = nullptr;
    platform::RepaintWatcher watchRepaints_;
    struct PickStateDeleter {
        void operator()(picking::PickState* state) const;
    };
    std::unique_ptr<picking::PickState, PickStateDeleter> pick_;

    // --- Controls, under their layout names (which are also their objectNames)
    QGroupBox* Frame1 = nullptr;
    platform::PictureBox* Picture1 = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* Text1 = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* Text2 = nullptr;
    QPushButton* Command1 = nullptr;
    QLabel* Label3 = nullptr;
    QLineEdit* Text3 = nullptr;
    platform::PictureBox* PicColorDis = nullptr;
    QLabel* Label4 = nullptr;
    platform::ScrollBar* SRed = nullptr;
    QLabel* Label5 = nullptr;
    platform::ScrollBar* SGreen = nullptr;
    QLabel* Label6 = nullptr;
    platform::ScrollBar* SBlue = nullptr;
    platform::PictureBox* RelatedColors = nullptr;
    platform::PictureBox* HoldColors = nullptr;
    QTimer* Timer1 = nullptr;
    QLabel* picture2 = nullptr;
};
