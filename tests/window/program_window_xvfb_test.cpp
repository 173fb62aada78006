// Runs the real program on a live X server under a window manager and checks what the
// window manager and the screen actually see. Meant to be started through run-with-xvfb.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/x11/reply.h"
#include "support/arrow_picture.h"
#include "support/real_program.h"
#include "support/window_origin.h"
#include "support/x_keyboard.h"
#include "support/x_session.h"

namespace {

using platform::Own;
using xtest::Rgb;
using xtest::WaitFor;
using namespace std::chrono_literals;

// SetUp finds the window by this exact string, so a caption that differs in a single character
// makes every ProgramWindow test fail after the 30 s wait, not just the caption test.
constexpr std::string_view kCaption = "Tintovo 3.0 by Quarnel";
constexpr int kClientWidth = testsupport::kWindowWidth;
constexpr int kClientHeight = testsupport::kWindowHeight;
constexpr int kClientX = testsupport::kWindowOrigin.x;
constexpr int kClientY = testsupport::kWindowOrigin.y;

// The arrow's 32x32 cell, in client coordinates. Picture1 is 33 pixels square
// with a two-pixel border, so 29 x 29 of the cell show.
constexpr int kCellX = 14;
constexpr int kCellY = 26;
// Valid cell coordinates therefore run from 0 to 28 in both directions, 841 pixels in all.
constexpr int kCellSize = 29;

// An unknown key records a failure without ending the test and yields a default Rgb, so the loops
// that call this for each pixel can run on to their own report.
Rgb ArrowColour(char key) {
    const auto colour = arrow_picture::ColourOfKey(key);
    if (!colour) ADD_FAILURE() << "unknown colour key '" << key << "'";
    return colour.value_or(Rgb{});
}

bool Contains(const std::vector<uint32_t>& atoms, uint32_t atom) {
    return std::ranges::find(atoms, atom) != atoms.end();
}

// Each test gets its own X session and its own run of the program. SetUp leaves in window_ the
// program's window as the window manager has framed it, and the tests then ask the X server about
// that window, or read the screen, instead of asking the program. The state they check is changed
// by other processes, so most checks poll with WaitFor.
class ProgramWindow : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here leaves SetUp before the connection is used. The test body is then
        // skipped, but TearDown still runs.
        ASSERT_EQ(x_.Problem(), "") << "run through tests/run-with-xvfb --wm";
        conn_ = x_.Connection();
        root_ = x_.Root();
        ASSERT_EQ(program_.Launch(), "");

        // The wait also ends when the program dies, so a crash at start is reported at once and
        // not after 30 s. A true result therefore does not prove that there is a window, which is
        // why two separate assertions follow.
        const bool found = WaitFor(
            [&] {
                window_ = managedWindow();
                return window_ != XCB_NONE || !program_.Running();
            },
            30s);
        // Checked before the window, so that an early exit is reported with its wait status and
        // not as a missing caption.
        ASSERT_TRUE(program_.Running())
            << "the program ended before showing its window (wait status "
            << program_.WaitExit(0ms).value_or(-1) << ")";
        ASSERT_TRUE(found && window_ != XCB_NONE)
            << "no managed, viewable window captioned \"" << kCaption
            << "\" appeared; viewable: " << viewableCaptions();
    }

    void TearDown() override {
        // This runs after a failed SetUp too, when the session may have a problem; the window
        // check below is then left out.
        program_.Stop();
        // The next test must not mistake this window for its own.
        if (x_.Problem().empty()) {
            EXPECT_TRUE(WaitFor([&] { return captionedWindows().empty(); }, 10s))
                << "the window outlived the program";
        }
    }

    // The second argument, only_if_exists, is 0, so the server creates an atom it does not know
    // yet. XCB_NONE thus means that the request failed, not that nobody uses the name.
    xcb_atom_t atom(const char* name) {
        auto reply = Own(xcb_intern_atom_reply(
            conn_, xcb_intern_atom(conn_, 0, static_cast<uint16_t>(std::strlen(name)), name),
            nullptr));
        return reply ? reply->atom : XCB_NONE;
    }

    // Used in failure messages, so an atom that cannot be resolved is shown by number, such as
    // "#412", instead of being dropped. The name in the reply has no terminating zero and must be
    // copied by its length.
    std::string atomName(xcb_atom_t a) {
        auto reply = Own(xcb_get_atom_name_reply(conn_, xcb_get_atom_name(conn_, a), nullptr));
        if (!reply) return "#" + std::to_string(a);
        return {xcb_get_atom_name_name(reply.get()),
                static_cast<size_t>(xcb_get_atom_name_name_length(reply.get()))};
    }

    std::string atomNames(const std::vector<uint32_t>& atoms) {
        std::string out;
        for (uint32_t a : atoms) out += (out.empty() ? "" : " ") + atomName(a);
        return out.empty() ? "(none)" : out;
    }

    // Reads without deleting the property and accepts any type. The length limit counts 32-bit
    // units, so up to 256 KiB come back. A property that is not set still gives a reply, with type
    // XCB_NONE and format 0; the pointer is null only when the request fails, for instance because
    // the window has gone.
    platform::ReplyPtr<xcb_get_property_reply_t> property(xcb_window_t w, xcb_atom_t name) {
        return Own(xcb_get_property_reply(
            conn_, xcb_get_property(conn_, 0, w, name, XCB_GET_PROPERTY_TYPE_ANY, 0, 1u << 16),
            nullptr));
    }

    // Only the format is checked, not the type, so both STRING and UTF8_STRING values are read.
    // With format 8 the value length is the number of characters to copy; the bytes have no
    // terminating zero.
    std::optional<std::string> text(xcb_window_t w, xcb_atom_t name) {
        auto reply = property(w, name);
        if (!reply || reply->type == XCB_NONE || reply->format != 8) return std::nullopt;
        const auto* bytes = static_cast<const char*>(xcb_get_property_value(reply.get()));
        return std::string(bytes, static_cast<size_t>(xcb_get_property_value_length(reply.get())));
    }

    // A 32-bit property (ATOM, CARDINAL, WM_SIZE_HINTS, ...) as its words.
    std::vector<uint32_t> words(xcb_window_t w, xcb_atom_t name) {
        auto reply = property(w, name);
        // A failed request, an unset property and one of another format all give an empty vector,
        // so callers must check the size before they index.
        if (!reply || reply->format != 32) return {};
        const auto* first = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
        // The value length is in bytes: a WM_SIZE_HINTS of 18 words reports 72, and 72 / 4 gives
        // back 18.
        return {first, first + xcb_get_property_value_length(reply.get()) / 4};
    }

    // Every viewable window below `parent`; unmapped ones (such as Qt's client leader) are skipped,
    // and so is everything inside them.
    std::vector<xcb_window_t> viewableWindows(xcb_window_t parent) {
        // Depth first, with each window ahead of its descendants. The recursion matters because a
        // window manager moves a client window into a frame, where it is no longer a direct child
        // of the root.
        std::vector<xcb_window_t> found;
        auto tree = Own(xcb_query_tree_reply(conn_, xcb_query_tree(conn_, parent), nullptr));
        // Windows can vanish between two requests. A failed reply counts as nothing to list, here
        // and for the attributes below, and is not an error.
        if (!tree) return found;
        // Points into the reply held by `tree`, which must therefore live until the loop ends.
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
            const xcb_window_t w = children[i];
            auto attrs = Own(xcb_get_window_attributes_reply(
                conn_, xcb_get_window_attributes(conn_, w), nullptr));
            if (!attrs || attrs->map_state != XCB_MAP_STATE_VIEWABLE) continue;
            found.push_back(w);
            std::ranges::copy(viewableWindows(w), std::back_inserter(found));
        }
        return found;
    }

    // A window qualifies when either caption property matches, and is listed once even when both
    // do. A missing property gives nullopt, which never equals the caption.
    std::vector<xcb_window_t> captionedWindows() {
        const xcb_atom_t netWmName = atom("_NET_WM_NAME");
        std::vector<xcb_window_t> found;
        for (xcb_window_t w : viewableWindows(root_))
            if (text(w, XCB_ATOM_WM_NAME) == kCaption || text(w, netWmName) == kCaption)
                found.push_back(w);
        return found;
    }

    // For failure messages.
    std::string viewableCaptions() {
        std::string out;
        for (xcb_window_t w : viewableWindows(root_))
            if (auto name = text(w, XCB_ATOM_WM_NAME)) out += "\"" + *name + "\" ";
        return out.empty() ? "(none)" : out;
    }

    // Our window once the window manager has taken it on: reparented into a frame, WM_STATE Normal.
    xcb_window_t managedWindow() {
        // WM_STATE is set by the window manager and not by the program, so it tells when the
        // window has been taken on. Until then this returns XCB_NONE and SetUp keeps polling.
        const xcb_atom_t wmState = atom("WM_STATE");
        for (xcb_window_t w : captionedWindows()) {
            auto tree = Own(xcb_query_tree_reply(conn_, xcb_query_tree(conn_, w), nullptr));
            const auto state = words(w, wmState);
            constexpr uint32_t kNormalState = 1;
            // The state must be known to hold a word before its first one is read; an unmanaged
            // window has no WM_STATE and gives an empty vector.
            if (tree && tree->parent != root_ && !state.empty() && state[0] == kNormalState)
                return w;
        }
        return XCB_NONE;
    }

    struct Placement {
        int x = 0, y = 0, width = 0, height = 0;
        // Lets a test compare an optional<Placement> with the wanted one directly; nullopt is
        // unequal to any placement, so a failed read just keeps the wait going.
        bool operator==(const Placement&) const = default;
    };

    // The client area's size and where its top-left lands on the root.
    std::optional<Placement> placement() {
        // Gives the size only. Its x and y are relative to the parent, which is the window
        // manager's frame, so the position comes from translating the client's (0, 0) to root
        // coordinates.
        auto geometry =
            Own(xcb_get_geometry_reply(conn_, xcb_get_geometry(conn_, window_), nullptr));
        auto onRoot = Own(xcb_translate_coordinates_reply(
            conn_, xcb_translate_coordinates(conn_, window_, root_, 0, 0), nullptr));
        if (!geometry || !onRoot) return std::nullopt;
        return Placement{onRoot->dst_x, onRoot->dst_y, geometry->width, geometry->height};
    }

    // What the screen shows in a rectangle, read from the root window.
    struct Grab {
        int width = 0;
        std::vector<Rgb> pixels;
        Rgb at(int x, int y) const { return pixels[static_cast<size_t>(y * width + x)]; }
    };

    std::optional<Grab> grabScreen(int x, int y, int width, int height) {
        Grab grab{width, {}};
        for (int row = 0; row < height; ++row) {
            const std::vector<Rgb> line = x_.Row(x, y + row, width);
            // One row of the wrong length voids the whole grab, so a Grab that is returned has
            // every pixel of its rectangle and at() can index it.
            if (line.size() != static_cast<size_t>(width)) return std::nullopt;
            std::ranges::copy(line, std::back_inserter(grab.pixels));
        }
        return grab;
    }

    // Declared before program_, so it is destroyed after it: the session outlives the program that
    // was started under it.
    xtest::XSession x_;
    xtest::RealProgram program_;
    xcb_connection_t* conn_ = nullptr;
    xcb_window_t root_ = XCB_NONE;
    // Set by SetUp through managedWindow(); placement() and the tests rely on it being a real
    // window.
    xcb_window_t window_ = XCB_NONE;
};

TEST_F(ProgramWindow, HasOneCaptionedTopLevelWindow) {
    EXPECT_EQ(captionedWindows().size(), 1u);
    // The lookup is content with either property, so each is checked here on its own. Older
    // clients read WM_NAME, while EWMH window managers prefer _NET_WM_NAME.
    EXPECT_EQ(text(window_, XCB_ATOM_WM_NAME), kCaption);
    EXPECT_EQ(text(window_, atom("_NET_WM_NAME")), kCaption);
}

TEST_F(ProgramWindow, ClientAreaHasFixedSizeAndPosition) {
    const Placement wanted{kClientX, kClientY, kClientWidth, kClientHeight};
    // Keeps the last placement read, so that after a timeout the separate checks below show which
    // of the four values is off.
    std::optional<Placement> seen;
    // The window manager may still be settling the frame; give it time, then report what it did.
    WaitFor([&] { return (seen = placement()) == wanted; }, 5s);
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->width, kClientWidth);
    EXPECT_EQ(seen->height, kClientHeight);
    EXPECT_EQ(seen->x, kClientX);
    EXPECT_EQ(seen->y, kClientY);
}

TEST_F(ProgramWindow, IsKeptAbove) {
    const xcb_atom_t netWmState = atom("_NET_WM_STATE");
    const xcb_atom_t above = atom("_NET_WM_STATE_ABOVE");
    // Declared outside the wait so that the failure message can list the states seen last.
    std::vector<uint32_t> state;
    const bool kept = WaitFor(
        [&] {
            state = words(window_, netWmState);
            return Contains(state, above);
        },
        5s);
    EXPECT_TRUE(kept) << "_NET_WM_STATE: " << atomNames(state);
}

TEST_F(ProgramWindow, CannotBeMaximised) {
    const auto allowed = words(window_, atom("_NET_WM_ALLOWED_ACTIONS"));
    // An empty list would let the loop below pass without having checked anything.
    ASSERT_FALSE(allowed.empty()) << "the window manager published no allowed actions";
    for (const char* action : {"_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT"})
        EXPECT_FALSE(Contains(allowed, atom(action)))
            << action << " allowed; all: " << atomNames(allowed);

    // WM_SIZE_HINTS: flags, x, y, width, height, min width, min height, max width, max height, ...
    const auto hints = words(window_, XCB_ATOM_WM_NORMAL_HINTS);
    // The highest word read below is hints[8], the maximum height, so nine words are needed.
    ASSERT_GE(hints.size(), 9u) << "no WM_NORMAL_HINTS";
    // The flags word tells which of the other fields count. A window that gives both sizes has 16
    // and 32 set; without these bits the numbers in hints[5] to hints[8] mean nothing.
    constexpr uint32_t kMinSize = 1u << 4;
    constexpr uint32_t kMaxSize = 1u << 5;
    EXPECT_TRUE(hints[0] & kMinSize) << "no minimum size given";
    EXPECT_TRUE(hints[0] & kMaxSize) << "no maximum size given";
    // Minimum and maximum are the same size, which is how a client tells the window manager that
    // it cannot be resized.
    EXPECT_EQ(hints[5], uint32_t{kClientWidth});
    EXPECT_EQ(hints[6], uint32_t{kClientHeight});
    EXPECT_EQ(hints[7], uint32_t{kClientWidth});
    EXPECT_EQ(hints[8], uint32_t{kClientHeight});
}

TEST_F(ProgramWindow, ShowsTheArrow) {
    // The measured position is used, not kClientX and kClientY, so a misplaced window fails the
    // placement test and the arrow is still looked for where the window really is.
    auto origin = placement();
    ASSERT_TRUE(origin);
    const int x = origin->x + kCellX;
    const int y = origin->y + kCellY;

    const Rgb black = ArrowColour('K');
    std::optional<Grab> cell;
    const bool painted = WaitFor(
        [&] {
            cell = grabScreen(x, y, kCellSize, kCellSize);
            // Two pixels decide that painting is done: (15,7) belongs to the arrow and must be
            // black, while the corner must not be. The second condition rejects an area that is
            // still black all over.
            return cell && cell->at(15, 7) == black && !(cell->at(0, 0) == black);
        },
        10s);
    // Has to come first, because the next message reads pixels out of `cell`.
    ASSERT_TRUE(cell) << "cannot read the screen at " << x << "," << y;
    ASSERT_TRUE(painted) << "the arrow never appeared (cell pixel (15,7) is " << cell->at(15, 7)
                         << ", (0,0) is " << cell->at(0, 0) << ")";

    // The corner pixel stands for the background, so the test does not depend on a particular
    // window colour.
    const Rgb background = cell->at(0, 0);
    // If the background equalled an arrow colour, missing arrow pixels of that colour would
    // compare as correct.
    for (const auto& [key, rgb] : arrow_picture::kPalette)
        EXPECT_NE(background, ArrowColour(key)) << "the background hides arrow colour " << key;

    int wrong = 0;
    std::ostringstream firstWrong;
    std::string seen;  // the cell as read, in the table's letters, for the failure message
    for (int row = 0; row < kCellSize; ++row) {
        for (int col = 0; col < kCellSize; ++col) {
            const char key = arrow_picture::KeyAt(col, row);
            const Rgb want = key == '.' ? background : ArrowColour(key);
            const Rgb got = cell->at(col, row);

            // A palette match in the loop below replaces this first guess; '?' stays only for a
            // colour that is neither background nor arrow.
            char letter = got == background ? '.' : '?';
            for (const auto& [k, rgb] : arrow_picture::kPalette)
                if (got == ArrowColour(k)) letter = k;
            seen += letter;

            // The count goes up only on a mismatch, since && skips the right side otherwise, and
            // only the first mismatch finds it at 0 and writes its position.
            if (!(got == want) && wrong++ == 0)
                firstWrong << "(" << col << "," << row << ") is " << got << ", want " << want;
        }
        seen += '\n';
    }
    EXPECT_EQ(wrong, 0) << "first wrong pixel " << firstWrong.str()
                        << "; cell as seen ('.' background, '?' other):\n"
                        << seen;
}

// Closing the window while the arrow is being dragged ends the program at once,
// although its sampling timer is running.
// The window manager's frame around our client area (here openbox's title bar)
// shows the frame's pixels, not our readouts: dragged over it, the arrow has the
// magnifier beside it, placed clear of the whole frame; over the client area
// it goes.
TEST_F(ProgramWindow, MagnifierShowsOverTheFrameButNotOverTheClientArea) {
    auto origin = placement();
    ASSERT_TRUE(origin);
    const auto extents = words(window_, atom("_NET_FRAME_EXTENTS"));  // left, right, top, bottom
    // An unset property gives an empty vector, so this also guards the four reads that follow.
    ASSERT_EQ(extents.size(), 4u);
    ASSERT_GE(extents[2], 10u) << "no title bar to drag over";
    const int top = static_cast<int>(extents[2]);
    // The client area grown by the extents. With extents 1, 1, 20, 5 and a client of 300 x 200,
    // the frame starts 1 pixel further left and 20 higher and measures 302 x 225.
    const Placement frame{origin->x - static_cast<int>(extents[0]), origin->y - top,
                          origin->width + static_cast<int>(extents[0] + extents[1]),
                          origin->height + top + static_cast<int>(extents[3])};
    // Cell pixel (15,7), the black one that ShowsTheArrow waits for, so the press lands on the
    // arrow. In client coordinates this is (29, 33).
    const xtest::Point tip{origin->x + kCellX + 15, origin->y + kCellY + 7};
    ASSERT_TRUE(x_.MoveTo(tip));
    x_.Press();
    ASSERT_TRUE(x_.MoveTo({tip.x + 300, tip.y + 300}));
    ASSERT_TRUE(WaitFor([&] { return xtest::ViewableWindowNamed(x_, "Tintovo magnifier"); }))
        << "the press did not start a drag";
    // Halfway up the title bar: with a top extent of 20, the point lies 10 pixels above the client
    // area.
    const xtest::Point onTheTitleBar{origin->x + origin->width / 2, origin->y - top / 2};
    ASSERT_TRUE(x_.MoveTo(onTheTitleBar));
    std::optional<xtest::WindowPlace> magnifier;
    // The magnifier follows in the program's own time, so its place is read again on each try
    // until it lies wholly above or wholly below the frame. Touching the frame's edge is allowed.
    EXPECT_TRUE(WaitFor([&] {
        magnifier = xtest::ViewableWindowNamed(x_, "Tintovo magnifier");
        return magnifier && (magnifier->y + magnifier->height <= frame.y ||
                             magnifier->y >= frame.y + frame.height);
    })) << "over the title bar the magnifier is "
        << (magnifier ? "at " + std::to_string(magnifier->x) + "," + std::to_string(magnifier->y)
                      : std::string("gone"));
    // The button is still down here, so the magnifier must go because of where the pointer is and
    // not because the drag has ended.
    ASSERT_TRUE(x_.MoveTo({origin->x + 100, origin->y + 100}));
    EXPECT_TRUE(WaitFor([&] { return !xtest::ViewableWindowNamed(x_, "Tintovo magnifier"); }))
        << "the magnifier stayed over the client area";
    x_.Release();
}

TEST_F(ProgramWindow, ClosingDuringADragEndsTheProgram) {
    auto origin = placement();
    ASSERT_TRUE(origin);
    // A known colour on the root window gives the swatch something definite to show once the drag
    // samples the desktop.
    const Rgb desktop{20, 140, 60};
    x_.SetRootColour(desktop);
    const xtest::Point tip{origin->x + kCellX + 15, origin->y + kCellY + 7};
    const xtest::Point swatch{origin->x + xtest::kSwatch.x + 14, origin->y + xtest::kSwatch.y + 20};
    ASSERT_TRUE(x_.MoveTo(tip));
    x_.Press();
    ASSERT_TRUE(x_.MoveTo({tip.x + 300, tip.y + 300}));
    // The drag's ticks run: the swatch shows the desktop under the arrow.
    ASSERT_TRUE(WaitFor([&] { return x_.PixelAt(swatch.x, swatch.y) == desktop; }))
        << "the press did not start a drag";
    // The press on the arrow holds the pointer, so nobody else can grab it now.
    auto grab = Own(xcb_grab_pointer_reply(
        conn_,
        xcb_grab_pointer(conn_, 0, root_, 0, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE,
                         XCB_NONE, XCB_CURRENT_TIME),
        nullptr));
    ASSERT_TRUE(grab);
    // The server answers with this status when another client holds the pointer. It confirms that
    // the button is still held by the program when the close message goes out.
    ASSERT_EQ(grab->status, XCB_GRAB_STATUS_ALREADY_GRABBED) << "the press did not start a drag";

    const xcb_atom_t protocols = atom("WM_PROTOCOLS");
    // Zeroed first, so the data words that are not set below are sent as 0.
    xcb_client_message_event_t close{};
    close.response_type = XCB_CLIENT_MESSAGE;
    close.format = 32;
    close.window = window_;
    close.type = protocols;
    close.data.data32[0] = atom("WM_DELETE_WINDOW");
    close.data.data32[1] = XCB_CURRENT_TIME;
    // With an empty event mask the server delivers the event to the client that created the
    // window. The program thus gets the same WM_DELETE_WINDOW message that a window manager sends
    // for its close button.
    xcb_send_event(conn_, 0, window_, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&close));
    // xcb only queues the request. Without the flush the message could stay in the buffer while
    // WaitExit waits for its effect.
    xcb_flush(conn_);

    const auto status = program_.WaitExit(5s);
    // Comes before the assertions, which may leave the test, so the button is let go whether or
    // not the program has ended.
    x_.ReleaseAll();
    ASSERT_TRUE(status) << "still running 5 s after its window was closed";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "wait status " << *status;
}

// Started without any display, the program must fail cleanly rather than crash.
TEST(NoDisplay, ExitsWithOneLineOnStderr) {
    const auto outcome = xtest::RunToExit({}, {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"});
    ASSERT_TRUE(outcome) << "TINTOVO_BIN unset, or still running without a display";
    const int status = outcome->waitStatus;
    // Tested apart from the exit status because WTERMSIG means something only for a process killed
    // by a signal, and WEXITSTATUS only for one that exited.
    ASSERT_FALSE(WIFSIGNALED(status)) << "killed by signal " << WTERMSIG(status);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_NE(WEXITSTATUS(status), 0);

    const std::string& errors = outcome->errors;
    // A final newline and no other one make exactly one line; the size rules out a lone newline.
    // "a\nb\n" fails on the count and "a" on its missing newline.
    EXPECT_TRUE(errors.size() > 1 && errors.back() == '\n' && std::ranges::count(errors, '\n') == 1)
        << "want exactly one line on stderr, got:\n"
        << errors;
}

}  // namespace
