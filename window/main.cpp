#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "form1.h"
#include "layout.h"
#include "platform/fontconfig/font_configuration.h"
#include "platform/platform_loader.h"
#include "platform/widgets/accessible_role.h"
#include "platform/widgets/picture_box.h"
#include "platform/x11/display.h"
#include "platform/x11/selection_guard.h"
#include "platform/x11/window_watch.h"

int main(int argc, char* argv[]) {
    if (const auto problem =
            platform::PrepareDisplay(window::TwipsToPixels(window::kClientWidth),
                                     window::TwipsToPixels(window::kClientHeight))) {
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
    platform::GuardSelectionRequests();
    platform::InstallAccessibleRoles(
        {{Form1::staticMetaObject.className(), QAccessible::Window},
         {platform::PictureBox::staticMetaObject.className(), QAccessible::Graphic}});
    std::optional<platform::Platform> platform = platform::LoadPlatform();
    // Qt's offscreen backend answers the X11 question with a null connection.
    if (!platform) {
        std::fprintf(stderr, "tintovo: cannot start: needs an X11 or XWayland display\n");
        return EXIT_FAILURE;
    }
    Form1 form(*platform->screen, platform->desktopPicker.get(), platform->watchRepaints);
    platform::QuitWhenWindowDestroyed(form);
    form.show();
    return application.exec();
}
