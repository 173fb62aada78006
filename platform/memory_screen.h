#pragma once

#include <QImage>

#include "screen.h"

namespace platform {

// A screen held in memory: an image and a pointer position. Points outside the
// image read as kInvalidPixel, like points outside every monitor. It reads
// areas and moves its pointer like the X11 screen, unless told to act as a
// screen that cannot read an area.
class MemoryScreen final : public Screen {
public:
    MemoryScreen() = default;
    explicit MemoryScreen(QImage image) : image_(std::move(image)) {}

    QImage& Image() { return image_; }
    void MovePointer(ScreenPoint to) { pointer_ = to; }
    void Fill(colour::ColorValue colour);

    [[nodiscard]] ScreenPoint GetCursorPos() override { return pointer_; }
    // Held unless told otherwise, so a drag made of Qt events alone goes on
    // until its release.
    void HoldButtons(bool held) { buttonsHeld_ = held; }
    [[nodiscard]] bool ButtonsHeld() const override { return buttonsHeld_; }

    [[nodiscard]] bool CanReadArea() const override { return areaReadable_; }
    void SetAreaReadable(bool readable) { areaReadable_ = readable; }
    // Like the X server, keeps the pointer on the screen.
    void MovePointerBy(int dx, int dy) override;

    // Contexts currently held, and all ever acquired.
    [[nodiscard]] int OpenContexts() const { return open_; }
    [[nodiscard]] long ContextsAcquired() const { return acquired_; }
    // Pixel reads ever made, each one request on a real screen.
    [[nodiscard]] long Reads() const { return reads_; }

protected:
    void AcquireContext() override;
    [[nodiscard]] colour::ColorValue GetPixel(ScreenPoint at) override;
    void ReleaseContext() override { --open_; }

private:
    QImage image_{64, 64, QImage::Format_RGB32};
    ScreenPoint pointer_;
    bool buttonsHeld_ = true;
    int open_ = 0;
    long acquired_ = 0;
    long reads_ = 0;
    bool areaReadable_ = true;
};

}  // namespace platform
