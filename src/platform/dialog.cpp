/*
 * Paints dialogs in software and carries their input handling. Text comes from an installed
 * painter as coverage masks, which are cached by text and pixel size behind a mutex and blended
 * into the picture by TDialogCanvas. Layout scales the 96-DPI bounds into pixels and picks the
 * first item that takes focus. Key, Type and Click then change item state and focus and set
 * dirty_, and Press closes the dialog unless the command handler returns false. Paint redraws the
 * whole client area and clears dirty_.
 */
#include "platform/dialog.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <mutex>

#include "platform/virtual_keys.h"

namespace kv {

namespace {

// The look: dark text on a light grey face, white fields, a blue mark for the focus and
// the default button.
constexpr uint32_t kFace = 0xFFF0F0F0u;
constexpr uint32_t kText = 0xFF000000u;
constexpr uint32_t kField = 0xFFFFFFFFu;
constexpr uint32_t kBorder = 0xFF7A7A7Au;
constexpr uint32_t kButtonFace = 0xFFE1E1E1u;
constexpr uint32_t kButtonBorder = 0xFFADADADu;
constexpr uint32_t kAccent = 0xFF0078D7u;
constexpr uint32_t kSelectedText = 0xFFFFFFFFu;

// Guards g_painter. SetDialogTextPainter takes this lock before g_cache_lock, and no function
// takes them in the other order.
std::mutex g_painter_lock;
TDialogTextPainter g_painter;

// The masks of the texts set so far, by text and size: a dialog paints again on every key.
std::map<std::pair<std::string, int>, TDialogTextMask>& MaskCache() {
    static std::map<std::pair<std::string, int>, TDialogTextMask> cache;
    return cache;
}

std::mutex g_cache_lock;

// The painter is copied under the lock, so it runs without holding the lock. A painter replaced
// meanwhile still finishes with the old copy.
TDialogTextPainter CurrentPainter() {
    std::lock_guard<std::mutex> guard(g_painter_lock);
    return g_painter;
}

// A mask as the painter made it, or an empty one when it is not consistent.
TDialogTextMask CheckedMask(TDialogTextMask mask) {
    // Rejects a mask whose coverage does not hold exactly width × height bytes (a 3 × 2 mask needs
    // 6), so Text's indexing stays inside coverage.
    if (mask.width < 0 || mask.height < 0 || mask.coverage.size() != size_t(mask.width) * size_t(mask.height))
        return {};
    return mask;
}

// The cache is filled ahead from other threads too: a mask stays where it is until the
// user-interface thread clears the cache, so the pointer holds while a dialog paints.
const TDialogTextMask* TextMask(const std::string& text, int pixel_size) {
    if (text.empty()) return nullptr;
    TDialogTextPainter painter = CurrentPainter();
    if (!painter) return nullptr;
    auto& cache = MaskCache();
    auto key = std::make_pair(text, pixel_size);
    {
        std::lock_guard<std::mutex> guard(g_cache_lock);
        auto it = cache.find(key);
        if (it != cache.end()) return &it->second;
    }
    // The painter runs outside the cache lock, so two threads may set the same text. emplace then
    // keeps the entry already there and the second mask is dropped.
    TDialogTextMask mask = CheckedMask(painter(text, pixel_size));
    std::lock_guard<std::mutex> guard(g_cache_lock);
    // Dialog texts are few; the cache is bounded anyway against a hostile caption.
    if (cache.size() > 256) cache.clear();
    return &cache.emplace(std::move(key), std::move(mask)).first->second;
}

// Blends blue, green and red in turn (shifts 0, 8, 16) and forces alpha to opaque; +127 rounds to
// the nearest value. Example: background 240, foreground 0, coverage 128 gives (240 × 127 + 127) /
// 255 = 120.
uint32_t Mix(uint32_t bg, uint32_t fg, unsigned coverage) {
    uint32_t out = 0xFF000000u;
    for (int shift = 0; shift <= 16; shift += 8) {
        const unsigned b = (bg >> shift) & 0xFFu, f = (fg >> shift) & 0xFFu;
        out |= ((b * (255 - coverage) + f * coverage + 127) / 255) << shift;
    }
    return out;
}

}  // namespace

// Drawing into a dialog's picture; everything is clipped to it.
class TDialogCanvas {
public:
    // The canvas keeps a reference to the picture and a copy of the metrics, so it must not
    // outlive the picture.
    TDialogCanvas(TDialogPicture& picture, const TDialogMetrics& metrics) : p_(picture), m_(metrics) {}

    const TDialogMetrics& Metrics() const { return m_; }
    int Px(int v) const { return m_.Scale(v); }

    void Fill(const TRect& r, uint32_t color) {
        // A rectangle partly outside the picture is cut to it; one wholly outside yields no rows
        // or zero width.
        const TRect c = r.Intersect({0, 0, p_.width, p_.height});
        for (int y = c.top; y < c.bottom; ++y)
            std::fill_n(p_.pixels.begin() + ptrdiff_t(y) * p_.width + c.left, std::max(0, c.Width()), color);
    }
    // A frame of the given thickness inside r.
    void Frame(const TRect& r, uint32_t color, int thickness = 1) {
        // The four strips grow inward from r's edges and overlap at the corners.
        Fill({r.left, r.top, r.right, r.top + thickness}, color);
        Fill({r.left, r.bottom - thickness, r.right, r.bottom}, color);
        Fill({r.left, r.top, r.left + thickness, r.bottom}, color);
        Fill({r.right - thickness, r.top, r.right, r.bottom}, color);
    }
    // One line of text in r: left-aligned at x (or centred), vertically centred; clipped to r.
    // Result: the x just right of the text.
    int Text(const std::string& text, const TRect& r, uint32_t color, bool centred, int x = -1) {
        const TDialogTextMask* mask = TextMask(text, m_.FontPixels());
        // With no text drawn, the start x comes back, so an edit's caret sits at the field's left
        // edge.
        if (!mask || mask->width == 0) return x < 0 ? r.left : x;
        // Centring example: r 75 pixels wide and a 21-pixel mask start at r.left + 27.
        const int left = centred ? r.left + (r.Width() - mask->width) / 2 : (x < 0 ? r.left : x);
        // A mask taller than r gets a negative offset; the rows above r are clipped below.
        const int top = r.top + (r.Height() - mask->height) / 2;
        const TRect clip = r.Intersect({0, 0, p_.width, p_.height});
        for (int my = 0; my < mask->height; ++my) {
            const int y = top + my;
            if (y < clip.top || y >= clip.bottom) continue;
            for (int mx = 0; mx < mask->width; ++mx) {
                const int px = left + mx;
                if (px < clip.left || px >= clip.right) continue;
                const uint8_t c = mask->coverage[size_t(my) * size_t(mask->width) + size_t(mx)];
                if (c == 0) continue;
                uint32_t& d = p_.pixels[size_t(y) * size_t(p_.width) + size_t(px)];
                d = Mix(d, color, c);
            }
        }
        // This is the unclipped end, so it can lie past r.right for long text.
        return left + mask->width;
    }

private:
    TDialogPicture& p_;
    TDialogMetrics m_;
};

// ---- metrics

int TDialogMetrics::Scale(int v) const {
    // std::nearbyint follows the current rounding mode. Example at 120 DPI: 12 → 15, 13 → 16.25 →
    // 16, 4 → 5.
    return int(std::nearbyint(double(v) * dpi_y / 96.0));
}

int TDialogMetrics::FontPixels() const {
    // Examples: 8 points at 96 DPI give 10.67 → 11 pixels; 9 points at 120 DPI give 15.
    return std::max(1, int(std::nearbyint(FontPoints() * dpi_y / 72.0)));
}

// ---- the text painter

void SetDialogTextPainter(TDialogTextPainter painter) {
    std::lock_guard<std::mutex> guard(g_painter_lock);
    g_painter = std::move(painter);
    // Masks set by the old painter are dropped so they are not reused under the new one.
    std::lock_guard<std::mutex> cache_guard(g_cache_lock);
    MaskCache().clear();
}

void PrepareDialogTexts(const std::vector<std::string>& texts, int pixel_size) {
    TDialogTextPainter painter = CurrentPainter();
    if (!painter) return;
    auto& cache = MaskCache();
    for (const std::string& text : texts) {
        if (text.empty()) continue;
        auto key = std::make_pair(text, pixel_size);
        {
            std::lock_guard<std::mutex> guard(g_cache_lock);
            // Unlike TextMask, this never clears the cache; it stops adding at 256 entries.
            if (cache.size() >= 256 || cache.count(key) != 0) continue;
        }
        TDialogTextMask mask = CheckedMask(painter(text, pixel_size));
        std::lock_guard<std::mutex> guard(g_cache_lock);
        // Size and key are checked again because other threads may have filled the cache while the
        // painter ran.
        if (cache.size() < 256) cache.emplace(std::move(key), std::move(mask));
    }
}

bool HasDialogTextPainter() {
    std::lock_guard<std::mutex> guard(g_painter_lock);
    return g_painter != nullptr;
}

// ---- items

void TDialogStatic::Paint(TDialogCanvas& canvas, bool) const {
    canvas.Text(Text(), Pixels(), kText, false);
}

void TDialogEdit::Type(const std::string& text) {
    // Control bytes below 0x20 and DEL are dropped. The unsigned cast keeps bytes from 0x80 up, so
    // UTF-8 sequences pass whole.
    for (char c : text)
        if (uint8_t(c) >= 0x20 && c != 0x7F) value_ += c;
}

void TDialogEdit::Backspace() {
    if (value_.empty()) return;
    // Example: "aé" is 61 C3 A9. end starts at 2, steps past the continuation byte A9 to 1, and
    // erase leaves "a".
    size_t end = value_.size() - 1;
    // Back over the continuation bytes of a UTF-8 character.
    while (end > 0 && (uint8_t(value_[end]) & 0xC0) == 0x80) --end;
    value_.erase(end);
}

std::string TDialogEdit::Shown() const {
    if (!password_) return value_;
    std::string dots;
    for (char c : value_)
        if ((uint8_t(c) & 0xC0) != 0x80) dots += "\xE2\x80\xA2";  // one dot per character
    return dots;
}

void TDialogEdit::Paint(TDialogCanvas& canvas, bool focused) const {
    const TRect r = Pixels();
    canvas.Fill(r, kField);
    canvas.Frame(r, focused ? kAccent : kBorder);
    const int pad = canvas.Px(4);
    const TRect inner{r.left + pad, r.top + 1, r.right - pad, r.bottom - 1};
    const int end = canvas.Text(Shown(), inner, kText, false);
    if (focused) {
        // The caret sits one pixel after the text but is clamped inside the field, so it stays
        // visible when the text overflows.
        const int caret = std::min(end + 1, inner.right - 1);
        const int h = canvas.Metrics().FontPixels();
        const int top = r.top + (r.Height() - h) / 2;
        canvas.Fill({caret, top, caret + std::max(1, canvas.Px(1)), top + h}, kText);
    }
}

void TDialogButton::Paint(TDialogCanvas& canvas, bool focused) const {
    const TRect r = Pixels();
    canvas.Fill(r, kButtonFace);
    const int line = std::max(1, canvas.Px(1));
    // The focus frame is twice the line width. Unfocused, the default button gets a thin accent
    // frame instead of the grey one.
    if (focused)
        canvas.Frame(r, kAccent, 2 * line);
    else
        canvas.Frame(r, default_ ? kAccent : kButtonBorder, line);
    canvas.Text(Text(), r, kText, true);
}

void TDialogCheckBox::Paint(TDialogCanvas& canvas, bool focused) const {
    const TRect r = Pixels();
    // A 13-unit square is centred vertically in the item. When checked, it is filled inset by 3
    // units.
    const int side = canvas.Px(13);
    const int top = r.top + (r.Height() - side) / 2;
    const TRect box{r.left, top, r.left + side, top + side};
    canvas.Fill(box, kField);
    canvas.Frame(box, focused ? kAccent : kBorder);
    if (checked_) {
        const int in = canvas.Px(3);
        canvas.Fill({box.left + in, box.top + in, box.right - in, box.bottom - in}, focused ? kAccent : kText);
    }
    canvas.Text(Text(), {box.right + canvas.Px(6), r.top, r.right, r.bottom}, kText, false);
}

void TDialogList::Select(int index) {
    if (lines_.empty()) {
        selected_ = -1;
        return;
    }
    // Moves stop at the ends. From -1, both Down (0) and Up (clamped from -2) select row 0.
    selected_ = std::clamp(index, 0, int(lines_.size()) - 1);
}

int TDialogList::RowAt(TPoint at, int row_height) const {
    const TRect r = Pixels();
    if (at.x < r.left || at.x >= r.right || at.y < r.top + 1 || at.y >= r.bottom || row_height <= 0) return -1;
    // Rows start below the 1-pixel top frame. Example: top 100, row height 16, y 120 gives (120 −
    // 100 − 1) / 16 = 1.
    const int row = (at.y - r.top - 1) / row_height;
    return row < int(lines_.size()) ? row : -1;
}

void TDialogList::Paint(TDialogCanvas& canvas, bool focused) const {
    const TRect r = Pixels();
    canvas.Fill(r, kField);
    canvas.Frame(r, focused ? kAccent : kBorder);
    const int pad = canvas.Px(4);
    for (size_t i = 0; i < lines_.size(); ++i) {
        const int top = r.top + 1 + int(i) * row_height_;
        // A row that would cross the bottom frame stops the painting, so later lines are not
        // shown.
        if (top + row_height_ > r.bottom - 1) break;
        const TRect row{r.left + 1, top, r.right - 1, top + row_height_};
        const bool selected = int(i) == selected_;
        if (selected) canvas.Fill(row, kAccent);
        canvas.Text(lines_[i], {row.left + pad, row.top, row.right - pad, row.bottom},
                    selected ? kSelectedText : kText, false);
    }
}

// ---- the dialog

TDialog::TDialog(std::string caption, int width, int height)
    : caption_(std::move(caption)), width_(std::max(width, 1)), height_(std::max(height, 1)) {}

TDialog::~TDialog() = default;

// A linear search in template order, so with duplicate identifiers the first item wins.
TDialogItem* TDialog::Item(int id) const {
    for (const auto& item : items_)
        if (item->Id() == id) return item.get();
    return nullptr;
}

void TDialog::Layout(const TDialogMetrics& metrics) {
    metrics_ = metrics;
    pixel_width_ = std::max(1, metrics.Scale(width_));
    pixel_height_ = std::max(1, metrics.Scale(height_));
    for (const auto& item : items_) {
        const TRect b = item->Bounds();
        item->SetPixels({metrics.Scale(b.left), metrics.Scale(b.top), metrics.Scale(b.right), metrics.Scale(b.bottom)});
        if (auto* list = dynamic_cast<TDialogList*>(item.get()))
            list->SetRowHeight(metrics.FontPixels() + metrics.Scale(5));
    }
    // Focus is reset on every layout; it stays -1 when no item takes focus.
    focus_ = -1;
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i]->TakesFocus()) {
            focus_ = int(i);
            break;
        }
    dirty_ = true;
}

TDialogItem* TDialog::Focused() const {
    return focus_ >= 0 && focus_ < int(items_.size()) ? items_[size_t(focus_)].get() : nullptr;
}

TDialogButton* TDialog::DefaultButton() const {
    for (const auto& item : items_)
        if (auto* button = dynamic_cast<TDialogButton*>(item.get()); button && button->Default()) return button;
    return nullptr;
}

void TDialog::MoveFocus(int step) {
    const int n = int(items_.size());
    // Without focus, Tab does nothing.
    if (n == 0 || focus_ < 0) return;
    for (int i = 1; i <= n; ++i) {
        // The double modulo keeps backward steps in range: focus 0, step -1, n 4 gives ((−1 % 4) +
        // 4) % 4 = 3. At i = n the current item itself is found again.
        const int candidate = ((focus_ + step * i) % n + n) % n;
        if (items_[size_t(candidate)]->TakesFocus()) {
            focus_ = candidate;
            dirty_ = true;
            return;
        }
    }
}

void TDialog::Press(int id) {
    dirty_ = true;
    // dirty_ is set even when the handler keeps the dialog open.
    if (!on_command_ || on_command_(id)) Close(id);
}

void TDialog::Key(const TKeyEvent& event) {
    // Only presses count, and a closed dialog ignores keys.
    if (event.kind != TKeyEventKind::Pressed || result_ != 0) return;
    TDialogItem* focused = Focused();
    // Backspace with Ctrl or Alt held leaves the field alone.
    const bool plain = (event.shift & (shift::Ctrl | shift::Alt)) == 0;
    switch (event.key) {
        case vk::Tab:
            MoveFocus((event.shift & shift::Shift) ? -1 : 1);
            return;
        case vk::Escape:
            Cancel();
            return;
        case vk::Return:
            // With no focused button and no default button, Enter does nothing.
            if (auto* button = dynamic_cast<TDialogButton*>(focused))
                Press(button->Id());
            else if (TDialogButton* def = DefaultButton())
                Press(def->Id());
            return;
        case vk::Space:
            if (auto* button = dynamic_cast<TDialogButton*>(focused)) {
                Press(button->Id());
            } else if (auto* box = dynamic_cast<TDialogCheckBox*>(focused)) {
                box->SetChecked(!box->Checked());
                dirty_ = true;
            }
            return;
        case vk::Back:
            if (auto* edit = dynamic_cast<TDialogEdit*>(focused); edit && plain) {
                edit->Backspace();
                dirty_ = true;
            }
            return;
        case vk::Up:
        case vk::Down:
            if (auto* list = dynamic_cast<TDialogList*>(focused)) {
                list->Select(list->Selected() + (event.key == vk::Up ? -1 : 1));
                dirty_ = true;
            }
            return;
        default:
            return;
    }
}

void TDialog::Type(const std::string& text) {
    if (result_ != 0) return;
    if (auto* edit = dynamic_cast<TDialogEdit*>(Focused())) {
        edit->Type(text);
        dirty_ = true;
    }
}

void TDialog::Click(TPoint at) {
    if (result_ != 0) return;
    for (size_t i = 0; i < items_.size(); ++i) {
        TDialogItem& item = *items_[i];
        const TRect r = item.Pixels();
        // The first focusable item in template order that contains the point wins; clicks on
        // labels and empty space change nothing.
        if (at.x < r.left || at.x >= r.right || at.y < r.top || at.y >= r.bottom || !item.TakesFocus()) continue;
        focus_ = int(i);
        dirty_ = true;
        if (auto* button = dynamic_cast<TDialogButton*>(&item)) {
            Press(button->Id());
        } else if (auto* box = dynamic_cast<TDialogCheckBox*>(&item)) {
            box->SetChecked(!box->Checked());
        } else if (auto* list = dynamic_cast<TDialogList*>(&item)) {
            // Uses the row height Layout set; a click below the last line keeps the selection.
            const int row = list->RowAt(at, list->RowHeight());
            if (row >= 0) list->Select(row);
        }
        return;
    }
}

TDialogPicture TDialog::Paint() const {
    TDialogPicture picture;
    // The picture is at least 1 × 1 even before Layout. Items paint in template order, later ones
    // over earlier ones.
    picture.width = std::max(1, pixel_width_);
    picture.height = std::max(1, pixel_height_);
    picture.pixels.assign(size_t(picture.width) * size_t(picture.height), kFace);
    TDialogCanvas canvas(picture, metrics_);
    const TDialogItem* focused = Focused();
    for (const auto& item : items_) item->Paint(canvas, item.get() == focused);
    // dirty_ is mutable so that this const method can clear it.
    dirty_ = false;
    return picture;
}

}  // namespace kv
