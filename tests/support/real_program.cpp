#include "real_program.h"

#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

extern char** environ;

namespace xtest {

namespace {

const char* ProgramPath() {
    const char* path = std::getenv("TINTOVO_BIN");
    return path != nullptr && *path != '\0' ? path : nullptr;
}

}  // namespace

RealProgram::~RealProgram() { Stop(); }

void RealProgram::Stop() {
    if (!Running()) return;
    kill(pid_, SIGTERM);
    if (!WaitExit(10s)) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
}

bool RealProgram::Running() {
    int status = 0;
    if (pid_ > 0 && waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        status_ = status;
    }
    return pid_ > 0;
}

std::optional<int> RealProgram::WaitExit(std::chrono::milliseconds timeout) {
    WaitFor([&] { return !Running(); }, timeout);
    return Running() ? std::nullopt : status_;
}

std::string RealProgram::Launch(const std::vector<std::string>& arguments) {
    const char* path = ProgramPath();
    if (path == nullptr) return "TINTOVO_BIN must name the program";
    std::vector<char*> argv{const_cast<char*>(path)};
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    status_.reset();
    if (const int rc = posix_spawn(&pid_, path, nullptr, nullptr, argv.data(), environ); rc != 0) {
        pid_ = -1;
        return std::string("cannot start ") + path + ": " + std::strerror(rc);
    }
    return {};
}

std::string RealProgram::Start(XSession& x, const std::vector<std::string>& arguments) {
    if (std::string problem = Launch(arguments); !problem.empty()) return problem;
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

std::optional<Outcome> RunToExit(const std::vector<std::string>& arguments,
                                 const std::vector<std::string>& environment,
                                 std::chrono::milliseconds timeout) {
    const char* path = ProgramPath();
    if (path == nullptr) return std::nullopt;

    std::vector<std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry) variables.emplace_back(*entry);
    for (const std::string& change : environment) {
        const std::string name = change.substr(0, change.find('='));
        std::erase_if(variables, [&](const std::string& v) { return v.starts_with(name + "="); });
        if (change.find('=') != std::string::npos) variables.push_back(change);
    }
    std::vector<char*> env;
    for (std::string& v : variables) env.push_back(v.data());
    env.push_back(nullptr);

    std::vector<std::string> words{path};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);

    // A crash should show in the wait status, not leave core files in the build tree.
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);

    std::unique_ptr<FILE, int (*)(FILE*)> errors(std::tmpfile(), &std::fclose);
    if (!errors) return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fileno(errors.get()), STDERR_FILENO);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, path, &actions, nullptr, argv.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return std::nullopt;

    int status = 0;
    if (!WaitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, timeout)) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        return std::nullopt;
    }
    Outcome outcome{status, {}};
    std::rewind(errors.get());
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, errors.get())) > 0;) {
        outcome.errors.append(buffer, n);
    }
    return outcome;
}

}  // namespace xtest
