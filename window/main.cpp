#include <QApplication>
#include <cstdio>
#include <cstdlib>

#include "display.h"
#include "form1.h"
#include "x11_screen.h"

int main(int argc, char* argv[]) {
    if (const auto problem = platform::PrepareDisplay()) {
        std::fprintf(stderr, "tintovo: %s\n", problem->c_str());
        return EXIT_FAILURE;
    }
    platform::ExitWhenDisplayLost();
    QApplication application(argc, argv);
    platform::X11Screen screen;
    Form1 form(screen);
    form.show();
    return application.exec();
}
