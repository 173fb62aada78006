// Other X clients asking the real program for its selections the ICCCM way,
// well-formed and malformed, and forging or flooding such requests. A MULTIPLE
// request names its conversions in an ATOM_PAIR property on the requestor's
// window; one whose property holds an odd number of atoms, or is missing or of
// another type, or too long, is answered as failed (property None), a
// well-formed one is converted, and the program lives on. Whatever another
// client sends, the server keeps answering everyone else.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/x11/reply.h"
#include "platform/x11/selection_guard.h"
#include "support/case_name.h"
#include "support/real_program.h"
#include "support/x_keyboard.h"
#include "support/x_session.h"

namespace {

using namespace std::chrono_literals;
using platform::Own;
using testsupport::PrintTo;
using xtest::kArrowTip;
using xtest::kSwatch;
using xtest::OnScreen;
using xtest::Point;
using xtest::Rgb;
using xtest::WaitFor;

constexpr Rgb kPlum{142, 69, 133};
constexpr Point kText1{84 + 20, 24 + 8};  // inside Text1, over the first word of its readout

xcb_atom_t Atom(xcb_connection_t* c, std::string_view name) {
    auto reply = Own(xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(name.size()), name.data()), nullptr));
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

// What the MULTIPLE property on the requestor's window holds.
enum class Shape {
    Pairs,    // ATOM_PAIR, format 32, the atoms as given
    Atoms,    // the same atoms typed ATOM instead of ATOM_PAIR
    Bytes,    // ATOM_PAIR, but format 8
    Missing,  // no such property on the window
};

// A client that asks for selections on a window of its own, on its own connection.
class Requestor {
public:
    explicit Requestor(xcb_connection_t* c) : c_(c) {
        window_ = xcb_generate_id(c_);
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, window_,
                          xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        multiple = Atom(c_, "MULTIPLE");
        atomPair = Atom(c_, "ATOM_PAIR");
        utf8 = Atom(c_, "UTF8_STRING");
        targets = Atom(c_, "TARGETS");
        clipboard = Atom(c_, "CLIPBOARD");
        request = Atom(c_, "TINTOVO_TEST_MULTIPLE");
        text = Atom(c_, "TINTOVO_TEST_TEXT");
        list = Atom(c_, "TINTOVO_TEST_TARGETS");
        for (std::size_t i = 0; i < texts.size(); ++i) {
            texts[i] = Atom(c_, "TINTOVO_TEST_TEXT_" + std::to_string(i));
        }
    }
    ~Requestor() {
        xcb_destroy_window(c_, window_);
        xcb_flush(c_);
    }
    Requestor(const Requestor&) = delete;
    Requestor& operator=(const Requestor&) = delete;

    [[nodiscard]] xcb_window_t Window() const { return window_; }

    // Writes the MULTIPLE property (or removes it).
    void SetRequest(Shape shape, const std::vector<xcb_atom_t>& atoms) {
        xcb_delete_property(c_, window_, request);
        xcb_delete_property(c_, window_, text);
        xcb_delete_property(c_, window_, list);
        const auto count = static_cast<std::uint32_t>(atoms.size());
        switch (shape) {
            case Shape::Pairs:
                xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window_, request, atomPair, 32,
                                    count, atoms.data());
                break;
            case Shape::Atoms:
                xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window_, request, XCB_ATOM_ATOM, 32,
                                    count, atoms.data());
                break;
            case Shape::Bytes:
                xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window_, request, atomPair, 8,
                                    count * 4, atoms.data());
                break;
            case Shape::Missing:
                break;
        }
    }

    // A well-formed list of `pairs` pairs (UTF8_STRING, text), written in parts
    // as no single request may be that long.
    void SetManyPairs(std::size_t pairs) {
        xcb_delete_property(c_, window_, request);
        const std::size_t part =
            std::min<std::size_t>((xcb_get_maximum_request_length(c_) - 16) / 2, 1u << 20);
        const std::vector<xcb_atom_t> atoms = [&] {
            std::vector<xcb_atom_t> some;
            for (std::size_t i = 0; i < part; ++i) some.insert(some.end(), {utf8, text});
            return some;
        }();
        for (std::size_t written = 0; written < pairs; written += part) {
            const auto count = static_cast<std::uint32_t>(2 * std::min(part, pairs - written));
            xcb_change_property(c_, XCB_PROP_MODE_APPEND, window_, request, atomPair, 32, count,
                                atoms.data());
        }
        std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
    }

    // What came back for MULTIPLE requests: how many answers named the
    // request's property, how many None.
    struct Answers {
        int converted = 0;
        int refused = 0;
        [[nodiscard]] int Total() const { return converted + refused; }
    };
    // Sends ConvertSelection(selection, MULTIPLE) `times` times.
    void SendMultiple(xcb_atom_t selection, int times = 1) {
        for (int i = 0; i < times; ++i) {
            xcb_convert_selection(c_, window_, selection, multiple, request, XCB_CURRENT_TIME);
        }
        xcb_flush(c_);
    }
    // Adds the answers that have arrived by now to `answers`; false if none had.
    bool TakeAnswers(Answers& answers) {
        bool any = false;
        while (auto event = Own(xcb_poll_for_event(c_))) {
            if ((event->response_type & 0x7f) != XCB_SELECTION_NOTIFY) continue;
            const auto* notify = reinterpret_cast<const xcb_selection_notify_event_t*>(event.get());
            if (notify->requestor != window_ || notify->target != multiple) continue;
            any = true;
            if (notify->property == XCB_ATOM_NONE) {
                ++answers.refused;
            } else if (notify->property == request) {
                ++answers.converted;
            }
        }
        return any;
    }
    // Sends the requests and waits for every answer.
    Answers AskMultiple(xcb_atom_t selection, int times = 1) {
        SendMultiple(selection, times);
        Answers answers;
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (answers.Total() < times && std::chrono::steady_clock::now() < deadline &&
               xcb_connection_has_error(c_) == 0) {
            if (!TakeAnswers(answers)) std::this_thread::sleep_for(1ms);
        }
        return answers;
    }

    // A property of the window as bytes, and its type; nothing if it is not there.
    struct Property {
        xcb_atom_t type = XCB_ATOM_NONE;
        std::string bytes;
    };
    std::optional<Property> Read(xcb_atom_t property) {
        auto reply = Own(xcb_get_property_reply(
            c_, xcb_get_property(c_, 0, window_, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 16),
            nullptr));
        if (!reply || reply->type == XCB_ATOM_NONE) return std::nullopt;
        return Property{
            reply->type,
            std::string(static_cast<const char*>(xcb_get_property_value(reply.get())),
                        static_cast<std::size_t>(xcb_get_property_value_length(reply.get())))};
    }

    xcb_atom_t multiple, atomPair, utf8, targets, clipboard;
    xcb_atom_t request;                  // where the pairs are written
    xcb_atom_t text;                     // where the pairs ask for the text
    xcb_atom_t list;                     // where the pairs ask for the targets
    std::array<xcb_atom_t, 16> texts{};  // more places for the text

    // `count` atoms: the pairs (UTF8_STRING, texts[i]) in turn, and UTF8_STRING
    // alone at the end if `count` is odd.
    [[nodiscard]] std::vector<xcb_atom_t> TextPairs(int count) const {
        std::vector<xcb_atom_t> atoms;
        for (int i = 0; i < count; ++i) {
            atoms.push_back(i % 2 == 0 ? utf8 : texts[static_cast<std::size_t>(i / 2)]);
        }
        return atoms;
    }

private:
    xcb_connection_t* c_;
    xcb_window_t window_ = XCB_WINDOW_NONE;
};

xcb_window_t SelectionOwner(xcb_connection_t* c, xcb_atom_t selection) {
    auto reply =
        Own(xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr));
    return reply ? reply->owner : xcb_window_t{XCB_WINDOW_NONE};
}

class Clipboard : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(x.Problem(), "");
        ASSERT_EQ(watcher.Problem(), "");
        ASSERT_EQ(program.Start(x), "");
        // With no window manager the keyboard follows the pointer.
        ASSERT_TRUE(x.MoveTo(OnScreen({kSwatch.x + 14, kSwatch.y + 22})));
        ASSERT_TRUE(xtest::TapKey(x, xtest::kKeyC, xtest::kKeyControl));
        ASSERT_TRUE(WaitFor([&] {
            copied = xtest::ClipboardText(x).value_or("");
            return copied.size() == 7 && copied[0] == '#';
        })) << "the program does not own the clipboard";
    }
    void TearDown() override { x.ReleaseAll(); }

    // The program still runs and still hands out what it copied.
    void ExpectAliveAndServing() {
        EXPECT_TRUE(program.Running()) << "the program ended";
        EXPECT_EQ(xtest::ClipboardText(x).value_or("no answer"), copied);
    }

    // Another client's round trip comes back. Where it does not, the program
    // holds the server, so it is ended to free the server for the rest.
    [[nodiscard]] bool ServerAnswers() {
        if (watcher.Answers(5s)) return true;
        kill(program.Pid(), SIGCONT);
        program.Stop();
        return false;
    }

    // A paste in two forms at once still gets the copy. After a burst the
    // program may refuse for the rest of that second, so it is asked again.
    void ExpectMultipleServed() {
        Requestor client(x.Connection());
        client.SetRequest(Shape::Pairs, {client.utf8, client.text});
        EXPECT_TRUE(
            WaitFor([&] { return client.AskMultiple(client.clipboard).converted == 1; }, 10s))
            << "a well-formed MULTIPLE request is no longer converted";
        const auto text = client.Read(client.text);
        EXPECT_EQ(text.has_value() ? text->bytes : "nothing", copied);
    }

    xtest::XSession x;
    xtest::XSession watcher;  // only checks that the server answers
    xtest::RealProgram program;
    std::string copied;  // the HTML form that Ctrl+C put on the clipboard
};

struct MalformedCase {
    std::string name;
    Shape shape;
    int atomCount;  // taken from (UTF8_STRING, text, TARGETS, targets) in turn
};

class MalformedMultiple : public Clipboard, public ::testing::WithParamInterface<MalformedCase> {};

TEST_P(MalformedMultiple, IsRefusedAndTheProgramLives) {
    Requestor client(x.Connection());
    const std::vector<xcb_atom_t> all{client.utf8, client.text, client.targets, client.list};
    client.SetRequest(GetParam().shape,
                      std::vector<xcb_atom_t>(all.begin(), all.begin() + GetParam().atomCount));
    const Requestor::Answers answers = client.AskMultiple(client.clipboard);
    EXPECT_EQ(answers.refused, 1);
    EXPECT_EQ(answers.converted, 0);
    // Nothing was converted into the properties the pairs name.
    EXPECT_FALSE(client.Read(client.text).has_value());
    ExpectAliveAndServing();
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Requests, MalformedMultiple, ::testing::Values(
    MalformedCase{"one_atom", Shape::Pairs, 1},
    MalformedCase{"three_atoms", Shape::Pairs, 3},
    MalformedCase{"no_atoms", Shape::Pairs, 0},
    MalformedCase{"typed_atom_not_atom_pair", Shape::Atoms, 4},
    MalformedCase{"format_8", Shape::Bytes, 4},
    MalformedCase{"property_missing", Shape::Missing, 0}),
    testsupport::CaseName<MalformedCase>);
// clang-format on

TEST_F(Clipboard, WellFormedMultipleIsConverted) {
    Requestor client(x.Connection());
    client.SetRequest(Shape::Pairs, {client.utf8, client.text, client.targets, client.list});
    const Requestor::Answers answers = client.AskMultiple(client.clipboard);
    EXPECT_EQ(answers.converted, 1);
    EXPECT_EQ(answers.refused, 0);
    const auto text = client.Read(client.text);
    ASSERT_TRUE(text.has_value()) << "the text was not converted";
    EXPECT_EQ(text->type, client.utf8);
    EXPECT_EQ(text->bytes, copied);
    const auto targets = client.Read(client.list);
    ASSERT_TRUE(targets.has_value()) << "the targets were not converted";
    EXPECT_EQ(targets->type, XCB_ATOM_ATOM);
    EXPECT_GE(targets->bytes.size(), 4u * 3);
    ExpectAliveAndServing();
}

// A form the program does not offer fails alone: the ICCCM marks its pair with
// None in the list, and the other pairs are converted.
TEST_F(Clipboard, UnknownFormFailsAlone) {
    Requestor client(x.Connection());
    const xcb_atom_t png = Atom(x.Connection(), "image/png");
    client.SetRequest(Shape::Pairs, {png, client.list, client.utf8, client.text});
    const Requestor::Answers answers = client.AskMultiple(client.clipboard);
    EXPECT_EQ(answers.converted, 1);
    EXPECT_FALSE(client.Read(client.list).has_value());
    const auto text = client.Read(client.text);
    EXPECT_EQ(text.has_value() ? text->bytes : "nothing", copied);
    const auto list = client.Read(client.request);
    ASSERT_TRUE(list.has_value());
    std::vector<xcb_atom_t> atoms(list->bytes.size() / sizeof(xcb_atom_t));
    std::memcpy(atoms.data(), list->bytes.data(), atoms.size() * sizeof(xcb_atom_t));
    EXPECT_EQ(atoms,
              (std::vector<xcb_atom_t>{XCB_ATOM_NONE, XCB_ATOM_NONE, client.utf8, client.text}));
}

// A requestor asks for a few forms at once; a list of more than 64 pairs is
// refused whole, unread.
TEST_F(Clipboard, AtMostSixtyFourPairs) {
    constexpr int kMost = static_cast<int>(platform::kMostSelectionPairs);
    Requestor client(x.Connection());
    for (const int pairs : {kMost, kMost + 1}) {
        SCOPED_TRACE(pairs);
        std::vector<xcb_atom_t> atoms;
        for (int i = 0; i < pairs; ++i) {
            atoms.insert(atoms.end(),
                         {client.utf8, client.texts[static_cast<std::size_t>(i % 16)]});
        }
        client.SetRequest(Shape::Pairs, atoms);
        const Requestor::Answers answers = client.AskMultiple(client.clipboard);
        EXPECT_EQ(answers.converted, pairs <= kMost ? 1 : 0);
        EXPECT_EQ(answers.refused, pairs <= kMost ? 0 : 1);
    }
    ExpectAliveAndServing();
}

// Qt's own handling of such a request writes past its buffer, by four bytes:
// a few hundred of them, of a few lengths, used to corrupt the heap.
TEST_F(Clipboard, HundredsOfOddRequestsAmongEvenOnes) {
    Requestor client(x.Connection());
    for (int round = 0; round < 16; ++round) {
        SCOPED_TRACE(round);
        client.SetRequest(Shape::Pairs, client.TextPairs(2 * round + 1));
        const Requestor::Answers odd = client.AskMultiple(client.clipboard, 40);
        EXPECT_EQ(odd.refused, 40);
        EXPECT_EQ(odd.converted, 0);
        ASSERT_TRUE(program.Running());
        client.SetRequest(Shape::Pairs, client.TextPairs(2 * round + 2));
        const Requestor::Answers even = client.AskMultiple(client.clipboard, 2);
        EXPECT_EQ(even.converted, 2);
        ASSERT_TRUE(program.Running());
    }
    const auto text = client.Read(client.texts[0]);
    EXPECT_EQ(text.has_value() ? text->bytes : "nothing", copied);
    ExpectAliveAndServing();
}

// Another client rewrites the list between seven and eight atoms while the
// requests come in. The program converts only the eight: a conversion that
// left the fourth pair's property unwritten was made from the odd list, as
// when the list is read twice and rewritten in between.
TEST_F(Clipboard, PropertyRewrittenWhileTheRequestsArrive) {
    Requestor client(x.Connection());
    xtest::XSession other;
    ASSERT_EQ(other.Problem(), "");
    const std::vector<xcb_atom_t> atoms = client.TextPairs(8);
    const xcb_atom_t fourth = atoms[7];
    std::atomic<bool> stop = false;
    std::thread rewriter([&] {
        xcb_connection_t* c = other.Connection();
        for (std::uint32_t n = 0; !stop; ++n) {
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, client.Window(), client.request,
                                client.atomPair, 32, n % 2 == 0 ? 7 : 8, atoms.data());
            if (n % 17 == 0) other.Sync();  // left odd after one batch, even after the next
        }
        other.Sync();
    });
    int answered = 0;
    int fromOddLists = 0;
    for (int i = 0; i < 300 && program.Running(); ++i) {
        xcb_delete_property(x.Connection(), client.Window(), fourth);
        const Requestor::Answers answers = client.AskMultiple(client.clipboard);
        answered += answers.converted + answers.refused;
        if (answers.converted == 1 && !client.Read(fourth).has_value()) ++fromOddLists;
    }
    stop = true;
    rewriter.join();
    EXPECT_EQ(answered, 300);
    EXPECT_EQ(fromOddLists, 0);
    ExpectAliveAndServing();
}

// A word selected in a text box makes the program the PRIMARY owner too.
TEST_F(Clipboard, PrimaryIsGuardedLikeTheClipboard) {
    // A pick fills Text1 with a readout to select.
    x.ColourWindow(700, 500, 100, 100, kPlum);
    ASSERT_TRUE(x.MoveTo(OnScreen(kArrowTip)));
    x.Press();
    ASSERT_TRUE(x.MoveTo({750, 550}));
    ASSERT_TRUE(WaitFor(
        [&] { return x.PixelAt(OnScreen(kSwatch).x + 14, OnScreen(kSwatch).y + 22) == kPlum; }));
    x.Release();
    ASSERT_TRUE(x.MoveTo(OnScreen(kText1)));
    x.Press();
    x.Release();
    x.Press();
    x.Release();

    Requestor client(x.Connection());
    client.SetRequest(Shape::Pairs, {client.utf8, client.text});
    ASSERT_TRUE(WaitFor([&] { return client.AskMultiple(XCB_ATOM_PRIMARY).converted == 1; }))
        << "the program did not take PRIMARY";
    const auto word = client.Read(client.text);
    EXPECT_EQ(word.has_value() ? word->bytes : "nothing", "RGB");

    client.SetRequest(Shape::Pairs, {client.utf8, client.text, client.targets});
    const Requestor::Answers odd = client.AskMultiple(XCB_ATOM_PRIMARY, 300);
    EXPECT_EQ(odd.refused, 300);
    EXPECT_EQ(odd.converted, 0);
    ExpectAliveAndServing();
}

// When the program ends normally, Qt offers the copy to a clipboard manager,
// which fetches it with a MULTIPLE request, as GNOME's does, before the program
// goes.
TEST_F(Clipboard, HandedToAClipboardManagerAtExit) {
    xtest::XSession manager;
    ASSERT_EQ(manager.Problem(), "");
    xcb_connection_t* m = manager.Connection();
    const xcb_atom_t clipboardManager = Atom(m, "CLIPBOARD_MANAGER");
    const xcb_atom_t saveTargets = Atom(m, "SAVE_TARGETS");
    Requestor fetcher(m);
    fetcher.SetRequest(Shape::Pairs, {fetcher.utf8, fetcher.text});
    xcb_set_selection_owner(m, fetcher.Window(), clipboardManager, XCB_CURRENT_TIME);
    ASSERT_EQ(SelectionOwner(m, clipboardManager), fetcher.Window());

    const auto window = xtest::ViewableWindowNamed(x, "Tintovo 3.0 by Quarnel");
    ASSERT_TRUE(window.has_value());
    xcb_client_message_event_t close{};
    close.response_type = XCB_CLIENT_MESSAGE;
    close.format = 32;
    close.window = window->window;
    close.type = Atom(x.Connection(), "WM_PROTOCOLS");
    close.data.data32[0] = Atom(x.Connection(), "WM_DELETE_WINDOW");
    close.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(x.Connection(), 0, window->window, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&close));
    xcb_flush(x.Connection());

    std::optional<xcb_selection_request_event_t> save;
    Requestor::Answers answers;
    ASSERT_TRUE(WaitFor(
        [&] {
            while (auto event = Own(xcb_poll_for_event(m))) {
                if ((event->response_type & 0x7f) != XCB_SELECTION_REQUEST) continue;
                const auto* request =
                    reinterpret_cast<const xcb_selection_request_event_t*>(event.get());
                if (request->selection == clipboardManager && request->target == saveTargets) {
                    save = *request;
                    fetcher.SendMultiple(fetcher.clipboard);
                }
            }
            return save.has_value();
        },
        10s))
        << "the program did not offer its copy to the clipboard manager";
    ASSERT_TRUE(WaitFor([&] { return fetcher.TakeAnswers(answers); }, 10s))
        << "no answer to the clipboard manager's request";
    EXPECT_EQ(answers.converted, 1);
    const auto text = fetcher.Read(fetcher.text);
    EXPECT_EQ(text.has_value() ? text->bytes : "nothing", copied);

    xcb_selection_notify_event_t saved{};
    saved.response_type = XCB_SELECTION_NOTIFY;
    saved.time = save->time;
    saved.requestor = save->requestor;
    saved.selection = save->selection;
    saved.target = save->target;
    saved.property = save->property;
    std::array<char, 32> bytes{};
    std::memcpy(bytes.data(), &saved, sizeof saved);
    xcb_send_event(m, 0, save->requestor, XCB_EVENT_MASK_NO_EVENT, bytes.data());
    xcb_flush(m);
    const auto status = program.WaitExit(10s);
    ASSERT_TRUE(status.has_value()) << "still running after the clipboard manager answered";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "wait status " << *status;
}

// Any client can send a SelectionRequest of its own making, naming any window
// as the selection's owner. One that is not the program's own is ignored; the
// server goes on answering everyone, and the clipboard keeps working.
enum class ForgedOwner { Root, None, AnotherClientsWindow, TheProgramsWindow };

struct ForgedCase {
    std::string name;
    ForgedOwner owner;
    bool converted;  // answered as a request from the server would be
};

class ForgedMultiple : public Clipboard, public ::testing::WithParamInterface<ForgedCase> {};

TEST_P(ForgedMultiple, LeavesTheServerAnswering) {
    // Off the program's window: an event sent to window None goes to the
    // window under the pointer.
    ASSERT_TRUE(x.MoveTo({1100, 900}));
    Requestor forged(x.Connection());
    forged.SetRequest(Shape::Pairs, {forged.utf8, forged.text});
    Requestor client(x.Connection());
    client.SetRequest(Shape::Pairs, {client.utf8, client.text});
    const xcb_window_t programs = SelectionOwner(x.Connection(), forged.clipboard);
    ASSERT_NE(programs, XCB_WINDOW_NONE);

    xcb_selection_request_event_t event{};
    event.response_type = XCB_SELECTION_REQUEST;
    event.time = XCB_CURRENT_TIME;
    event.owner = [&] {
        switch (GetParam().owner) {
            case ForgedOwner::Root:
                return x.Root();
            case ForgedOwner::None:
                return xcb_window_t{XCB_WINDOW_NONE};
            case ForgedOwner::AnotherClientsWindow:
                return forged.Window();
            case ForgedOwner::TheProgramsWindow:
                break;
        }
        return programs;
    }();
    event.requestor = forged.Window();
    event.selection = forged.clipboard;
    event.target = forged.multiple;
    event.property = forged.request;
    {
        // A client of its own that sends the event and goes.
        xtest::XSession sender;
        ASSERT_EQ(sender.Problem(), "");
        std::array<char, 32> bytes{};
        std::memcpy(bytes.data(), &event, sizeof event);
        xcb_send_event(sender.Connection(), 0, programs, XCB_EVENT_MASK_NO_EVENT, bytes.data());
        static_cast<void>(sender.Answers(5s));
    }
    // The program answers in turn, so once a later request has its answer the
    // forged one has been dealt with.
    const Requestor::Answers later = client.AskMultiple(client.clipboard);
    ASSERT_TRUE(ServerAnswers()) << "the server stopped answering other clients";
    EXPECT_EQ(later.converted, 1);
    const auto text = client.Read(client.text);
    EXPECT_EQ(text.has_value() ? text->bytes : "nothing", copied);
    EXPECT_EQ(forged.Read(forged.text).has_value(), GetParam().converted);
    ExpectAliveAndServing();
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Owners, ForgedMultiple, ::testing::Values(
    ForgedCase{"root", ForgedOwner::Root, false},
    ForgedCase{"none", ForgedOwner::None, false},
    ForgedCase{"another_clients_window", ForgedOwner::AnotherClientsWindow, false},
    ForgedCase{"the_programs_window", ForgedOwner::TheProgramsWindow, true}),
    testsupport::CaseName<ForgedCase>);
// clang-format on

// Many requests at once, or very long ones, all waiting for the program while it
// was busy (stopped here): while it works through them, the server answers
// others, and every request gets its answer.
struct FloodCase {
    std::string name;
    int requests;
    std::size_t pairs;  // per request; 0 for the short list of two
};

class MultipleFlood : public Clipboard, public ::testing::WithParamInterface<FloodCase> {};

TEST_P(MultipleFlood, LeavesTheServerAnswering) {
    Requestor client(x.Connection());
    if (GetParam().pairs == 0) {
        client.SetRequest(Shape::Pairs, {client.utf8, client.text, client.targets, client.list});
    } else {
        client.SetManyPairs(GetParam().pairs);
    }
    ASSERT_EQ(kill(program.Pid(), SIGSTOP), 0);
    client.SendMultiple(client.clipboard, GetParam().requests);
    x.Sync();  // the server has queued every request for the program
    ASSERT_EQ(kill(program.Pid(), SIGCONT), 0);

    Requestor::Answers answers;
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (answers.Total() < GetParam().requests && std::chrono::steady_clock::now() < deadline) {
        ASSERT_TRUE(ServerAnswers())
            << "the server stopped answering other clients after " << answers.Total();
        if (!client.TakeAnswers(answers)) std::this_thread::sleep_for(1ms);
    }
    EXPECT_EQ(answers.Total(), GetParam().requests);
    if (GetParam().pairs > 0) {
        EXPECT_EQ(answers.refused, GetParam().requests) << "a list too long to convert";
    } else {
        // Converting them all would take more than half a minute of allowances.
        EXPECT_GT(answers.refused, 0) << "no allowance per second";
        EXPECT_GT(answers.converted, 0);
    }
    ExpectMultipleServed();
    ExpectAliveAndServing();
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Requests, MultipleFlood, ::testing::Values(
    FloodCase{"fifty_thousand_requests", 50000, 0},
    FloodCase{"twenty_lists_of_four_million_pairs", 20, 4000000}),
    testsupport::CaseName<FloodCase>);
// clang-format on

// The program stopped in the middle of a burst holds nothing that others wait for.
TEST_F(Clipboard, ProgramStoppedMidBurst) {
    Requestor client(x.Connection());
    client.SetRequest(Shape::Pairs, {client.utf8, client.text, client.targets, client.list});
    constexpr int kBurst = 20000;
    client.SendMultiple(client.clipboard, kBurst);
    Requestor::Answers answers;
    ASSERT_TRUE(WaitFor([&] { return client.TakeAnswers(answers); }, 10s))
        << "the program does not answer";
    ASSERT_EQ(kill(program.Pid(), SIGSTOP), 0);
    ASSERT_TRUE(ServerAnswers()) << "the server waits for the stopped program";
    ASSERT_EQ(kill(program.Pid(), SIGCONT), 0);
    EXPECT_TRUE(WaitFor(
        [&] {
            client.TakeAnswers(answers);
            return answers.Total() == kBurst;
        },
        60s))
        << answers.Total() << " answers";
    ExpectMultipleServed();
    ExpectAliveAndServing();
}

}  // namespace
