// A long run of picks against a screen held in memory: the pointer walks over a
// patchwork of colours, drags sample it tick after tick, and slider changes,
// strip clicks and bare drops come in between. A model of our own says what
// every pick must have been; memory and screen contexts must not creep.
//
// Ticks: SOAK_TICKS=N in the environment or --ticks=N on the command line. The
// ctest entry has a timeout, so run a long soak directly, for instance
//   SOAK_TICKS=20000000 build/tests/picking/picks_headless_soak_test
// (about 30 s per million ticks in the dev build, 60 s under asan).
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QLineEdit>
#include <QTest>
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/widgets/picture_box.h"
#include "platform/widgets/scroll_bar.h"
#include "support/form_fixture.h"
#include "support/rgb.h"

#if defined(__SANITIZE_ADDRESS__)
// From the sanitizer runtime (sanitizer/allocator_interface.h, which GCC does not ship).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

using colour::ColorValue;
using testsupport::Rgb;

// About a minute under the asan preset, half that in dev.
constexpr long kDefaultTicks = 1'000'000;
// Memory may grow by less than this from the end of the warm-up to the end.
constexpr long kGrowthBoundBytes = 8L << 20;

long TicksWanted() {
    for (const QString& argument : QCoreApplication::arguments()) {
        if (argument.startsWith(QStringLiteral("--ticks="))) return argument.mid(8).toLong();
    }
    if (const char* env = std::getenv("SOAK_TICKS"); env != nullptr && *env != '\0') {
        return std::strtol(env, nullptr, 10);
    }
    return kDefaultTicks;
}

long ResidentBytes() {
    std::ifstream statm("/proc/self/statm");
    long size = 0;
    long resident = 0;
    statm >> size >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

// Under ASan resident memory is mostly the sanitizer's: up to 256 MiB of freed
// blocks held back to catch uses after free. Its count of live bytes is what
// the program holds; elsewhere resident memory is.
#if defined(__SANITIZE_ADDRESS__)
constexpr const char* kMeasure = "live heap (ASan)";
long MeasuredBytes() { return static_cast<long>(__sanitizer_get_current_allocated_bytes()); }
#else
constexpr const char* kMeasure = "resident";
long MeasuredBytes() { return ResidentBytes(); }
#endif

// splitmix64: the same sequence with every compiler and library.
class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed) {}
    std::uint64_t Next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    int Below(int n) { return static_cast<int>(Next() % static_cast<std::uint64_t>(n)); }

private:
    std::uint64_t state_;
};

// The screen: blocks of one colour each, kept here as well so that the model
// never reads the image back.
constexpr int kBlock = 8;
constexpr int kBlocksWide = 48;
constexpr int kBlocksHigh = 32;
constexpr int kWidth = kBlock * kBlocksWide;
constexpr int kHeight = kBlock * kBlocksHigh;
constexpr int kTicksPerPixel = 3;
// The pointer may wander this far past the image, where nothing can be read.
constexpr int kMargin = 3;

class Patchwork {
public:
    explicit Patchwork(Random& random) {
        for (auto& row : blocks_) {
            for (Rgb& block : row)
                block = {random.Below(256), random.Below(256), random.Below(256)};
        }
        // Corners the channels can reach, so that 0 and 255 get picked too.
        blocks_[0][0] = {0, 0, 0};
        blocks_[0][1] = {255, 255, 255};
        blocks_[1][0] = {255, 0, 0};
        blocks_[1][1] = {0, 255, 255};
    }

    [[nodiscard]] QImage Image() const {
        QImage image(kWidth, kHeight, QImage::Format_RGB32);
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                const Rgb c = blocks_[y / kBlock][x / kBlock];
                image.setPixel(x, y, qRgb(c.r, c.g, c.b));
            }
        }
        return image;
    }

    [[nodiscard]] static bool Inside(platform::ScreenPoint at) {
        return at.x >= 0 && at.y >= 0 && at.x < kWidth && at.y < kHeight;
    }
    [[nodiscard]] ColorValue At(platform::ScreenPoint at) const {
        return blocks_[at.y / kBlock][at.x / kBlock].Long();
    }

private:
    std::array<std::array<Rgb, kBlocksWide>, kBlocksHigh> blocks_{};
};

// What the window must show: the current colour and the ten latest picks.
struct Model {
    ColorValue current = 0;
    colour::HeldColorList held{};  // a new window holds ten zeros

    void Push() {
        for (std::size_t i = held.size() - 1; i > 0; --i) held[i] = held[i - 1];
        held[0] = current;
    }
    void SetChannel(int channel, int value) {
        int channels[3] = {current & 255, (current >> 8) & 255, (current >> 16) & 255};
        channels[channel] = value;
        current = channels[0] + 256 * channels[1] + 65536 * channels[2];
    }
};

class HeadlessSoak : public testsupport::FormOnMemoryScreen, public ::testing::Test {
protected:
    void SetUp() override {
        screen.Image() = patchwork.Image();
        ASSERT_NO_FATAL_FAILURE(Show());
    }

    // The pointer keeps a heading for a while, turns now and then, and bounces
    // off the edges of the image plus its margin.
    void Step() {
        // A hand moves far less than a pixel per 1 ms tick.
        if (++restingTicks < kTicksPerPixel) return;
        restingTicks = 0;
        if (random.Below(24) == 0) {
            dx = random.Below(3) - 1;
            dy = random.Below(3) - 1;
        }
        if (pointer.x + dx < -kMargin || pointer.x + dx >= kWidth + kMargin) dx = -dx;
        if (pointer.y + dy < -kMargin || pointer.y + dy >= kHeight + kMargin) dy = -dy;
        pointer.x += dx;
        pointer.y += dy;
        screen.MovePointer(pointer);
    }

    // What a sample does to the model: an unreadable pixel keeps the colour.
    void Sampled() {
        ++ticks;
        if (!Patchwork::Inside(pointer)) return;
        const ColorValue pixel = patchwork.At(pointer);
        if (pixel != model.current) ++changes;
        model.current = pixel;
    }

    void Tick() {
        Step();
        form.SampleScreen();
        Sampled();
    }

    void ChangeSlider() {
        static const char* const kSliders[] = {"SRed", "SGreen", "SBlue"};
        const int channel = random.Below(3);
        const int value = random.Below(256);
        Slider(kSliders[channel])->setValue(value);
        model.SetChannel(channel, value);
    }

    // The release drops the swatch: the model holds it too.
    void Drop() {
        ReleaseArrow();
        model.Push();
    }

    void Drag() {
        PressArrow();
        const int length = 1 + random.Below(400);
        for (int i = 0; i < length; ++i) {
            Tick();
            if (random.Below(1000) == 0) ChangeSlider();
        }
        Drop();
    }

    // The pointer rests on one pixel of the screen; the click samples it.
    void ClickStrip(const char* name) {
        pointer = {random.Below(kWidth), random.Below(kHeight)};
        screen.MovePointer(pointer);
        QTest::mouseClick(Box(name), Qt::LeftButton, {},
                          QPoint(2 + random.Below(170), 2 + random.Below(13)));
        Sampled();
        model.Push();
    }

    void Episode() {
        const int roll = random.Below(100);
        if (roll < 80) {
            Drag();
        } else if (roll < 85) {
            PressArrow();
            Drop();
        } else if (roll < 92) {
            ChangeSlider();
        } else if (roll < 96) {
            ClickStrip("HoldColors");
        } else {
            ClickStrip("RelatedColors");
        }
    }

    // Stops at the first difference, with the episode that showed it.
    void Check(long episode) {
        ASSERT_EQ(form.HeldColorList, model.held)
            << "after episode " << episode << ", tick " << ticks;
        ASSERT_EQ(Swatch(), model.current) << "after episode " << episode;
        ASSERT_EQ(Line("Text3")->text(), QString::number(model.current))
            << "after episode " << episode;
        ASSERT_EQ(screen.OpenContexts(), 0) << "after episode " << episode;
    }

    Random random{20240611};
    Patchwork patchwork{random};
    Model model;
    platform::ScreenPoint pointer{kWidth / 2, kHeight / 2};
    int dx = 1;
    int dy = 0;
    int restingTicks = 0;
    long ticks = 0;
    long changes = 0;  // samples that found a new colour
};

TEST_F(HeadlessSoak, EveryPickIsHeldInOrderAndNothingCreeps) {
    const long wanted = TicksWanted();
    ASSERT_GT(wanted, 0) << "SOAK_TICKS / --ticks must be a positive number";
    const long warmUp = wanted / 10;
    const auto started = std::chrono::steady_clock::now();

    // A known colour to start from.
    screen.MovePointer(pointer);
    form.SampleScreen();
    Sampled();

    long afterWarmUp = -1;
    long rssAfterWarmUp = -1;
    long episode = 0;
    while (ticks < wanted) {
        Episode();
        ++episode;
        ASSERT_NO_FATAL_FAILURE(Check(episode));
        if (afterWarmUp < 0 && ticks >= warmUp) {
            afterWarmUp = MeasuredBytes();
            rssAfterWarmUp = ResidentBytes();
        }
    }
    const long atEnd = MeasuredBytes();
    const long growth = atEnd - afterWarmUp;
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    std::printf(
        "soak: %ld ticks (%ld new colours), %ld episodes in %.1f s; %s %ld KiB after the "
        "warm-up, %ld KiB at the end (%+ld KiB); resident %+ld KiB\n",
        ticks, changes, episode, seconds, kMeasure, afterWarmUp >> 10, atEnd >> 10, growth >> 10,
        (ResidentBytes() - rssAfterWarmUp) >> 10);
    RecordProperty("ticks", std::to_string(ticks));
    RecordProperty("growth_kib", std::to_string(growth >> 10));
    // One context per sample, and no sample but the ones driven here (none nested in another).
    EXPECT_EQ(screen.ContextsAcquired(), ticks);
    EXPECT_LT(growth, kGrowthBoundBytes)
        << kMeasure << " memory grew from " << afterWarmUp << " to " << atEnd;
}

}  // namespace
