// Other X clients asking the real program for its selections the ICCCM way,
// well-formed and malformed. A MULTIPLE request names its conversions in an
// ATOM_PAIR property on the requestor's window; one whose property holds an odd
// number of atoms, or is missing or of another type, is answered as failed
// (property None), a well-formed one is converted, and the program lives on.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <xcb/xcb.h>

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/case_name.h"
#include "support/real_program.h"
#include "support/x_keyboard.h"
#include "support/x_session.h"
#include "support/xcb_reply.h"

namespace {

using namespace std::chrono_literals;
using testsupport::PrintTo;
using xtest::kArrowTip;
using xtest::kSwatch;
using xtest::OnScreen;
using xtest::Own;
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

    // Sends ConvertSelection(selection, MULTIPLE) `times` times and waits for
    // every answer: how many named the request's property, how many None.
    struct Answers {
        int converted = 0;
        int refused = 0;
    };
    Answers AskMultiple(xcb_atom_t selection, int times = 1) {
        for (int i = 0; i < times; ++i) {
            xcb_convert_selection(c_, window_, selection, multiple, request, XCB_CURRENT_TIME);
        }
        xcb_flush(c_);
        Answers answers;
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (answers.converted + answers.refused < times &&
               std::chrono::steady_clock::now() < deadline) {
            auto event = Own(xcb_poll_for_event(c_));
            if (!event) {
                if (xcb_connection_has_error(c_) != 0) break;
                std::this_thread::sleep_for(1ms);
                continue;
            }
            if ((event->response_type & 0x7f) != XCB_SELECTION_NOTIFY) continue;
            const auto* notify = reinterpret_cast<const xcb_selection_notify_event_t*>(event.get());
            if (notify->requestor != window_ || notify->target != multiple) continue;
            if (notify->property == XCB_ATOM_NONE) {
                ++answers.refused;
            } else if (notify->property == request) {
                ++answers.converted;
            }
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

class Clipboard : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(x.Problem(), "");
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

    xtest::XSession x;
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
// left the fourth pair's property unwritten was made from the odd list.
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

}  // namespace
