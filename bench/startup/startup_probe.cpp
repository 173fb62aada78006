// One start-up, timed from outside: starts PROGRAM, waits on its own X connection
// for a top-level window called NAME to be mapped, then polls pixels of the root
// inside that window until each shows the colour the program paints there. Prints
// one line of key=value pairs; at --memory-at-ms after the start (default 1000) it
// also reads the program's memory from /proc, then ends it.
//
//   startup_probe --name NAME --expect X,Y,RRGGBB [--expect ...] [--memory-at-ms MS]
//                 [--timeout-ms MS] -- PROGRAM [ARGS...]
//
// X,Y are client-area pixels of the window. Needs an X server with no window
// manager (the window is found among the root's children) and a TrueColor root.
//
// Output keys: mapped_ms and painted_ms (from just before posix_spawn), cpu_ms
// (CPU time of all the program's threads when the paint was seen), origin (the
// client area's top-left corner on the root), and rss_kib, hwm_kib, anon_kib,
// file_kib, pss_kib, uss_kib, threads.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/x11/reply.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Shown by the root before any window paints; neither black, the program's grey nor
// the floors' blue, so an unpainted window (Qt leaves its X background unset) never matches.
constexpr std::uint32_t kRootColour = 0xFF00FF;

struct Expect {
    int x, y;
    std::uint32_t colour;
};

using platform::ReplyPtr;

[[noreturn]] void Fail(const std::string& why) {
    std::fprintf(stderr, "startup_probe: %s\n", why.c_str());
    std::exit(1);
}

class Display {
public:
    Display() : c_(xcb_connect(nullptr, nullptr)) {
        if (xcb_connection_has_error(c_) != 0) Fail("cannot open the X display");
        const xcb_setup_t* setup = xcb_get_setup(c_);
        screen_ = xcb_setup_roots_iterator(setup).data;
        msbFirst_ = setup->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST;
        if (screen_->root_depth != 24) Fail("the root is not 24 bits deep");
    }
    ~Display() { xcb_disconnect(c_); }
    Display(const Display&) = delete;
    Display& operator=(const Display&) = delete;

    [[nodiscard]] xcb_connection_t* Connection() const { return c_; }
    [[nodiscard]] xcb_window_t Root() const { return screen_->root; }

    void PaintRoot(std::uint32_t colour) {
        xcb_change_window_attributes(c_, Root(), XCB_CW_BACK_PIXEL, &colour);
        xcb_clear_area(c_, 0, Root(), 0, 0, 0, 0);
        xcb_flush(c_);
    }

    // Asks for MapNotify of the root's children; their names are read as they map.
    void WatchTopLevels() {
        const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(c_, Root(), XCB_CW_EVENT_MASK, &mask);
        xcb_flush(c_);
    }

    [[nodiscard]] std::string Name(xcb_window_t window) const {
        const ReplyPtr<xcb_get_property_reply_t> name{xcb_get_property_reply(
            c_, xcb_get_property(c_, 0, window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 64),
            nullptr)};
        if (!name) return {};
        return {static_cast<const char*>(xcb_get_property_value(name.get())),
                static_cast<std::size_t>(xcb_get_property_value_length(name.get()))};
    }

    [[nodiscard]] bool Viewable(xcb_window_t window) const {
        const ReplyPtr<xcb_get_window_attributes_reply_t> attributes{
            xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, window), nullptr)};
        return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    }

    // Whether some viewable top-level window is already called NAME (a previous run's).
    [[nodiscard]] bool AnyViewable(std::string_view name) const {
        const ReplyPtr<xcb_query_tree_reply_t> tree{
            xcb_query_tree_reply(c_, xcb_query_tree(c_, Root()), nullptr)};
        if (!tree) return false;
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
            if (Viewable(children[i]) && Name(children[i]) == name) return true;
        }
        return false;
    }

    [[nodiscard]] std::optional<std::pair<int, int>> Origin(xcb_window_t window) const {
        const ReplyPtr<xcb_translate_coordinates_reply_t> origin{xcb_translate_coordinates_reply(
            c_, xcb_translate_coordinates(c_, window, Root(), 0, 0), nullptr)};
        if (!origin) return std::nullopt;
        return std::pair<int, int>{origin->dst_x, origin->dst_y};
    }

    // All the points in one round trip: the requests go out together, then the replies are read.
    [[nodiscard]] bool AllShow(const std::vector<Expect>& points, int left, int top) const {
        std::vector<xcb_get_image_cookie_t> cookies;
        cookies.reserve(points.size());
        for (const Expect& point : points) {
            cookies.push_back(xcb_get_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, Root(),
                                            static_cast<int16_t>(left + point.x),
                                            static_cast<int16_t>(top + point.y), 1, 1, ~0u));
        }
        bool all = true;
        for (std::size_t i = 0; i < points.size(); ++i) {
            const ReplyPtr<xcb_get_image_reply_t> reply{
                xcb_get_image_reply(c_, cookies[i], nullptr)};
            if (!reply || xcb_get_image_data_length(reply.get()) < 4) {
                all = false;
                continue;
            }
            const std::uint8_t* b = xcb_get_image_data(reply.get());
            const std::uint32_t value =
                msbFirst_ ? (b[1] << 16 | b[2] << 8 | b[3]) : (b[2] << 16 | b[1] << 8 | b[0]);
            all = all && value == points[i].colour;
        }
        return all;
    }

private:
    xcb_connection_t* c_;
    xcb_screen_t* screen_ = nullptr;
    bool msbFirst_ = false;
};

class Child {
public:
    explicit Child(std::vector<char*> argv) {
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Its chatter on stdout would land in the middle of our line; stderr stays.
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        const int error = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (error != 0) Fail(std::string("cannot start ") + argv[0] + ": " + std::strerror(error));
    }
    ~Child() {
        if (exited_) return;
        kill(pid_, SIGTERM);
        for (int tries = 0; tries < 200; ++tries) {
            if (waitpid(pid_, nullptr, WNOHANG) == pid_) return;
            std::this_thread::sleep_for(10ms);
        }
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    [[nodiscard]] pid_t Pid() const { return pid_; }
    [[nodiscard]] bool Running() {
        if (!exited_ && waitpid(pid_, nullptr, WNOHANG) == pid_) exited_ = true;
        return !exited_;
    }

private:
    pid_t pid_ = -1;
    bool exited_ = false;
};

// CPU nanoseconds of every thread so far (the first field of each schedstat).
std::optional<double> CpuMilliseconds(pid_t pid) {
    std::error_code error;
    const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
    double total = 0;
    bool any = false;
    for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
        std::ifstream in(task.path() / "schedstat");
        double nanoseconds = 0;
        if (in >> nanoseconds) {
            total += nanoseconds;
            any = true;
        }
    }
    if (!any) return std::nullopt;
    return total / 1e6;
}

// "Key:   123 kB" lines of a /proc file, in KiB.
std::map<std::string, long> KibFields(const std::string& path) {
    std::map<std::string, long> fields;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        const auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::istringstream rest(line.substr(colon + 1));
        long value = 0;
        if (rest >> value) fields[line.substr(0, colon)] = value;
    }
    return fields;
}

Expect ParseExpect(const char* text) {
    Expect expect{};
    unsigned colour = 0;
    if (std::sscanf(text, "%d,%d,%6x", &expect.x, &expect.y, &colour) != 3)
        Fail(std::string("bad --expect '") + text + "' (want X,Y,RRGGBB)");
    expect.colour = colour;
    return expect;
}

}  // namespace

int main(int argc, char* argv[]) {
    std::string name;
    std::vector<Expect> expects;
    long memoryAtMs = 1000, timeoutMs = 10000;
    int i = 1;
    for (; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--") {
            ++i;
            break;
        }
        if (i + 1 >= argc) Fail("missing value after " + std::string(arg));
        if (arg == "--name") {
            name = argv[++i];
        } else if (arg == "--expect") {
            expects.push_back(ParseExpect(argv[++i]));
        } else if (arg == "--memory-at-ms") {
            memoryAtMs = std::atol(argv[++i]);
        } else if (arg == "--timeout-ms") {
            timeoutMs = std::atol(argv[++i]);
        } else {
            Fail("unknown option " + std::string(arg));
        }
    }
    if (name.empty() || expects.empty() || i >= argc)
        Fail("usage: startup_probe --name NAME --expect X,Y,RRGGBB... -- PROGRAM [ARGS...]");

    Display display;
    display.PaintRoot(kRootColour);
    // A window left by an earlier run would be found at once and spoil the timing.
    const auto settle = Clock::now() + 5s;
    while (display.AnyViewable(name)) {
        if (Clock::now() > settle) Fail("a window called '" + name + "' is already showing");
        std::this_thread::sleep_for(10ms);
    }
    display.WatchTopLevels();

    const auto start = Clock::now();
    const auto deadline = start + std::chrono::milliseconds(timeoutMs);
    auto since = [&](Clock::time_point t) {
        return std::chrono::duration<double, std::milli>(t - start).count();
    };
    Child child(std::vector<char*>(argv + i, argv + argc));

    // Sleep in poll() until the server reports a map; wake now and then to notice a crash.
    xcb_connection_t* c = display.Connection();
    xcb_window_t window = 0;
    std::optional<Clock::time_point> mapped;
    while (!mapped) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
            if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY) {
                const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(event);
                const auto now = Clock::now();
                if (map->event == display.Root() && display.Name(map->window) == name) {
                    window = map->window;
                    mapped = now;
                }
            }
            std::free(event);
            if (mapped) break;
        }
        if (mapped) break;
        if (xcb_connection_has_error(c) != 0) Fail("lost the X connection");
        if (!child.Running()) Fail("the program exited before its window was mapped");
        if (Clock::now() > deadline) Fail("no window called '" + name + "' was mapped");
        pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
        poll(&fd, 1, 5);
    }

    const auto origin = display.Origin(window);
    if (!origin) Fail("the window went away as it was mapped");

    // Each poll is a round trip that the server must serve between the program's
    // requests; the short sleep leaves the CPUs to the program and the server.
    std::optional<Clock::time_point> painted;
    while (!painted) {
        if (display.AllShow(expects, origin->first, origin->second)) {
            painted = Clock::now();
            break;
        }
        if (!child.Running()) Fail("the program exited before it painted");
        if (Clock::now() > deadline) Fail("the window never showed the expected colours");
        std::this_thread::sleep_for(200us);
    }
    const auto cpu = CpuMilliseconds(child.Pid());

    std::this_thread::sleep_until(start + std::chrono::milliseconds(memoryAtMs));
    if (!child.Running()) Fail("the program exited before its memory was read");
    const std::string proc = "/proc/" + std::to_string(child.Pid());
    auto status = KibFields(proc + "/status");
    auto rollup = KibFields(proc + "/smaps_rollup");

    std::printf("mapped_ms=%.3f painted_ms=%.3f", since(*mapped), since(*painted));
    if (cpu) std::printf(" cpu_ms=%.3f", *cpu);
    std::printf(" origin=%d,%d", origin->first, origin->second);
    std::printf(" rss_kib=%ld hwm_kib=%ld anon_kib=%ld file_kib=%ld threads=%ld", status["VmRSS"],
                status["VmHWM"], status["RssAnon"], status["RssFile"], status["Threads"]);
    if (rollup.count("Pss") != 0) {
        std::printf(" pss_kib=%ld uss_kib=%ld", rollup["Pss"],
                    rollup["Private_Clean"] + rollup["Private_Dirty"]);
    }
    std::printf("\n");
    return 0;
}
