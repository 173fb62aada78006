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
#include "platform/x11_screen.h"
#include "platform/x11_window_screen.h"

int main(int argc, char* argv[]) {
    if (const auto problem = platform::PrepareDisplay()) {
        std::fprintf(stderr, "tintovo: %s\n", problem->c_str());
        return EXIT_FAILURE;
    }
    platform::ExitWhenDisplayLost();
    std::jthread fonts = platform::ReadFontConfigurationAhead();
    QApplication application(argc, argv);
    fonts.join();
    platform::InstallAccessibleRoles(
        {{Form1::staticMetaObject.className(), QAccessible::Window},
         {platform::PictureBox::staticMetaObject.className(), QAccessible::Graphic}});
    if (platform::RootWindowReadable()) {
        platform::X11Screen screen;
        Form1 form(screen);
        form.show();
        return application.exec();
    }
    // XWayland reads only our own window; a drop elsewhere asks the desktop's picker.
    platform::X11WindowScreen ownWindow;
    platform::PortalColourPicker desktopPicker;
    Form1 form(ownWindow, &desktopPicker);
    form.show();
    ownWindow.SetWindow(static_cast<std::uint32_t>(form.winId()));
    return application.exec();
}
