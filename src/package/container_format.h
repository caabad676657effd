#pragma once
// The byte format of a show container, shared by the reader (TKvlUnpack) and the writer
// (TKvlPackWriter).
//
//   [entries][raw-deflated directory INI][D: int64][".dne"]            short form, S = 0
//   [entries][raw-deflated directory INI][D: int64][".dne"][L: int64]  long form, S = T - L
//
// T is where the trailer ends (the file size, or 8 less in the long form); the directory
// runs from S + D up to T - 12. All integers are little-endian.

#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/stream.h"

namespace kv {

// The key of enciphered entries (pack mode 2): used as its 32 ASCII bytes.
inline constexpr std::string_view kContainerKey = "7E3A91C05BD24F68A1C937E0D85B6F24";
inline constexpr char kContainerMarker[4] = {'.', 'd', 'n', 'e'};

// The directory of a real show is well below a megabyte; anything that inflates past this
// is a directory bomb.
inline constexpr size_t kMaxDirectorySize = size_t(16) << 20;
// Deflated entries are inflated into memory: no entry may grow past a memory stream's
// capacity.
inline constexpr int64_t kMaxInflatedEntrySize = 536870910;

// A project text above this is refused (the show does not open): real ones are a few
// megabytes at most.
inline constexpr int64_t kMaxProjectTextSize = int64_t(64) << 20;

// Names in the directory.
inline constexpr std::string_view kProtectionSection = "$protection$";
inline constexpr std::string_view kProjectFileName = "Project.kvl";

// Error texts of opening a show.
inline constexpr std::string_view kErrShowNotFound = "Slideshow File not Found";
inline constexpr std::string_view kErrShowModified = "Slide-show File Modified";
inline constexpr std::string_view kErrShowDamaged = "Slide-show File Damaged";
inline constexpr std::string_view kErrExeShowOpen = "Executable SlideShow Open Error";
inline constexpr std::string_view kErrCantLoadShow = "Can`t Load Show";

enum class TPackMode : int { kStored = 0, kDeflated = 1, kEnciphered = 2 };

struct TContainerTrailer {
    int64_t file_size = 0;      // E
    int64_t trailer_end = 0;    // T
    int64_t start = 0;          // S
    int64_t directory_pos = 0;  // S + D, absolute
    int64_t directory_end = 0;  // T - 12, absolute
    bool long_form = false;
};

enum class TTrailerResult { kOk, kNoMarker, kDamaged };

// Finds the trailer at the end of the stream. kNoMarker: neither form (not a container);
// kDamaged: a marker, but the numbers do not describe a range inside the file
// (0 <= S <= S + D <= T - 12 must hold, without overflow).
TTrailerResult ReadContainerTrailer(TStream& file, TContainerTrailer& out);

// The directory's section name of an entry: "[" becomes "<", "]" becomes ">", and every
// byte below 32 becomes "#" and two upper-case hexadecimal digits.
std::string EscapeEntryName(std::string_view name);

// True when [position, position + size) lies inside a file of file_size bytes, checked
// without overflow.
bool EntryRangeValid(int64_t position, int64_t size, int64_t file_size);

// a + b without overflow; false when it would overflow.
bool AddNoOverflow(int64_t a, int64_t b, int64_t& sum);

}  // namespace kv
