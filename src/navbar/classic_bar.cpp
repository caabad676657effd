/*
 * Builds a navigation bar from an INI description: a grid of background cells, one cell that holds
 * a row of buttons, and a look for each button in four states. LoadDescription reads the text;
 * SetShownButtons turns it into cut, cached bitmaps and calls Layout, which sizes the grid, places
 * the buttons and allocates the image. Redraw repaints only the rectangle collected by Invalidate.
 * Pointer events move buttons between Normal, Hover and Pressed and report a press when the left
 * button is released over the button it went down on; SetState never changes a Disabled button.
 */
#include "navbar/classic_bar.h"

#include <algorithm>

#include "config/case_fold.h"
#include "config/ini.h"
#include "navbar/nav_options.h"
#include "navbar/nav_pixels.h"

namespace kv {

namespace {

// Indexed by the state loop's 0..3; the name goes into keys such as "BtnTextureHoverBounds".
constexpr const char* kStateNames[4] = {"Normal", "Hover", "Pressed", "Disabled"};
// Button pictures made grey, and grey with a quarter of their alpha.
constexpr int kGray = 1, kGrayFaint = 2;
// Buttons read from "Objects" at most (more could never be shown).
constexpr int32_t kMaxObjects = kMaxNavButtonNames;

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Splits at "," outside double quotation marks; parts trimmed.
std::vector<std::string_view> SplitQuoted(std::string_view value) {
    std::vector<std::string_view> parts;
    if (value.empty()) return parts;
    bool quoted = false;
    size_t start = 0;
    // Runs one past the end so the last part is pushed too. E.g. a, "b,c" ,d gives three parts
    // with the quotes kept; an empty value gives none, but "," gives two empty parts.
    for (size_t i = 0; i <= value.size(); ++i) {
        if (i < value.size() && value[i] == '"') quoted = !quoted;
        if (i == value.size() || (value[i] == ',' && !quoted)) {
            parts.push_back(Trim(value.substr(start, i - start)));
            start = i + 1;
        }
    }
    return parts;
}

// Unparsable text gives def, so a bad bounds number reads as 0 instead of failing.
int32_t Number(std::string_view text, int32_t def) {
    return ParseIniInteger(text).value_or(def);
}

TRect ToRect(int64_t left, int64_t top, int64_t width, int64_t height) {
    // Held to sizes a bar can have, so that sums never overflow.
    auto c = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, -kMaxNavImageSide, kMaxNavImageSide)); };
    const int32_t l = c(left), t = c(top);
    return {l, t, l + std::max(0, c(width)), t + std::max(0, c(height))};
}

}  // namespace

// Values are left, top, width, height: "10,5,20,8" gives {10, 5, 30, 13}. An empty value gives an
// empty rect; any count other than four throws.
TRect ParseNavBounds(const std::string& value) {
    const std::vector<std::string_view> parts = SplitQuoted(value);
    if (parts.empty()) return {};
    if (parts.size() != 4)
        throw ENavDescriptionError(
            "Bounds should contains 4 values. For example: BtnTextureNormalBounds=0,0,20,20. But KVL found "
            "only " +
            std::to_string(parts.size()) + " values.");
    return ToRect(Number(parts[0], 0), Number(parts[1], 0), Number(parts[2], 0), Number(parts[3], 0));
}

TNavBar::TNavBar(TNavBarCallbacks callbacks, bool show_background, int32_t hue)
    : TCustomNavBar(std::move(callbacks)), show_background_(show_background), hue_(hue) {}

// ---- description

void TNavBar::LoadDescription(const TIniFile& d, const std::string& folder) {
    folder_ = folder;
    // 0 in either grid size means no cells at all.
    cols_ = std::clamp(d.ReadInteger("Common", "ColsCount", 0), 0, kMaxCells);
    rows_ = std::clamp(d.ReadInteger("Common", "RowsCount", 0), 0, kMaxCells);

    supported_.clear();
    looks_.clear();
    // Only sections named "ACTION-" plus a button name NavButtonIndex knows are used; the first
    // section for a name wins and later ones are skipped.
    for (const TIniSection* s : d.Sections()) {
        const std::string_view name = Trim(s->Name());
        if (name.size() < 7 || !SameName(name.substr(0, 7), "ACTION-")) continue;
        const std::string_view rest = name.substr(7);
        if (NavButtonIndex(rest) < 0 || looks_.count(std::string(rest))) continue;
        supported_.emplace_back(rest);
        std::array<TNavLookText, 4>& looks = looks_[std::string(rest)];
        for (int st = 0; st < 4; ++st) {
            const std::string n = kStateNames[st];
            // States after Normal inherit every missing key from the Normal look, which the loop
            // has already filled; Normal's missing keys stay empty.
            const TNavLookText* normal = st == 0 ? nullptr : &looks[0];
            auto read = [&](const std::string& key, const std::string& normal_value) {
                const TIniItem* item = s->FindKey(key);
                return item ? std::string(item->Value()) : (normal ? normal_value : std::string());
            };
            TNavLookText& l = looks[size_t(st)];
            l.button_bounds = read("BtnTexture" + n + "Bounds", normal ? normal->button_bounds : "");
            l.button_file = read("flnm_BtnTexture" + n, normal ? normal->button_file : "");
            l.play_file = read("flnm_BtnTexture" + n + "Play", normal ? normal->play_file : "");
            l.background_bounds = read("BgTexture" + n + "Bounds", normal ? normal->background_bounds : "");
            l.background_file = read("flnm_BgTexture" + n, normal ? normal->background_file : "");
        }
    }

    const TIniSection* c = d.Section("CellWithObjects");
    // Offsets around the button row inside its cell, clamped so the sums in Layout stay bounded.
    left_offset_ = std::clamp(c ? c->ReadInteger("LeftOffset", 0) : 0, -kMaxNavImageSide, kMaxNavImageSide);
    top_offset_ = std::clamp(c ? c->ReadInteger("TopOffset", 0) : 0, -kMaxNavImageSide, kMaxNavImageSide);
    right_offset_ = std::clamp(c ? c->ReadInteger("RightOffset", 0) : 0, -kMaxNavImageSide, kMaxNavImageSide);
    bottom_offset_ =
        std::clamp(c ? c->ReadInteger("BottomOffset", 0) : 0, -kMaxNavImageSide, kMaxNavImageSide);
    // The row defaults to cell (1, 1); a non-empty Cell key with other than two parts throws.
    object_col_ = object_row_ = 1;
    if (const TIniItem* cell = c ? c->FindKey("Cell") : nullptr; cell && !cell->Value().empty()) {
        const std::vector<std::string_view> parts = SplitQuoted(cell->Value());
        if (parts.size() != 2) throw ENavDescriptionError("Incorrect number of parameters in field \"Cell\"");
        object_col_ = Number(parts[0], 1);
        object_row_ = Number(parts[1], 1);
    }

    // Cells are kept row by row: column i, row j sits at (j - 1) * cols + (i - 1).
    cells_.assign(size_t(cols_) * size_t(rows_), {});
    for (int i = 1; i <= cols_; ++i)
        for (int j = 1; j <= rows_; ++j) {
            const std::string name = "Cell(" + std::to_string(i) + ":" + std::to_string(j) + ")";
            const TIniSection* s = d.Section(name);
            const std::string bounds = s ? s->ReadText("Bounds") : std::string();
            // Checked here too so the error names the section, which ParseNavBounds' own message
            // does not.
            if (!bounds.empty() && SplitQuoted(bounds).size() != 4)
                throw ENavDescriptionError("Incorrect number of parameters in field \"Bounds\" in [" + name +
                                           "]");
            const TRect r = ParseNavBounds(bounds);
            TCell& cell = cells_[size_t(j - 1) * size_t(cols_) + size_t(i - 1)];
            cell.width = r.Width();
            cell.height = r.Height();
            const std::string texture = s ? s->ReadText("flnm_Texture") : std::string();
            // A missing section, texture or empty bounds leaves the cell without a picture, since
            // Cut returns null for those.
            cell.picture = Cut(Join(texture), r, 0);
        }

    // Section "Object" k sets the k-th shown button; a missing section keeps the default settings.
    const int32_t count = std::clamp(d.ReadInteger("Objects", "Count", 0), 0, kMaxObjects);
    objects_.assign(size_t(count), {});
    for (int32_t k = 1; k <= count; ++k) {
        const TIniSection* s = d.Section("Object" + std::to_string(k));
        if (!s) continue;
        TObjectSettings& o = objects_[size_t(k - 1)];
        o.shift_pressed = std::clamp(s->ReadInteger("ShiftPressed", 0), -kMaxNavImageSide, kMaxNavImageSide);
        o.space = std::clamp(s->ReadInteger("Space", 0), -kMaxNavImageSide, kMaxNavImageSide);
        o.gray_normal = s->ReadFlag("GrayNormal", false);
        o.gray_disabled = s->ReadFlag("GrayDisabled", false);
    }
}

// Loads each file once, keyed by its case-folded name, and caches whatever the load returns, null
// included.
TRef<TBitmap> TNavBar::Texture(const std::string& file) {
    const std::string key = FoldUtf8(file);
    auto it = textures_.find(key);
    if (it != textures_.end()) return it->second;
    TRef<TBitmap> picture = ToNavFormat(callbacks_.LoadPicture(file));
    textures_[key] = picture;
    return picture;
}

// Cached by file, rectangle and grey mode, so a picture shared by several states or buttons is cut
// once; a null cut is cached as well.
TRef<TBitmap> TNavBar::Cut(const std::string& file, const TRect& r, int gray) {
    if (file.empty() || r.IsEmpty()) return nullptr;
    const auto key = std::make_tuple(FoldUtf8(file), r.left, r.top, r.right, r.bottom, gray);
    auto it = cuts_.find(key);
    if (it != cuts_.end()) return it->second;
    TRef<TBitmap> texture = Texture(file);
    TRef<TDirectBitmap> cut = CutNavBitmap(texture.get(), r);
    if (cut && gray) MakeNavGray(*cut, gray == kGrayFaint);
    cuts_[key] = cut;
    return cut;
}

// ---- buttons and layout

void TNavBar::BuildButton(size_t k, int supported_index) {
    const std::array<TNavLookText, 4>& looks = looks_[supported_[size_t(supported_index)]];
    // A shown button beyond the object list uses default settings.
    const TObjectSettings o = k < objects_.size() ? objects_[k] : TObjectSettings{};
    TButton& b = buttons_[k];
    b.shift_pressed = o.shift_pressed;
    b.space = o.space;
    // Decided by the Normal look: if it names a play file, every state cuts a play picture, which
    // stays null where the state has none.
    b.play_look = !looks[0].play_file.empty();
    for (int st = 0; st < 4; ++st) {
        const TNavLookText& l = looks[size_t(st)];
        const TRect button_rect = ParseNavBounds(l.button_bounds);
        const TRect background_rect = ParseNavBounds(l.background_bounds);
        if (st == kNormal) {
            // The button's size is the Normal background's; the Normal button bounds give the size
            // of the picture centred in it.
            b.width = background_rect.Width();
            b.height = background_rect.Height();
            b.button_width = button_rect.Width();
            b.button_height = button_rect.Height();
        }
        // Only the Normal picture greys fully and only the Disabled one faintly; backgrounds are
        // never greyed.
        const int gray = (st == kNormal && o.gray_normal)       ? kGray
                         : (st == kDisabled && o.gray_disabled) ? kGrayFaint
                                                                : 0;
        b.button[size_t(st)] = Cut(Join(l.button_file), button_rect, gray);
        b.play[size_t(st)] = b.play_look ? Cut(Join(l.play_file), button_rect, gray) : nullptr;
        b.background[size_t(st)] = Cut(Join(l.background_file), background_rect, 0);
    }
}

void TNavBar::SetShownButtons(const std::vector<std::string>& names) {
    // shown_ holds indices into supported_; each rebuild clears the press and hover state and
    // rereads the playing flag before Layout.
    ChooseShown(names, size_t(objects_.size()));
    buttons_.assign(shown_.size(), {});
    for (size_t k = 0; k < shown_.size(); ++k) BuildButton(k, shown_[k]);
    pressed_ = -1;
    pressing_ = hovering_ = false;
    playing_ = callbacks_.IsPlaying();
    Layout();
}

void TNavBar::Layout() {
    // The row of buttons sizes and places by a cell only when Cell names an existing one.
    const bool has_cell =
        object_col_ >= 1 && object_col_ <= cols_ && object_row_ >= 1 && object_row_ <= rows_;
    if (has_cell && !buttons_.empty()) {
        // The button cell widens to fit the row, e.g. offsets 4 + 4 and two 30-wide buttons with
        // space 2 give 72; the height uses the first button only.
        int64_t w = int64_t(left_offset_) + right_offset_;
        for (const TButton& b : buttons_) w += int64_t(b.width) + b.space;
        const int64_t h = int64_t(top_offset_) + bottom_offset_ + buttons_.front().height;
        const int32_t cw = int32_t(std::clamp<int64_t>(w, 0, kMaxNavImageSide));
        const int32_t ch = int32_t(std::clamp<int64_t>(h, 0, kMaxNavImageSide));
        // The whole column and the whole row take the new size, so the grid's edges stay aligned.
        for (int j = 1; j <= rows_; ++j)
            cells_[size_t(j - 1) * size_t(cols_) + size_t(object_col_ - 1)].width = cw;
        for (int i = 1; i <= cols_; ++i)
            cells_[size_t(object_row_ - 1) * size_t(cols_) + size_t(i - 1)].height = ch;
    }
    // Column edges from the first row, row edges from the first column.
    std::vector<int64_t> lefts(size_t(cols_) + 1, 0), tops(size_t(rows_) + 1, 0);
    // lefts[i] sums the widths of the columns before i, e.g. widths 20 and 72 give edges 0, 20,
    // 92; with no rows every edge is 0.
    for (int i = 0; i < cols_; ++i)
        lefts[size_t(i) + 1] = lefts[size_t(i)] + (rows_ > 0 ? cells_[size_t(i)].width : 0);
    for (int j = 0; j < rows_; ++j)
        tops[size_t(j) + 1] = tops[size_t(j)] + (cols_ > 0 ? cells_[size_t(j) * size_t(cols_)].height : 0);
    for (int j = 0; j < rows_; ++j)
        for (int i = 0; i < cols_; ++i) {
            TCell& c = cells_[size_t(j) * size_t(cols_) + size_t(i)];
            c.left = int32_t(lefts[size_t(i)]);
            c.top = int32_t(tops[size_t(j)]);
        }
    // Buttons start at the offsets from the cell's corner, or from the bar's corner when no cell
    // applies.
    int64_t x = left_offset_, y = top_offset_;
    if (has_cell) {
        const TCell& oc = cells_[size_t(object_row_ - 1) * size_t(cols_) + size_t(object_col_ - 1)];
        x += oc.left;
        y += oc.top;
    }
    for (TButton& b : buttons_) {
        // Clamped to the range these sums can reach so the int32 casts stay in range.
        b.left = int32_t(std::clamp<int64_t>(x, -kMaxNavImageSide, 4 * kMaxNavImageSide));
        b.top = int32_t(std::clamp<int64_t>(y, -kMaxNavImageSide, 4 * kMaxNavImageSide));
        x += int64_t(b.width) + b.space;
    }
    const int64_t width = lefts.back(), height = tops.back();
    // A bar wider or taller than kMaxNavImageSide gets no image, and then Redraw and PointerEvent
    // do nothing.
    image_ = width <= kMaxNavImageSide && height <= kMaxNavImageSide
                 ? NewNavBitmap(int32_t(width), int32_t(height))
                 : nullptr;
    if (!image_) return;
    // After a layout the whole image is dirty and repainted.
    dirty_ = {0, 0, image_->Width(), image_->Height()};
    Redraw();
}

TRect TNavBar::CellRect(int col, int row) const {
    if (col < 1 || col > cols_ || row < 1 || row > rows_) return {};
    const TCell& c = cells_[size_t(row - 1) * size_t(cols_) + size_t(col - 1)];
    return {c.left, c.top, c.left + c.width, c.top + c.height};
}

TRect TNavBar::ButtonRect(int k) const {
    if (k < 0 || size_t(k) >= buttons_.size()) return {};
    const TButton& b = buttons_[size_t(k)];
    return {b.left, b.top, b.left + b.width, b.top + b.height};
}

int TNavBar::ButtonState(int k) const {
    return k < 0 || size_t(k) >= buttons_.size() ? kNormal : buttons_[size_t(k)].state;
}

TRect TNavBar::DirtyRectOf(const TButton& b) const {
    const TRect r{b.left, b.top, b.left + b.width, b.top + b.height};
    // Covers the button at rest and shifted by shift_pressed, so a press or release repaints both
    // places.
    return UniteNavRects(r, r.Offset(b.shift_pressed, b.shift_pressed));
}

// ---- drawing

void TNavBar::Redraw() {
    if (!image_) return;
    // Consumes dirty_: only the part inside the image is cleared and repainted, then passed to
    // ImageChanged.
    const TRect clip = dirty_.Intersect({0, 0, image_->Width(), image_->Height()});
    dirty_ = {};
    if (clip.IsEmpty()) return;
    TBitmap& target = *image_;
    ClearNavRect(target, clip);
    if (show_background_)
        for (const TCell& c : cells_)
            if (c.picture)
                TileNavBitmap(target, *c.picture, {c.left, c.top, c.left + c.width, c.top + c.height}, clip);
    for (const TButton& b : buttons_) {
        // Buttons outside the clip are skipped; background cells are clipped inside TileNavBitmap.
        if (DirtyRectOf(b).Intersect(clip).IsEmpty()) continue;
        const size_t st = size_t(b.state);
        if (const TBitmap* bg = b.background[st].get()) BlendNavBitmap(target, *bg, b.left, b.top, clip);
        // While nothing plays, a button with a play look shows its play picture.
        const TBitmap* picture = (b.play_look && !playing_) ? b.play[st].get() : b.button[st].get();
        if (!picture) continue;
        const int32_t shift = b.state == kPressed ? b.shift_pressed : 0;
        // Centred in the button, e.g. width 40 and picture 30 give an offset of 5, plus
        // shift_pressed while pressed.
        BlendNavBitmap(target, *picture, b.left + (b.width - b.button_width) / 2 + shift,
                       b.top + (b.height - b.button_height) / 2 + shift, clip);
    }
    // The hue turn runs over the clip after everything in it is composed.
    TurnNavHue(target, clip, hue_);
    callbacks_.ImageChanged(clip);
}

void TNavBar::SetState(size_t k, int state) {
    TButton& b = buttons_[k];
    // A Disabled button keeps its state, and an unchanged state costs no repaint.
    if (b.state == state || b.state == kDisabled) return;
    b.state = state;
    Invalidate(DirtyRectOf(b));
}

void TNavBar::TimeUpdate(double /*ms*/) {
    // Nothing is invalidated unless the playing flag changed since the last check.
    const bool playing = callbacks_.IsPlaying();
    if (playing == playing_) return;
    playing_ = playing;
    for (const TButton& b : buttons_)
        if (b.play_look) {
            Invalidate(DirtyRectOf(b));
            break;
        }
    Redraw();
}

// ---- pointer

void TNavBar::ApplyMove(int32_t x, int32_t y, bool inside) {
    // While the pointer is over the bar or a press is held, a button under the pointer is Hover
    // with no press, Pressed if it is the pressed one, else Normal; all others are Normal.
    if (inside || pressing_) {
        for (size_t k = 0; k < buttons_.size(); ++k) {
            const TButton& b = buttons_[k];
            const bool under = x >= b.left && x < b.left + b.width && y >= b.top && y < b.top + b.height;
            const int state = !under               ? kNormal
                              : !pressing_         ? kHover
                              : int(k) == pressed_ ? kPressed
                                                   : kNormal;
            SetState(k, state);
        }
        hovering_ = true;
    } else if (hovering_) {
        for (size_t k = 0; k < buttons_.size(); ++k) SetState(k, kNormal);
        hovering_ = false;
    }
}

void TNavBar::PointerEvent(int button, int kind, int32_t x, int32_t y, bool /*exit_image*/) {
    if (!image_) return;
    const bool inside = x >= 0 && y >= 0 && x < image_->Width() && y < image_->Height();
    auto under = [&](const TButton& b) {
        return x >= b.left && x < b.left + b.width && y >= b.top && y < b.top + b.height;
    };
    if (kind == kNavDown) {
        // Only a left press inside the image starts a press.
        if (button != kNavLeft || !inside) return;
        pressing_ = true;
        pressed_ = -1;
        // When buttons overlap the first one under the pointer wins; a press outside every button
        // still sets pressing_ with pressed_ at -1.
        for (size_t k = 0; k < buttons_.size(); ++k)
            if (pressed_ < 0 && under(buttons_[k])) pressed_ = int(k);
        for (size_t k = 0; k < buttons_.size(); ++k) SetState(k, int(k) == pressed_ ? kPressed : kNormal);
        hovering_ = true;
    } else if (kind == kNavMove) {
        // The left button held over the bar, pressed somewhere else: not the bar's.
        if (button == kNavLeft && !pressing_) return;
        ApplyMove(x, y, inside);
    } else if (kind == kNavUp) {
        if (button != kNavLeft) return;
        // A release reports the pressed button only while the pointer is still over it, and only
        // after the states are reset and redrawn, so the callback sees the bar at rest.
        const int reported = pressing_ && pressed_ >= 0 && under(buttons_[size_t(pressed_)]) ? pressed_ : -1;
        pressing_ = false;
        pressed_ = -1;
        ApplyMove(x, y, inside);
        Redraw();
        if (reported >= 0) callbacks_.ButtonPressed(reported);
        return;
    }
    // Down and move end with one Redraw of whatever SetState invalidated; events of other kinds
    // redraw too.
    Redraw();
}

}  // namespace kv
