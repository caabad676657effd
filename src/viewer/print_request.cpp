/*
 * Gets the slide's main picture out of the open show, either decoded for printing or as file bytes
 * for saving, and gives out the picture grabbed from the window. Both main-picture calls look up
 * the name first, then read the bytes through the show's accessor and decode them. A read or
 * decode failure, whether thrown or returned, ends in an empty result, and thrown ones are logged.
 */
#include "viewer/print_request.h"

#include "config/ini.h"
#include "foundation/log.h"
#include "image/bmp_codec.h"
#include "image/image_loader.h"
#include "package/file_accessor.h"
#include "viewer/slide_files.h"

namespace kv {

namespace {

// The file's bytes; nothing when it is not in the show.
std::optional<TImageBytes> ReadShowFile(TKvlShowLocator& locator, const std::string& name) {
    // No accessor is treated like a file the show does not hold.
    if (!locator.Accessor()) return std::nullopt;
    TRef<TStream> stream = locator.Accessor()->OpenStream(name);
    if (!stream) return std::nullopt;
    return ReadImageBytes(*stream);
}

TRef<TBitmap> Decode(const TImageBytes& bytes, const std::string& name, std::string* error) {
    TRef<TImage> image = LoadImage(bytes, name, {}, error);
    // A picture with no width or height counts as undecodable.
    if (!image || image->Width() <= 0 || image->Height() <= 0) return nullptr;
    return image->GetMipLevel(0);
}

}  // namespace

std::string TCallBackClass::MainPictureName() const {
    if (!locator_ || !locator_->Project() || slide_index_ < 0) return {};
    // Sections count from 1: slide index 0 reads "Slide1".
    return locator_->Project()->ReadText("Slide" + std::to_string(slide_index_ + 1), "picture", "");
}

TRef<TBitmap> TCallBackClass::MainPicture() const {
    const std::string name = MainPictureName();
    if (name.empty()) return nullptr;
    try {
        std::optional<TImageBytes> bytes = ReadShowFile(*locator_, name);
        // No error text is asked for here; a failure just gives null.
        return bytes ? Decode(*bytes, name, nullptr) : nullptr;
    } catch (const std::exception& e) {
        LogMessage("Print: main picture " + name + ": " + e.what());
        return nullptr;
    }
}

TRef<TBitmap> TCallBackClass::GrabbedPicture() const {
    if (!grabbed_ || grabbed_->Width() <= 0 || grabbed_->Height() <= 0) return nullptr;
    return grabbed_->GetMipLevel(0);
}

std::optional<TSlideFile> TCallBackClass::MainPictureFile(std::string* error) const {
    const std::string name = MainPictureName();
    if (name.empty()) return std::nullopt;
    const std::string proposed = ProposedPictureName(name);
    // Without a proposed name there is nothing to save.
    if (proposed.empty()) return std::nullopt;
    try {
        std::optional<TImageBytes> bytes = ReadShowFile(*locator_, name);
        if (!bytes) return std::nullopt;
        // A JPEG keeps its bytes unchanged; any other format is decoded and re-encoded as BMP.
        if (IsJpegName(name)) return TSlideFile{proposed, std::string((*bytes)->begin(), (*bytes)->end())};
        TRef<TBitmap> picture = Decode(*bytes, name, error);
        if (!picture) return std::nullopt;
        const std::vector<uint8_t> bmp = EncodeBmp(*picture);
        return TSlideFile{proposed, std::string(bmp.begin(), bmp.end())};
    } catch (const std::exception& e) {
        if (error) *error = e.what();
        LogMessage("Save: main picture " + name + ": " + e.what());
        return std::nullopt;
    }
}

}  // namespace kv
