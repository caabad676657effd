#pragma once
// The colour table a picture is drawn through while colour management is on: the identity
// volume table converted from the picture's profile (its store's embedded profile, else
// "sRGB") to the display profile. The grading starts from it (model/color_grading.h).

#include <memory>

#include "image/image.h"
#include "model/grade_table.h"

namespace kv {

// Null when management is off, or when there is no transform (the picture's profile is
// the display's, or no transform could be made).
std::shared_ptr<const TGradeTable> PictureColorTable(const TImage& image);

}  // namespace kv
