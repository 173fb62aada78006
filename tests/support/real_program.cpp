/*
 * Starts the program under test with posix_spawn and follows it to its end. RealProgram keeps one
 * child across calls: Launch fills pid_, and Running collects the child once it has ended and
 * keeps its wait status for WaitExit. RunToExit holds no state and handles a whole run in one
 * call, with stderr caught in a temporary file. Both build the argument and environment arrays
 * from strings that must stay alive until the spawn returns.
 */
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

// An empty variable counts as unset, so callers test for null alone.
const char* ProgramPath() {
    const char* path = std::getenv("TINTOVO_BIN");
    return path != nullptr && *path != '\0' ? path : nullptr;
}

// This process's environment with `changes`: "NAME=value" sets a variable, a
// bare "NAME" removes it.
std::vector<std::string> EnvironmentWith(const std::vector<std::string>& changes) {
    std::vector<std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry) variables.emplace_back(*entry);
    for (const std::string& change : changes) {
        const std::string name = change.substr(0, change.find('='));
        // Matching on "NAME=" keeps longer names: the change "LANG=C" drops "LANG=de" but not
        // "LANGUAGE=de". Changes apply in order, so the last one for a name wins.
        std::erase_if(variables, [&](const std::string& v) { return v.starts_with(name + "="); });
        if (change.find('=') != std::string::npos) variables.push_back(change);
    }
    return variables;
}

// The pointers lead into `words`, which must outlive them unchanged. The closing null marks the
// end of the array for posix_spawn.
std::vector<char*> Pointers(std::vector<std::string>& words) {
    std::vector<char*> pointers;
    for (std::string& w : words) pointers.push_back(w.data());
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace

RealProgram::~RealProgram() { Stop(); }

void RealProgram::Stop() {
    // Running collects a child that has already ended, so no signal goes to a process id that is
    // no longer ours.
    if (!Running()) return;
    kill(pid_, SIGTERM);
    if (!WaitExit(10s)) {
        kill(pid_, SIGKILL);
        // SIGKILL cannot be caught, so this wait may block. The status is dropped and status_
        // stays empty.
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
}

bool RealProgram::Running() {
    int status = 0;
    // A child's status can be collected only once, so it is stored here and pid_ becomes -1.
    if (pid_ > 0 && waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        status_ = status;
    }
    return pid_ > 0;
}

std::optional<int> RealProgram::WaitExit(std::chrono::milliseconds timeout) {
    WaitFor([&] { return !Running(); }, timeout);
    // Asking again lets an end just after the deadline still count.
    return Running() ? std::nullopt : status_;
}

std::string RealProgram::Launch(const std::vector<std::string>& arguments,
                                const std::vector<std::string>& environment) {
    const char* path = ProgramPath();
    if (path == nullptr) return "TINTOVO_BIN must name the program";
    std::vector<std::string> words{path};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv = Pointers(words);
    std::vector<std::string> variables = EnvironmentWith(environment);
    std::vector<char*> env = Pointers(variables);
    // Forgets the status of an earlier run.
    status_.reset();
    // posix_spawn returns the error number itself instead of setting errno, hence strerror(rc).
    if (const int rc = posix_spawn(&pid_, path, nullptr, nullptr, argv.data(), env.data());
        rc != 0) {
        pid_ = -1;
        return std::string("cannot start ") + path + ": " + std::strerror(rc);
    }
    return {};
}

std::string RealProgram::Start(XSession& x, const std::vector<std::string>& arguments, int scale,
                               const std::vector<std::string>& environment) {
    if (std::string problem = Launch(arguments, environment); !problem.empty()) return problem;
    const Rgb black{0, 0, 0};
    // A pixel that could not be read equals no colour. The wait below wants a black tip and a
    // corner that is not black, so a wholly black area does not pass for the arrow.
    auto shows = [&](Point client, Rgb colour) {
        const Point at = OnScreen(client, scale);
        return x.PixelAt(at.x, at.y) == colour;
    };
    // A cold start of a Qt program, perhaps sanitized, on a busy machine.
    const bool up = WaitFor(
        [&] { return !Running() || (shows(kArrowTip, black) && !shows(kArrowCell, black)); }, 30s);
    // Tested before `up`, because the wait also succeeds when the program ends.
    if (!Running()) return "the program ended before showing its window";
    if (!up) return "the arrow did not appear at its place";
    return {};
}

std::optional<Outcome> RunToExit(const std::vector<std::string>& arguments,
                                 const std::vector<std::string>& environment,
                                 std::chrono::milliseconds timeout) {
    const char* path = ProgramPath();
    if (path == nullptr) return std::nullopt;

    std::vector<std::string> variables = EnvironmentWith(environment);
    std::vector<char*> env = Pointers(variables);
    std::vector<std::string> words{path};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv = Pointers(words);

    // A crash should show in the wait status, not leave core files in the build tree.
    const rlimit noCore{0, 0};
    // The child inherits this limit, which also stays in force for the test process.
    setrlimit(RLIMIT_CORE, &noCore);

    // A file cannot fill up and block the child as an unread pipe would, so it is read only after
    // the end.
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
    // The child wrote through the same file offset, which now stands at the end of its output.
    std::rewind(errors.get());
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, errors.get())) > 0;) {
        outcome.errors.append(buffer, n);
    }
    return outcome;
}

}  // namespace xtest
