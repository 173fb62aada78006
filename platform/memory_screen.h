#pragma once

#include <QImage>
#include <optional>

#include "screen.h"

namespace platform {

// A screen held in memory: an image and a pointer position. Points outside the
// image read as kInvalidPixel, like points outside every monitor. It reads
// areas and moves its pointer like the X11 screen; a test can make it a screen
// that reads no area, or one that reads only our own windows (the image then
// stands for them, and everything outside it for the rest of the desktop).
class MemoryScreen final : public Screen {
public:
    MemoryScreen() = default;
    explicit MemoryScreen(QImage image) : image_(std::move(image)) {}

    QImage& Image() { return image_; }
    void MovePointer(ScreenPoint to) { pointer_ = to; }
    void Fill(colour::ColorValue colour);
    // Held unless told otherwise, so a drag made of Qt events alone goes on
    // until its release.
    void HoldButtons(bool held) { buttonsHeld_ = held; }
    void SetAreaReadable(bool readable) { areaReadable_ = readable; }
    void SetReach(Reach reach) { reach_ = reach; }

    [[nodiscard]] CursorPos GetCursorPos() override { return {pointer_, buttonsHeld_}; }
    [[nodiscard]] bool CanReadArea() const override { return areaReadable_; }
    [[nodiscard]] Reach Reaches() const override { return reach_; }
    // Like the X server, keeps the pointer on the screen.
    void MovePointerBy(int dx, int dy) override;
    void BeginDrag() override { ++dragsBegun_; }
    void EndDrag() override { ++dragsEnded_; }
    void OverlayAt(const ScreenRect& place) override { overlay_ = place; }

    // Contexts currently held, and all ever acquired.
    [[nodiscard]] int OpenContexts() const { return open_; }
    [[nodiscard]] long ContextsAcquired() const { return acquired_; }
    // Pixel reads ever made, each one request on a real screen.
    [[nodiscard]] long Reads() const { return reads_; }
    [[nodiscard]] int DragsBegun() const { return dragsBegun_; }
    [[nodiscard]] int DragsEnded() const { return dragsEnded_; }
    // What the latest read said it was, and where the overlay was last said to be.
    [[nodiscard]] std::optional<ReadKind> LastReadKind() const { return lastKind_; }
    [[nodiscard]] const ScreenRect& Overlay() const { return overlay_; }

protected:
    void AcquireContext() override;
    [[nodiscard]] Sample ReadPixel(ScreenPoint at, ReadKind kind, bool wantArea) override;
    void ReleaseContext() override { --open_; }

private:
    [[nodiscard]] colour::ColorValue At(ScreenPoint p) const;

    QImage image_{64, 64, QImage::Format_RGB32};
    ScreenPoint pointer_;
    bool buttonsHeld_ = true;
    bool areaReadable_ = true;
    Reach reach_ = Reach::Everywhere;
    int open_ = 0;
    long acquired_ = 0;
    long reads_ = 0;
    int dragsBegun_ = 0;
    int dragsEnded_ = 0;
    std::optional<ReadKind> lastKind_;
    ScreenRect overlay_;
};

}  // namespace platform
