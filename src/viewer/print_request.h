#pragma once
// TCallBackClass: what the print dialog asks for, from the show that is open: the slide's
// main picture (the key "picture" of section "Slide" + number), as a picture or as a file,
// and the picture grabbed from the window.
//
// Kinds of request: 0 the main picture as a picture, 1 the grabbed slide picture, 2 the
// main picture as a file's bytes.

#include <optional>
#include <string>

#include "foundation/ref_ptr.h"
#include "image/bitmap.h"
#include "image/image.h"
#include "package/show_locator.h"

namespace kv {

struct TSlideFile {
    std::string name;   // proposed file name, without a folder
    std::string bytes;
};

class TCallBackClass {
public:
    // slide_index: -1 when there is none.
    TCallBackClass(TRef<TKvlShowLocator> locator, TRef<TImage> grabbed, int slide_index)
        : locator_(std::move(locator)), grabbed_(std::move(grabbed)), slide_index_(slide_index) {}

    int SlideIndex() const { return slide_index_; }
    // The grabbed picture, when it comes after the request was made.
    void SetGrabbed(TRef<TImage> grabbed) { grabbed_ = std::move(grabbed); }
    // The name the show gives the slide's main picture; empty when none.
    std::string MainPictureName() const;
    // Kind 0: null when there is none or it cannot be decoded.
    TRef<TBitmap> MainPicture() const;
    // Kind 1: null when nothing was grabbed.
    TRef<TBitmap> GrabbedPicture() const;
    // Kind 2: a JPEG byte for byte, any other picture decoded into a BMP; nothing when there
    // is no main picture or it cannot be read. error gets the reason of a failure.
    std::optional<TSlideFile> MainPictureFile(std::string* error = nullptr) const;

private:
    TRef<TKvlShowLocator> locator_;
    TRef<TImage> grabbed_;
    int slide_index_;
};

}  // namespace kv
