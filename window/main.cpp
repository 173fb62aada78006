#include <QApplication>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "form1.h"
#include "platform/accessible_role.h"
#include "platform/display.h"
#include "platform/font_configuration.h"
#include "platform/picture_box.h"
#include "platform/portal_colour_picker.h"
#include "platform/window_watch.h"
#include "platform/x11_screen.h"

int main(int argc, char* argv[]) {
    if (const auto problem = platform::PrepareDisplay()) {
        std::fprintf(stderr, "tintovo: %s\n", problem->c_str());
        return EXIT_FAILURE;
    }
    platform::ExitWhenDisplayLost();
    std::jthread fonts = platform::ReadFontConfigurationAhead();
    // The program takes no command line, so Qt's own options (-display,
    // -geometry, -reverse, -stylesheet...) must not act: Qt gets only the name.
    char name[] = "tintovo";
    char* qtArgv[] = {argc > 0 && argv[0] != nullptr ? argv[0] : name, nullptr};
    int qtArgc = 1;
    QApplication application(qtArgc, qtArgv);
    fonts.join();
    // Qt's offscreen backend answers the X11 question with a null connection.
    const auto* x11 = application.nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr || x11->connection() == nullptr) {
        std::fprintf(stderr, "tintovo: cannot start: needs an X11 or XWayland display\n");
        return EXIT_FAILURE;
    }
    platform::InstallAccessibleRoles(
        {{Form1::staticMetaObject.className(), QAccessible::Window},
         {platform::PictureBox::staticMetaObject.className(), QAccessible::Graphic}});
    platform::X11Screen screen;
    if (screen.RootReadable()) {
        Form1 form(screen);
        platform::QuitWhenWindowDestroyed(form);
        form.show();
        return application.exec();
    }
    // XWayland reads only our own window; a drop elsewhere asks the desktop's picker.
    platform::PortalColourPicker desktopPicker;
    Form1 form(screen, &desktopPicker);
    platform::QuitWhenWindowDestroyed(form);
    form.show();
    screen.ReadOnlyWindow(static_cast<std::uint32_t>(form.winId()));
    return application.exec();
}
