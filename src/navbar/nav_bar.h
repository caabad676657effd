#pragma once
// TCustomNavBar: what both styles of navigation bar share, as their panel sees them. A bar
// reads its description, lays itself out for the shown buttons and draws itself into a
// 32-bit bitmap (nav_pixels.h); it hears of the pointer in its own image's pixels and of
// the show's time and volume, and speaks back only through the callbacks it is given.
// Engine thread only (the panel's).

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/exceptions.h"
#include "foundation/geometry.h"
#include "foundation/ref_object.h"
#include "image/bitmap.h"

namespace kv {

class TIniFile;

// An author's mistake in a bar's description; the text says which.
KV_EXCEPTION_CLASS(ENavDescriptionError, TCommonException);

// Pointer event kinds, as the overlay passes them.
enum TNavPointerKind : int { kNavMove = 0, kNavDown = 1, kNavUp = 2, kNavDoubleClick = 3 };
// Pointer buttons.
enum TNavButton : int { kNavNoButton = 0, kNavLeft = 1, kNavRight = 4, kNavMiddle = 5 };

// What a bar reports of its buttons: k >= 0 the shown button k, or one of these.
inline constexpr int kNavPlayPause = -1;
inline constexpr int kNavExit = -2;

struct TNavBarCallbacks {
    // A picture of the show by its path, in the bars' pixel format; nullptr when it cannot
    // be loaded (that part of the bar stays empty).
    std::function<TRef<TBitmap>(const std::string& path)> load_picture;
    std::function<bool()> is_playing;
    std::function<void(int button)> button_pressed;
    std::function<void(double ms)> go_to_time;
    std::function<void(float volume)> set_volume;
    std::function<double()> duration;
    // The video style's separate exit button is wanted.
    bool exit_button = false;
    // The bar's image changed inside the rectangle (image pixels); the exit image changed.
    std::function<void(const TRect& changed)> image_changed;
    std::function<void()> exit_image_changed;

    bool IsPlaying() const { return is_playing && is_playing(); }
    double Duration() const { return duration ? duration() : 0; }
    TRef<TBitmap> LoadPicture(const std::string& path) const {
        return load_picture ? load_picture(path) : nullptr;
    }
    void ButtonPressed(int button) const {
        if (button_pressed) button_pressed(button);
    }
    void GoToTime(double ms) const {
        if (go_to_time) go_to_time(ms);
    }
    void SetVolume(float volume) const {
        if (set_volume) set_volume(volume);
    }
    void ImageChanged(const TRect& changed) const {
        if (image_changed) image_changed(changed);
    }
    void ExitImageChanged() const {
        if (exit_image_changed) exit_image_changed();
    }
};

class TCustomNavBar : public TRefObject {
public:
    explicit TCustomNavBar(TNavBarCallbacks callbacks) : callbacks_(std::move(callbacks)) {}

    // Reads the description; folder is the description's own folder (its path up to and
    // including the last delimiter, empty at the show's root), to which its file names are
    // relative. Raises ENavDescriptionError on an author's mistake.
    virtual void LoadDescription(const TIniFile& description, const std::string& folder) = 0;
    // The button names this description supports, in its order.
    const std::vector<std::string>& SupportedNames() const { return supported_; }
    // Shows the named buttons (those supported, in the given order), lays out and draws.
    virtual void SetShownButtons(const std::vector<std::string>& names) = 0;
    // kind: TNavPointerKind; x, y in the image's pixels (exit_image: the exit image's).
    virtual void PointerEvent(int button, int kind, int32_t x, int32_t y, bool exit_image) = 0;
    virtual void TimeUpdate(double ms) = 0;
    virtual void VolumeUpdate(float /*volume*/) {}
    // The area's width, a height in pixels, a scale: the video style sizes itself by them.
    virtual void SetWidth(int32_t /*width*/) {}
    virtual void SetHeight(int32_t /*height*/) {}
    virtual void SetScale(double /*scale*/) {}

    // The bar's picture (nullptr: none) and the video style's exit picture.
    TBitmap* Image() const { return image_.get(); }
    virtual TBitmap* ExitImage() const { return nullptr; }
    // Whether the bar can be shown at all.
    virtual bool Usable() const { return image_ != nullptr; }
    // The shown buttons as indices into SupportedNames(), in display order.
    const std::vector<int>& Shown() const { return shown_; }
    // A shown button's rectangle in the image.
    virtual TRect ButtonRect(int shown_index) const = 0;

protected:
    void Dispose() override {
        image_.reset();
        TRefObject::Dispose();
    }
    // The shown buttons: the supported names of `names`, in their order, at most `limit`.
    void ChooseShown(const std::vector<std::string>& names, size_t limit);

    TNavBarCallbacks callbacks_;
    std::vector<std::string> supported_;
    std::vector<int> shown_;
    TRef<TDirectBitmap> image_;
};

// The description's folder for a path: up to and including the last "\" or "/".
std::string NavDescriptionFolder(const std::string& path);

}  // namespace kv
