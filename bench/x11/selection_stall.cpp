// How long other X clients wait while the program answers a flood of clipboard
// requests. Starts the real program (TINTOVO_BIN), copies with Ctrl+C, then
// sends each flood from a client of its own while a second client times
// GetInputFocus round trips back to back; a flood's figure is the longest of
// those round trips. Prints the median over the runs per flood, and its ratio
// to the same number of plain UTF8_STRING requests, and how many requests were
// converted rather than refused.
//
//   TINTOVO_BIN=PROGRAM x11_selection_stall [RUNS]     (under run-with-xvfb)
#include <signal.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/x11/reply.h"
#include "support/real_program.h"
#include "support/x_keyboard.h"
#include "support/x_session.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using platform::Own;

xcb_atom_t Atom(xcb_connection_t* c, std::string_view name) {
    auto reply = Own(xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(name.size()), name.data()), nullptr));
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

struct Flood {
    const char* name;
    const char* target;  // MULTIPLE or UTF8_STRING
    int requests;
    std::size_t pairs;   // in the MULTIPLE list
    bool stopOneSecond;  // the program stopped for a second after the first answer
};

struct Outcome {
    double longestMs = 0;  // the longest round trip another client saw meanwhile
    int converted = 0;     // answers that were not refusals
};

Outcome Answer(xtest::XSession& requestor, xcb_window_t window, const Flood& flood, pid_t program) {
    xcb_connection_t* c = requestor.Connection();
    const xcb_atom_t target = Atom(c, flood.target);
    const xcb_atom_t property = Atom(c, "TINTOVO_BENCH_LIST");
    const xcb_atom_t clipboard = Atom(c, "CLIPBOARD");
    if (std::string_view(flood.target) == "MULTIPLE") {
        const xcb_atom_t utf8 = Atom(c, "UTF8_STRING");
        const xcb_atom_t text = Atom(c, "TINTOVO_BENCH_TEXT");
        const xcb_atom_t atomPair = Atom(c, "ATOM_PAIR");
        xcb_delete_property(c, window, property);
        const std::size_t part = std::min<std::size_t>((xcb_get_maximum_request_length(c) - 16) / 2,
                                                       std::size_t{1} << 20);
        std::vector<xcb_atom_t> atoms;
        for (std::size_t i = 0; i < std::min(part, flood.pairs); ++i) {
            atoms.insert(atoms.end(), {utf8, text});
        }
        for (std::size_t written = 0; written < flood.pairs; written += part) {
            const auto count =
                static_cast<std::uint32_t>(2 * std::min(part, flood.pairs - written));
            xcb_change_property(c, XCB_PROP_MODE_APPEND, window, property, atomPair, 32, count,
                                atoms.data());
        }
    }
    requestor.Sync();

    xtest::XSession watcher;
    std::atomic<bool> done = false;
    double longest = 0;
    std::thread watch([&] {
        while (!done) {
            const auto start = Clock::now();
            watcher.Sync();
            longest = std::max(
                longest, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        }
    });

    for (int i = 0; i < flood.requests; ++i) {
        xcb_convert_selection(c, window, clipboard, target, property, XCB_CURRENT_TIME);
    }
    xcb_flush(c);
    int answers = 0;
    int converted = 0;
    bool stopped = false;
    const auto deadline = Clock::now() + 120s;
    while (answers < flood.requests && Clock::now() < deadline) {
        auto event = Own(xcb_poll_for_event(c));
        if (!event) {
            std::this_thread::sleep_for(100us);
            continue;
        }
        if ((event->response_type & 0x7f) != XCB_SELECTION_NOTIFY) continue;
        ++answers;
        if (reinterpret_cast<const xcb_selection_notify_event_t*>(event.get())->property !=
            XCB_ATOM_NONE) {
            ++converted;
        }
        if (flood.stopOneSecond && !stopped) {
            stopped = true;
            kill(program, SIGSTOP);
            std::this_thread::sleep_for(1s);
            kill(program, SIGCONT);
        }
    }
    done = true;
    watch.join();
    if (answers < flood.requests) {
        std::fprintf(stderr, "%s: %d of %d answers\n", flood.name, answers, flood.requests);
    }
    return {longest, converted};
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const std::vector<Flood> floods{
        {"10000 UTF8_STRING requests", "UTF8_STRING", 10000, 0, false},
        {"10000 MULTIPLE requests of 2 pairs", "MULTIPLE", 10000, 2, false},
        {"1 MULTIPLE request of 4 million pairs", "MULTIPLE", 1, 4000000, false},
        {"10000 MULTIPLE requests, program stopped 1 s", "MULTIPLE", 10000, 2, true},
    };
    std::vector<std::vector<double>> stalls(floods.size());
    std::vector<std::vector<double>> converted(floods.size());
    for (int run = 0; run < runs; ++run) {
        // A fresh program each run: no allowance left over from the one before.
        xtest::XSession x;
        xtest::RealProgram program;
        if (!x.Problem().empty()) {
            std::fprintf(stderr, "%s\n", x.Problem().c_str());
            return 1;
        }
        if (const std::string problem = program.Start(x); !problem.empty()) {
            std::fprintf(stderr, "%s\n", problem.c_str());
            return 1;
        }
        if (!x.MoveTo(xtest::OnScreen({xtest::kSwatch.x + 14, xtest::kSwatch.y + 22})) ||
            !xtest::TapKey(x, xtest::kKeyC, xtest::kKeyControl) ||
            !xtest::WaitFor([&] { return xtest::ClipboardText(x).value_or("").size() == 7; })) {
            std::fprintf(stderr, "the program does not own the clipboard\n");
            return 1;
        }
        for (std::size_t i = 0; i < floods.size(); ++i) {
            xtest::XSession requestor;
            const xcb_window_t window = xcb_generate_id(requestor.Connection());
            xcb_create_window(requestor.Connection(), XCB_COPY_FROM_PARENT, window,
                              requestor.Root(), 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                              XCB_COPY_FROM_PARENT, 0, nullptr);
            const Outcome outcome = Answer(requestor, window, floods[i], program.Pid());
            stalls[i].push_back(outcome.longestMs);
            converted[i].push_back(outcome.converted);
            // The next flood starts with this second's allowance spent, as the
            // floods follow each other; wait for a fresh one.
            std::this_thread::sleep_for(1100ms);
        }
    }
    const double floor = Median(stalls[0]);
    std::printf("Longest round trip of another client during each flood, median of %d runs\n",
                runs);
    for (std::size_t i = 0; i < floods.size(); ++i) {
        const double median = Median(stalls[i]);
        std::printf("  %-46s %9.1f ms  %7.1fx the plain requests', %6.0f converted\n",
                    floods[i].name, median, median / floor, Median(converted[i]));
    }
    return 0;
}
