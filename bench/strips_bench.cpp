// What one slider event costs on the standard strip: a full DrawRelatedColors
// (101 columns into the backing image plus the immediate repaint), a thumb drag
// across the whole range, and the floor of filling the strip's pixels once.
#include <benchmark/benchmark.h>

#include <QImage>

#include "platform/qt_colour.h"
#include "platform/widgets/picture_box.h"
#include "platform/widgets/scroll_bar.h"
#include "support/form_controls.h"

namespace {

// Form1 on a screen in memory, shown as the tests show it.
struct ShownForm : testsupport::MemoryForm {
    ShownForm() { (void)controls.ShowAndWait(); }
    platform::PictureBox& Strip() const { return *controls.Box("RelatedColors"); }
    testsupport::FormControls controls{form};
};

void BM_DrawRelatedColors(benchmark::State& state) {
    ShownForm shown;
    colour::ColorValue colour = 0;
    for (auto _ : state) {
        shown.form.DrawRelatedColors(colour);
        colour = (colour + 0x010203) & 0xFFFFFF;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DrawRelatedColors);

// 256 Scroll events with UpdateRelated true, as a thumb dragged end to end.
void BM_ThumbDragAcrossRange(benchmark::State& state) {
    ShownForm shown;
    platform::ScrollBar* red = shown.controls.Slider("SRed");
    red->setValue(255);
    red->setSliderDown(true);
    bool upwards = true;
    for (auto _ : state) {
        for (int step = 0; step < 256; ++step) {
            red->setValue(upwards ? step : 255 - step);
        }
        upwards = !upwards;
    }
    red->setSliderDown(false);
    state.SetItemsProcessed(state.iterations() * 256);
}
BENCHMARK(BM_ThumbDragAcrossRange)->Unit(benchmark::kMicrosecond);

// The floor: every pixel of the strip's drawable area written once.
void BM_FillStripPixelsOnce(benchmark::State& state) {
    ShownForm shown;
    const QSize size = shown.Strip().contentsRect().size();
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    QRgb value = 0;
    for (auto _ : state) {
        image.fill(value++);
        benchmark::DoNotOptimize(image.constBits());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FillStripPixelsOnce);

// One rectangle over the whole strip through the same backing image and repaint.
void BM_FillStripOnceAndRefresh(benchmark::State& state) {
    ShownForm shown;
    platform::PictureBox& strip = shown.Strip();
    colour::ColorValue colour = 0;
    for (auto _ : state) {
        strip.Draw([colour](colour::Canvas& canvas) {
            const colour::Size size = canvas.DrawableSize();
            canvas.FillRectangle({0, 0}, {size.width, size.height}, colour);
        });
        strip.Refresh();
        colour = (colour + 0x010203) & 0xFFFFFF;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FillStripOnceAndRefresh);

}  // namespace
