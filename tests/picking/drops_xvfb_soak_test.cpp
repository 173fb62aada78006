// The real program on a private X server: hundreds of drags in a row with the
// real pointer, from the arrow onto windows of known colours. After every drop
// the held strip on the screen must show the picks so far, newest first.
//
// Drops: SOAK_DROPS=N in the environment (300 unless set).

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/real_program.h"
#include "support/x_session.h"

namespace {

using namespace std::chrono_literals;
using xtest::kArrowTip;
using xtest::kHeld;
using xtest::Point;
using xtest::Rgb;
using xtest::WaitFor;

constexpr Point kSwatchMiddle{xtest::kSwatch.x + 14, xtest::kSwatch.y + 22};
constexpr int kHeldWidth = 170;
constexpr int kSlotWidth = 17;
constexpr int kStripRow = 6;
constexpr std::size_t kSlots = 10;

constexpr int kDefaultDrops = 300;

struct Target {
    Point corner;
    Rgb colour;
};
constexpr int kTargetSize = 90;
// Distinct colours, none of them black (an empty slot) or the arrow box's grey.
const std::array<Target, 6> kTargets = {{
    {{500, 150}, {142, 69, 133}},
    {{650, 150}, {20, 160, 90}},
    {{800, 150}, {230, 200, 40}},
    {{500, 450}, {40, 90, 220}},
    {{650, 450}, {250, 120, 110}},
    {{800, 450}, {90, 40, 20}},
}};

int DropsWanted() {
    const char* env = std::getenv("SOAK_DROPS");
    return env != nullptr && *env != '\0' ? std::atoi(env) : kDefaultDrops;
}

Point At(Point client) { return xtest::OnScreen(client); }

std::string Describe(const std::array<Rgb, kSlots>& slots) {
    std::ostringstream out;
    for (const Rgb& slot : slots) out << slot << ' ';
    return out.str();
}

class X11Drops : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(x.Problem(), "");
        for (const Target& t : kTargets) {
            x.ColourWindow(t.corner.x, t.corner.y, kTargetSize, kTargetSize, t.colour);
        }
        ASSERT_EQ(program.Start(x), "");
    }

    void TearDown() override { x.ReleaseAll(); }

    bool Shows(Point at, Rgb colour) { return x.PixelAt(at.x, at.y) == colour; }

    // The ten swatches as the screen shows them, sampled in their middles.
    std::array<Rgb, kSlots> HeldOnScreen() {
        std::array<Rgb, kSlots> slots{};
        const Point row = At({kHeld.x, kHeld.y + kStripRow});
        const std::vector<Rgb> pixels = x.Row(row.x, row.y, kHeldWidth);
        if (pixels.size() != static_cast<std::size_t>(kHeldWidth)) return slots;
        for (std::size_t i = 0; i < kSlots; ++i) slots[i] = pixels[i * kSlotWidth + kSlotWidth / 2];
        return slots;
    }

    Point Inside(const Target& t) {
        return {t.corner.x + 5 + static_cast<int>(Next() % (kTargetSize - 10)),
                t.corner.y + 5 + static_cast<int>(Next() % (kTargetSize - 10))};
    }
    std::size_t OtherThan(std::size_t index) {
        return (index + 1 + Next() % (kTargets.size() - 1)) % kTargets.size();
    }
    // A fixed linear congruential sequence, so every run drags the same way.
    std::uint64_t Next() {
        seed_ = seed_ * 6364136223846793005ull + 1442695040888963407ull;
        return seed_ >> 33;
    }

    xtest::XSession x;
    xtest::RealProgram program;

private:
    std::uint64_t seed_ = 0x50AC;
};

TEST_F(X11Drops, EveryDropLandsInTheHeldStripInOrder) {
    const int drops = DropsWanted();
    ASSERT_GT(drops, 0);
    // The strip stays unpainted until the first drop, which paints all ten slots:
    // its pick and nine empty (black) ones.
    std::array<Rgb, kSlots> model{};

    const Point swatch = At(kSwatchMiddle);
    std::size_t previous = kTargets.size();  // none yet
    for (int drop = 1; drop <= drops; ++drop) {
        // A repeat of the last target goes over another window first, so the
        // swatch must change during every drag before the release.
        const std::size_t target = Next() % kTargets.size();
        const Rgb colour = kTargets[target].colour;

        ASSERT_TRUE(x.MoveTo(At(kArrowTip))) << "drop " << drop;
        x.Press();
        if (target == previous || Next() % 3 == 0) {
            const Target& detour = kTargets[OtherThan(target)];
            ASSERT_TRUE(x.MoveTo(Inside(detour)));
            ASSERT_TRUE(WaitFor([&] { return Shows(swatch, detour.colour); }))
                << "drop " << drop << ": the swatch never showed " << detour.colour
                << " on the detour";
        }
        ASSERT_TRUE(x.MoveTo(Inside(kTargets[target])));
        ASSERT_TRUE(WaitFor([&] { return Shows(swatch, colour); }))
            << "drop " << drop << ": the swatch never showed " << colour << " during the drag";
        x.Release();

        for (std::size_t i = kSlots - 1; i > 0; --i) model[i] = model[i - 1];
        model[0] = colour;
        ASSERT_TRUE(WaitFor([&] { return HeldOnScreen() == model; }))
            << "drop " << drop << ": the held strip shows " << Describe(HeldOnScreen())
            << "\nwanted " << Describe(model);
        previous = target;
    }
    EXPECT_TRUE(program.Running()) << "the program ended during the drops";
}

}  // namespace
