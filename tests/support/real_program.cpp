#include "real_program.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <cstring>

extern char** environ;

namespace xtest {

RealProgram::~RealProgram() {
    if (!Running()) return;
    kill(pid_, SIGTERM);
    if (!WaitFor([&] { return !Running(); }, 10s)) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

bool RealProgram::Running() {
    if (pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == pid_) pid_ = -1;
    return pid_ > 0;
}

int RealProgram::Wait(std::chrono::milliseconds timeout) {
    int status = 0;
    if (pid_ <= 0 || !WaitFor([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, timeout)) {
        return -1;
    }
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string RealProgram::Start(XSession& x) { return Start(x, {}); }

std::string RealProgram::Start(XSession& x, const std::vector<std::string>& arguments) {
    const char* path = std::getenv("TINTOVO_BIN");
    if (path == nullptr || *path == '\0') return "TINTOVO_BIN must name the program";
    std::vector<char*> argv{const_cast<char*>(path)};
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    if (const int rc = posix_spawn(&pid_, path, nullptr, nullptr, argv.data(), environ); rc != 0) {
        return std::string("cannot start ") + path + ": " + std::strerror(rc);
    }
    const Rgb black{0, 0, 0};
    auto shows = [&](Point client, Rgb colour) {
        const Point at = OnScreen(client);
        return x.PixelAt(at.x, at.y) == colour;
    };
    // A cold start of a Qt program, perhaps sanitized, on a busy machine.
    const bool up = WaitFor(
        [&] { return !Running() || (shows(kArrowTip, black) && !shows(kArrowCell, black)); }, 30s);
    if (!Running()) return "the program ended before showing its window";
    if (!up) return "the arrow did not appear at its place";
    return {};
}

}  // namespace xtest
