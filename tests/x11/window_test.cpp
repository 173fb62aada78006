// Runs the real program on a live X server under a window manager and checks what the
// window manager and the screen actually see. Meant to be started through run-with-xvfb.

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

// Starts the program named by TINTOVO_BIN as a child process and examines it from outside, over a
// separate X connection. A fixture launches it, polls until the window manager has framed and
// mapped a window with the expected caption, and keeps that window's id for the test body. The
// tests then compare window properties, geometry and root-window pixels with the constants and the
// arrow table below, and one of them injects pointer input to begin a drag. State that changes
// asynchronously is polled against a deadline. A separate test needs no X server and runs the
// program with its display variables removed.
extern char** environ;

namespace {

using namespace std::chrono_literals;

constexpr std::string_view kCaption = "Tintovo 3.0 by Quarnel";
constexpr int kClientWidth = 197;
constexpr int kClientHeight = 194;
constexpr int kClientX = 141;
constexpr int kClientY = 113;

// The arrow's 32x32 cell, in client coordinates, and the part of it the arrow covers.
// Picture1 is 33 pixels square with a two-pixel border, so 29 x 29 of the cell show.
constexpr int kCellX = 14;
constexpr int kCellY = 26;
constexpr int kCellSize = 29;
constexpr int kArrowLeft = 11;
constexpr int kArrowTop = 7;

// Columns 11..19, rows 7..23 of the cell; '.' is transparent.
constexpr std::array<std::string_view, 17> kArrow = {
    "....K....",  // 7
    "...PSK...",  // 8
    "..DYSSK..",  // 9
    ".DYYSSSK.",  // 10
    "DDDDPDPDK",  // 11
    "...DYP...",  // 12
    "...DYP...",  // 13
    "...DYP...",  // 14
    "...DYP...",  // 15
    "...DYP...",  // 16
    "...DYP...",  // 17
    "...DYP...",  // 18
    "...DYP...",  // 19
    "...DYP...",  // 20
    "...DYP...",  // 21
    "...DYP...",  // 22
    "...KPK...",  // 23
};

// Channels are on a 0..255 scale whatever the screen's depth, so grabbed pixels and palette
// entries can be compared exactly, without a tolerance.
struct Rgb {
    int r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};

// Maps the letters of kArrow to colours. The '.' of the table has no entry here, so callers must
// deal with it before looking a letter up.
constexpr std::array<std::pair<char, Rgb>, 5> kPalette = {{
    {'K', {0, 0, 0}},
    {'P', {128, 0, 128}},
    {'S', {192, 192, 192}},
    {'D', {128, 128, 0}},
    {'Y', {255, 255, 0}},
}};

Rgb paletteColour(char key) {
    for (const auto& [k, rgb] : kPalette)
        if (k == key) return rgb;
    // An unknown letter marks the test as failed but does not stop it. The value returned is then
    // black, the same as 'K', so it must not be read as a match.
    ADD_FAILURE() << "unknown colour key '" << key << "'";
    return {};
}

std::string describe(Rgb c) {
    return "(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + ")";
}

// Lets gtest print colours in its failure messages. describe() stays separate because firstWrong
// is built by string concatenation.
std::ostream& operator<<(std::ostream& out, Rgb c) { return out << describe(c); }

bool contains(const std::vector<uint32_t>& atoms, uint32_t atom) {
    return std::ranges::find(atoms, atom) != atoms.end();
}

// XCB allocates replies with malloc and leaves them to the caller, so they have to go back through
// free rather than delete.
struct Free {
    void operator()(void* p) const noexcept { std::free(p); }
};
template <class T>
using Owned = std::unique_ptr<T, Free>;
// Takes ownership of a reply. Pointers obtained from the reply, such as property bytes or child
// lists, are valid only while the returned object lives. A null reply gives an empty pointer,
// which callers test for.
template <class T>
Owned<T> own(T* p) {
    return Owned<T>(p);
}

// Calls `done` every 50 ms until it returns true or `timeout` has passed.
template <class Pred>
bool waitFor(Pred done, std::chrono::milliseconds timeout) {
    // The steady clock keeps the timeout right even if the system time is changed during a run.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // The condition is tested before the deadline, so it runs at least once even with a zero
        // timeout. The deadline is looked at between calls only: a slow condition plus one sleep
        // can make the wait overrun.
        if (done()) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(50ms);
    }
}

const char* programPath() {
    const char* path = std::getenv("TINTOVO_BIN");
    // A variable that is set but empty counts as missing, so callers have just the null case to
    // check.
    return path && *path ? path : nullptr;
}

pid_t spawn(const char* path, char* const env[],
            const posix_spawn_file_actions_t* actions = nullptr) {
    char* const argv[] = {const_cast<char*>(path), nullptr};
    pid_t pid = -1;
    // posix_spawn returns the error number instead of setting errno, which is why rc goes to
    // strerror. The path is used as given, without a search through PATH.
    const int rc = posix_spawn(&pid, path, actions, nullptr, argv, env);
    if (rc != 0) {
        ADD_FAILURE() << "cannot start " << path << ": " << std::strerror(rc);
        return -1;
    }
    return pid;
}

// The wait status once the child has ended, or nothing if it is still running after `timeout`.
std::optional<int> waitExit(pid_t pid, std::chrono::milliseconds timeout) {
    int status = 0;
    // Success also reaps the child, after which its pid may be reused. The caller must not wait
    // for or signal that pid again. While the child runs, waitpid returns 0 and polling goes on.
    if (waitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, timeout)) return status;
    return std::nullopt;
}

// Gives each test its own X connection and its own program process. When SetUp fails fatally,
// gtest skips the test body but still calls TearDown, so TearDown has to cope with members that
// were left at their initial values.
class ProgramWindow : public ::testing::Test {
protected:
    void SetUp() override {
        const char* path = programPath();
        ASSERT_NE(path, nullptr) << "TINTOVO_BIN must name the program to test";

        int screenNumber = 0;
        conn_ = xcb_connect(nullptr, &screenNumber);
        ASSERT_EQ(xcb_connection_has_error(conn_), 0)
            << "no X server; run through tests/run-with-xvfb --wm";
        auto it = xcb_setup_roots_iterator(xcb_get_setup(conn_));
        // xcb_connect reports which screen the display name selects; the setup data lists screens
        // in order, so stepping that many times reaches it.
        for (int i = 0; i < screenNumber; ++i) xcb_screen_next(&it);
        screen_ = it.data;

        pid_ = spawn(path, environ);
        ASSERT_GT(pid_, 0);

        std::optional<int> exited;
        const bool found = waitFor(
            [&] {
                int status = 0;
                // Checking for an early exit on each poll ends the wait at once instead of after
                // 30 s. The child has been reaped here, so pid_ is reset to keep TearDown from
                // signalling a stale pid.
                if (waitpid(pid_, &status, WNOHANG) == pid_) {
                    exited = status;
                    pid_ = -1;
                    return true;
                }
                window_ = managedWindow();
                return window_ != XCB_NONE;
            },
            30s);
        // This comes before the check of found, because an early exit also makes the wait return
        // true.
        ASSERT_FALSE(exited) << "the program ended before showing its window (wait status "
                             << *exited << ")";
        ASSERT_TRUE(found) << "no managed, viewable window captioned \"" << kCaption
                           << "\" appeared; viewable: " << viewableCaptions();
    }

    void TearDown() override {
        // The guard matters: kill with pid -1 would signal every process the user is allowed to
        // signal.
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            // Ten seconds are allowed for a normal end. SIGKILL cannot be caught or ignored, so
            // the blocking waitpid after it is just there to reap the child.
            if (!waitExit(pid_, 10s)) {
                kill(pid_, SIGKILL);
                waitpid(pid_, nullptr, 0);
            }
        }
        // The next test must not mistake this window for its own.
        if (conn_ && !xcb_connection_has_error(conn_)) {
            EXPECT_TRUE(waitFor([&] { return captionedWindows().empty(); }, 10s))
                << "the window outlived the program";
        }
        if (conn_) xcb_disconnect(conn_);
    }

    xcb_atom_t atom(const char* name) {
        // The 0 is only_if_exists, so a name the server has not seen is created. XCB_NONE
        // therefore means that the request failed, not that the atom was unknown.
        auto reply = own(xcb_intern_atom_reply(
            conn_, xcb_intern_atom(conn_, 0, static_cast<uint16_t>(std::strlen(name)), name),
            nullptr));
        return reply ? reply->atom : XCB_NONE;
    }

    std::string atomName(xcb_atom_t a) {
        auto reply = own(xcb_get_atom_name_reply(conn_, xcb_get_atom_name(conn_, a), nullptr));
        if (!reply) return "#" + std::to_string(a);
        return {xcb_get_atom_name_name(reply.get()),
                static_cast<size_t>(xcb_get_atom_name_name_length(reply.get()))};
    }

    std::string atomNames(const std::vector<uint32_t>& atoms) {
        std::string out;
        for (uint32_t a : atoms) out += (out.empty() ? "" : " ") + atomName(a);
        return out.empty() ? "(none)" : out;
    }

    Owned<xcb_get_property_reply_t> property(xcb_window_t w, xcb_atom_t name) {
        return own(xcb_get_property_reply(
            conn_, xcb_get_property(conn_, 0, w, name, XCB_GET_PROPERTY_TYPE_ANY, 0, 1u << 16),
            nullptr));
    }

    std::optional<std::string> text(xcb_window_t w, xcb_atom_t name) {
        auto reply = property(w, name);
        // A missing property arrives as a valid reply with type None, so a null check alone would
        // not catch it. An absent text is kept distinct from an empty one.
        if (!reply || reply->type == XCB_NONE || reply->format != 8) return std::nullopt;
        const auto* bytes = static_cast<const char*>(xcb_get_property_value(reply.get()));
        return std::string(bytes, static_cast<size_t>(xcb_get_property_value_length(reply.get())));
    }

    // A 32-bit property (ATOM, CARDINAL, WM_SIZE_HINTS, ...) as its words.
    std::vector<uint32_t> words(xcb_window_t w, xcb_atom_t name) {
        auto reply = property(w, name);
        // An absent property has format 0 and so gives an empty vector, as a failed request does.
        // Callers check the size before indexing.
        if (!reply || reply->format != 32) return {};
        const auto* first = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
        // The value length is in bytes: a WM_NORMAL_HINTS value of 72 bytes gives 18 words.
        return {first, first + xcb_get_property_value_length(reply.get()) / 4};
    }

    // Every viewable window below `parent`; unmapped ones (such as Qt's client leader) are skipped,
    // and so is everything inside them.
    std::vector<xcb_window_t> viewableWindows(xcb_window_t parent) {
        std::vector<xcb_window_t> found;
        auto tree = own(xcb_query_tree_reply(conn_, xcb_query_tree(conn_, parent), nullptr));
        if (!tree) return found;
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
            const xcb_window_t w = children[i];
            auto attrs = own(xcb_get_window_attributes_reply(
                conn_, xcb_get_window_attributes(conn_, w), nullptr));
            // Windows can vanish between the tree query and this one; the reply is then null and
            // the window is skipped.
            if (!attrs || attrs->map_state != XCB_MAP_STATE_VIEWABLE) continue;
            found.push_back(w);
            // The search descends because a window manager puts client windows inside frames, so
            // ours need not be a direct child of the root.
            std::ranges::copy(viewableWindows(w), std::back_inserter(found));
        }
        return found;
    }

    std::vector<xcb_window_t> captionedWindows() {
        const xcb_atom_t netWmName = atom("_NET_WM_NAME");
        std::vector<xcb_window_t> found;
        // Either name property is enough to find the window. A window that matches on both is
        // still added once, so the size of the result counts windows, not matching properties.
        for (xcb_window_t w : viewableWindows(screen_->root))
            if (text(w, XCB_ATOM_WM_NAME) == kCaption || text(w, netWmName) == kCaption)
                found.push_back(w);
        return found;
    }

    // For failure messages.
    std::string viewableCaptions() {
        std::string out;
        for (xcb_window_t w : viewableWindows(screen_->root))
            if (auto name = text(w, XCB_ATOM_WM_NAME)) out += "\"" + *name + "\" ";
        return out.empty() ? "(none)" : out;
    }

    // Our window once the window manager has taken it on: reparented into a frame, WM_STATE Normal.
    xcb_window_t managedWindow() {
        const xcb_atom_t wmState = atom("WM_STATE");
        for (xcb_window_t w : captionedWindows()) {
            auto tree = own(xcb_query_tree_reply(conn_, xcb_query_tree(conn_, w), nullptr));
            const auto state = words(w, wmState);
            constexpr uint32_t kNormalState = 1;
            // Both conditions are needed. A window still parented to the root has no frame yet, so
            // its position could change, and WM_STATE is what the window manager sets once it
            // manages the window.
            if (tree && tree->parent != screen_->root && !state.empty() && state[0] == kNormalState)
                return w;
        }
        return XCB_NONE;
    }

    struct Placement {
        int x = 0, y = 0, width = 0, height = 0;
        bool operator==(const Placement&) const = default;
    };

    // The client area's size and where its top-left lands on the root.
    std::optional<Placement> placement() {
        auto geometry =
            own(xcb_get_geometry_reply(conn_, xcb_get_geometry(conn_, window_), nullptr));
        // The x and y in the geometry reply are relative to the parent, which is the frame here.
        // Translating the client's (0,0) to the root gives screen coordinates instead.
        auto onRoot = own(xcb_translate_coordinates_reply(
            conn_, xcb_translate_coordinates(conn_, window_, screen_->root, 0, 0), nullptr));
        if (!geometry || !onRoot) return std::nullopt;
        return Placement{onRoot->dst_x, onRoot->dst_y, geometry->width, geometry->height};
    }

    // What the screen shows in a rectangle, read from the root window.
    struct Grab {
        int width = 0;
        std::vector<Rgb> pixels;
        // Pixels are stored row by row: in a grab 29 wide, (15,7) is at index 7 * 29 + 15 = 218.
        // There is no range check, so coordinates must lie inside the grab.
        Rgb at(int x, int y) const { return pixels[static_cast<size_t>(y * width + x)]; }
    };

    std::optional<Grab> grabScreen(int x, int y, int width, int height) {
        const xcb_visualtype_t* visual = rootVisual();
        if (!visual || visual->_class != XCB_VISUAL_CLASS_TRUE_COLOR) {
            ADD_FAILURE() << "the root visual is not TrueColor";
            return std::nullopt;
        }
        auto image = own(xcb_get_image_reply(
            conn_,
            xcb_get_image(conn_, XCB_IMAGE_FORMAT_Z_PIXMAP, screen_->root, static_cast<int16_t>(x),
                          static_cast<int16_t>(y), static_cast<uint16_t>(width),
                          static_cast<uint16_t>(height), ~0u),
            nullptr));
        // The server refuses a rectangle that reaches beyond the root window, which ends up here
        // as a null reply. Inside waitFor this just means another try.
        if (!image) return std::nullopt;

        const xcb_setup_t* setup = xcb_get_setup(conn_);
        int bitsPerPixel = 0, scanlinePad = 0;
        for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f)) {
            // Pixel size and row padding depend on the image's depth and are taken from the
            // server's format list. If no format matches, bitsPerPixel stays 0 and is rejected
            // below.
            if (f.data->depth == image->depth) {
                bitsPerPixel = f.data->bits_per_pixel;
                scanlinePad = f.data->scanline_pad;
            }
        }
        if (bitsPerPixel != 24 && bitsPerPixel != 32) {
            ADD_FAILURE() << "unsupported pixel size " << bitsPerPixel << " for depth "
                          << int{image->depth};
            return std::nullopt;
        }
        // Rows are padded to a multiple of scanlinePad bits. With 29 pixels of 24 bits and a pad
        // of 32, 696 bits round up to 704, so a row takes 88 bytes, the last of them padding.
        const int stride = (width * bitsPerPixel + scanlinePad - 1) / scanlinePad * scanlinePad / 8;
        const int bytesPerPixel = bitsPerPixel / 8;
        if (xcb_get_image_data_length(image.get()) < stride * height) return std::nullopt;

        const uint8_t* data = xcb_get_image_data(image.get());
        const bool lsbFirst = setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST;
        Grab grab{width, {}};
        grab.pixels.reserve(static_cast<size_t>(width * height));
        for (int row = 0; row < height; ++row) {
            for (int col = 0; col < width; ++col) {
                const uint8_t* p = data + row * stride + col * bytesPerPixel;
                uint32_t value = 0;
                for (int i = 0; i < bytesPerPixel; ++i) {
                    // Builds the pixel in the server's byte order, not this machine's. For three
                    // bytes the shifts are 0, 8, 16 when the least significant byte comes first
                    // and 16, 8, 0 otherwise.
                    const int shift = lsbFirst ? 8 * i : 8 * (bytesPerPixel - 1 - i);
                    value |= uint32_t{p[i]} << shift;
                }
                grab.pixels.push_back({channel(value, visual->red_mask),
                                       channel(value, visual->green_mask),
                                       channel(value, visual->blue_mask)});
            }
        }
        return grab;
    }

    const xcb_visualtype_t* rootVisual() const {
        for (auto d = xcb_screen_allowed_depths_iterator(screen_); d.rem; xcb_depth_next(&d))
            for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v))
                if (v.data->visual_id == screen_->root_visual) return v.data;
        return nullptr;
    }

    // One colour channel scaled to 0..255, whatever its width and position in the pixel.
    static int channel(uint32_t pixel, uint32_t mask) {
        if (mask == 0) return 0;
        // Shifting the mask down gives the channel's largest value, and adding half of it rounds
        // to nearest. With mask 0xF800 the maximum is 31, and a raw 16 becomes (4080 + 15) / 31 =
        // 132. An 8-bit channel comes out unchanged.
        const uint32_t maximum = mask >> std::countr_zero(mask);
        const uint32_t value = (pixel & mask) >> std::countr_zero(mask);
        return static_cast<int>((value * 255 + maximum / 2) / maximum);
    }

    xcb_connection_t* conn_ = nullptr;
    xcb_screen_t* screen_ = nullptr;
    pid_t pid_ = -1;
    xcb_window_t window_ = XCB_NONE;
};

TEST_F(ProgramWindow, HasOneCaptionedTopLevelWindow) {
    EXPECT_EQ(captionedWindows().size(), 1u);
    EXPECT_EQ(text(window_, XCB_ATOM_WM_NAME), kCaption);
    EXPECT_EQ(text(window_, atom("_NET_WM_NAME")), kCaption);
}

TEST_F(ProgramWindow, ClientAreaHasFixedSizeAndPosition) {
    const Placement wanted{kClientX, kClientY, kClientWidth, kClientHeight};
    std::optional<Placement> seen;
    // The window manager may still be settling the frame; give it time, then report what it did.
    waitFor([&] { return (seen = placement()) == wanted; }, 5s);
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->width, kClientWidth);
    EXPECT_EQ(seen->height, kClientHeight);
    EXPECT_EQ(seen->x, kClientX);
    EXPECT_EQ(seen->y, kClientY);
}

TEST_F(ProgramWindow, IsKeptAbove) {
    const xcb_atom_t netWmState = atom("_NET_WM_STATE");
    const xcb_atom_t above = atom("_NET_WM_STATE_ABOVE");
    std::vector<uint32_t> state;
    const bool kept = waitFor(
        [&] {
            // state lives outside the lambda so that the message can list the atoms from the last
            // poll.
            state = words(window_, netWmState);
            return contains(state, above);
        },
        5s);
    EXPECT_TRUE(kept) << "_NET_WM_STATE: " << atomNames(state);
}

TEST_F(ProgramWindow, CannotBeMaximised) {
    const auto allowed = words(window_, atom("_NET_WM_ALLOWED_ACTIONS"));
    // Without this, a missing property would let both "not allowed" checks below pass without
    // proving anything.
    ASSERT_FALSE(allowed.empty()) << "the window manager published no allowed actions";
    for (const char* action : {"_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT"})
        EXPECT_FALSE(contains(allowed, atom(action)))
            << action << " allowed; all: " << atomNames(allowed);

    // WM_SIZE_HINTS: flags, x, y, width, height, min width, min height, max width, max height, ...
    const auto hints = words(window_, XCB_ATOM_WM_NORMAL_HINTS);
    // Index 8, the maximum height, is the last word read, so nine words are required.
    ASSERT_GE(hints.size(), 9u) << "no WM_NORMAL_HINTS";
    constexpr uint32_t kMinSize = 1u << 4;
    constexpr uint32_t kMaxSize = 1u << 5;
    // The size fields count only when their flag bits are set, so the flags are checked as well as
    // the values. Equal minimum and maximum sizes leave the window no room to grow.
    EXPECT_TRUE(hints[0] & kMinSize) << "no minimum size given";
    EXPECT_TRUE(hints[0] & kMaxSize) << "no maximum size given";
    EXPECT_EQ(hints[5], uint32_t{kClientWidth});
    EXPECT_EQ(hints[6], uint32_t{kClientHeight});
    EXPECT_EQ(hints[7], uint32_t{kClientWidth});
    EXPECT_EQ(hints[8], uint32_t{kClientHeight});
}

TEST_F(ProgramWindow, ShowsTheArrow) {
    auto origin = placement();
    ASSERT_TRUE(origin);
    const int x = origin->x + kCellX;
    const int y = origin->y + kCellY;

    const Rgb black = paletteColour('K');
    std::optional<Grab> cell;
    const bool painted = waitFor(
        [&] {
            cell = grabScreen(x, y, kCellSize, kCellSize);
            // Pixel (15,7) is the arrow's tip, column 11 + 4 and row 7 + 0, a 'K' in the table.
            // Requiring (0,0) to differ from black stops an all-black, not yet painted area from
            // passing as the arrow.
            return cell && cell->at(15, 7) == black && !(cell->at(0, 0) == black);
        },
        10s);
    ASSERT_TRUE(cell) << "cannot read the screen at " << x << "," << y;
    ASSERT_TRUE(painted) << "the arrow never appeared (cell pixel (15,7) is " << cell->at(15, 7)
                         << ", (0,0) is " << cell->at(0, 0) << ")";

    // The corner lies outside the arrow, so it supplies the background that the table's '.' pixels
    // must show. No fixed background colour is assumed.
    const Rgb background = cell->at(0, 0);
    for (const auto& [key, rgb] : kPalette)
        EXPECT_NE(background, rgb) << "the background hides arrow colour " << key;

    int wrong = 0;
    std::string firstWrong;
    std::string seen;  // the cell as read, in the table's letters, for the failure message
    for (int row = 0; row < kCellSize; ++row) {
        for (int col = 0; col < kCellSize; ++col) {
            // Moves from cell to table coordinates: cell pixel (15,7) becomes c = 4, r = 0. Pixels
            // outside the 9 x 17 table are compared too and must show the background, so stray
            // marks around the arrow count as errors.
            const int r = row - kArrowTop;
            const int c = col - kArrowLeft;
            const bool inArrow =
                r >= 0 && r < int{kArrow.size()} && c >= 0 && c < int{kArrow[0].size()};
            const char key = inArrow ? kArrow[static_cast<size_t>(r)][static_cast<size_t>(c)] : '.';
            const Rgb want = key == '.' ? background : paletteColour(key);
            const Rgb got = cell->at(col, row);

            char letter = got == background ? '.' : '?';
            for (const auto& [k, rgb] : kPalette)
                if (got == rgb) letter = k;
            seen += letter;

            // Because && stops early, wrong grows on mismatches only, and the text is built just
            // for the first one.
            if (!(got == want) && wrong++ == 0)
                firstWrong = "(" + std::to_string(col) + "," + std::to_string(row) + ") is " +
                             describe(got) + ", want " + describe(want);
        }
        seen += '\n';
    }
    EXPECT_EQ(wrong, 0) << "first wrong pixel " << firstWrong
                        << "; cell as seen ('.' background, '?' other):\n"
                        << seen;
}

// Closing the window while the arrow is being dragged ends the program at once,
// although its sampling timer is running.
TEST_F(ProgramWindow, ClosingDuringADragEndsTheProgram) {
    auto origin = placement();
    ASSERT_TRUE(origin);
    auto fake = [&](uint8_t type, uint8_t detail, int x, int y) {
        // XTEST input goes through the server like that of a real device, so pointer grabs take
        // effect. Detail 0 makes a motion absolute on the root; for button events detail is the
        // button number and the coordinates have no effect.
        xcb_test_fake_input(conn_, type, detail, XCB_CURRENT_TIME, screen_->root,
                            static_cast<int16_t>(x), static_cast<int16_t>(y), 0);
    };
    const int tipX = origin->x + kCellX + 15;
    const int tipY = origin->y + kCellY + 7;
    fake(XCB_MOTION_NOTIFY, 0, tipX, tipY);
    fake(XCB_BUTTON_PRESS, 1, 0, 0);
    // The window is 197 x 194, so a move of 300 pixels each way takes the pointer outside it while
    // the button is still down.
    fake(XCB_MOTION_NOTIFY, 0, tipX + 300, tipY + 300);
    xcb_flush(conn_);
    std::this_thread::sleep_for(200ms);  // let the drag's ticks run
    // The press on the arrow holds the pointer, so nobody else can grab it now.
    auto grab = own(xcb_grab_pointer_reply(
        conn_,
        xcb_grab_pointer(conn_, 0, screen_->root, 0, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC,
                         XCB_NONE, XCB_NONE, XCB_CURRENT_TIME),
        nullptr));
    ASSERT_TRUE(grab);
    // Tests for a drag by trying to grab the pointer: the server answers AlreadyGrabbed if another
    // client holds it. A successful grab would mean that the press had no effect on the program.
    ASSERT_EQ(grab->status, XCB_GRAB_STATUS_ALREADY_GRABBED) << "the press did not start a drag";

    const xcb_atom_t protocols = atom("WM_PROTOCOLS");
    xcb_client_message_event_t close{};
    close.response_type = XCB_CLIENT_MESSAGE;
    close.format = 32;
    close.window = window_;
    close.type = protocols;
    close.data.data32[0] = atom("WM_DELETE_WINDOW");
    close.data.data32[1] = XCB_CURRENT_TIME;
    // This is the message a window manager sends when the user closes a window. With an empty
    // event mask the server delivers it to the client that created the window.
    xcb_send_event(conn_, 0, window_, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&close));
    xcb_flush(conn_);

    const auto status = waitExit(pid_, 5s);
    // The button is released before the result is checked, so a failed assertion does not leave it
    // held down on the server for later tests.
    fake(XCB_BUTTON_RELEASE, 1, 0, 0);
    xcb_flush(conn_);
    ASSERT_TRUE(status) << "still running 5 s after its window was closed";
    // waitExit has already reaped the child, so TearDown must not signal this pid. If the
    // assertion above fails, pid_ is kept and TearDown ends the program.
    pid_ = -1;
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "wait status " << *status;
}

// Started without any display, the program must fail cleanly rather than crash.
TEST(NoDisplay, ExitsWithOneLineOnStderr) {
    const char* path = programPath();
    ASSERT_NE(path, nullptr) << "TINTOVO_BIN must name the program to test";

    std::vector<char*> env;
    // The new array borrows its strings from environ, so the environment must not change before
    // the spawn. It has to end with a null pointer, as posix_spawn finds its end that way.
    for (char** e = environ; *e; ++e) {
        const std::string_view entry = *e;
        if (!entry.starts_with("DISPLAY=") && !entry.starts_with("WAYLAND_DISPLAY=") &&
            !entry.starts_with("QT_QPA_PLATFORM="))
            env.push_back(*e);
    }
    env.push_back(nullptr);

    // Should it crash anyway, keep core files out of the build tree; the wait status still tells.
    const rlimit noCore{0, 0};
    // The limit is set on the test process itself and the child inherits it, so it must come
    // before the spawn. It stays in force for the rest of this process.
    setrlimit(RLIMIT_CORE, &noCore);

    std::unique_ptr<FILE, int (*)(FILE*)> err(std::tmpfile(), &std::fclose);
    ASSERT_TRUE(err);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's stderr becomes the temporary file, so its output can be read after it has ended,
    // with no pipe to drain meanwhile.
    posix_spawn_file_actions_adddup2(&actions, fileno(err.get()), STDERR_FILENO);
    const pid_t pid = spawn(path, env.data(), &actions);
    posix_spawn_file_actions_destroy(&actions);
    ASSERT_GT(pid, 0);

    const auto status = waitExit(pid, 30s);
    if (!status) {
        // FAIL returns from the test, so the child has to be killed and reaped first; there is no
        // fixture here to do it.
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        FAIL() << "still running without a display";
    }
    ASSERT_FALSE(WIFSIGNALED(*status)) << "killed by signal " << WTERMSIG(*status);
    ASSERT_TRUE(WIFEXITED(*status));
    EXPECT_NE(WEXITSTATUS(*status), 0);

    std::string stderrText;
    // The child wrote through the same open file and so moved the shared offset to the end.
    // Without the rewind nothing would be read.
    std::rewind(err.get());
    for (int ch; (ch = std::fgetc(err.get())) != EOF;) stderrText += static_cast<char>(ch);
    // One newline, placed last, means one complete line, and the size check rejects a bare
    // newline. "a\n" passes; "a", "\n" and "a\nb\n" do not.
    EXPECT_TRUE(stderrText.size() > 1 && stderrText.back() == '\n' &&
                std::ranges::count(stderrText, '\n') == 1)
        << "want exactly one line on stderr, got:\n"
        << stderrText;
}

}  // namespace
