#pragma once
// TDialog: the player's small modal dialogs (the password and print dialogs, the save and
// printer choices), built from a template in memory: a caption, a client size and a list
// of items (labels, edit fields, buttons, check boxes, a list), each with its text, place,
// size and command identifier. Places and sizes are written for a 96-DPI display and
// scaled by the display's vertical DPI / 96 when the dialog is laid out.
//
// Each dialog is its own window, modal for the owner form: centred on the screen, drawn
// in software into a picture of our own (the same picture the tests compare), with the
// text set by the painter the program installs (SetDialogTextPainter). Keyboard: focus
// starts on the first item that takes it; Tab and Shift+Tab follow template order; Enter
// presses the focused button, else the default one; Space presses the focused button or
// toggles the focused check box; Esc and the close box cancel.
//
//   TDialog dialog("Password required", 260, 98);
//   dialog.Add<TDialogStatic>(0, "Enter password:", TRect{12, 12, 256, 28});
//   auto& edit = dialog.Add<TDialogEdit>(100, "", TRect{12, 32, 248, 53}, true);
//   dialog.Add<TDialogButton>(kDialogOk, "OK", TRect{52, 62, 127, 87}, true);
//   if (dialog.Run(&owner) == kDialogOk) use(edit.Value());
//
// User-interface thread only. The modal run is a nested message loop: posted functions,
// timers and the engine's frames go on; the other forms get no input meanwhile.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/geometry.h"
#include "platform/input_events.h"

namespace kv {

class TForm;

// The identifiers of the buttons that close a dialog as OK and as Cancel (also Esc and
// the close box).
inline constexpr int kDialogOk = 1;
inline constexpr int kDialogCancel = 2;

// The display a dialog is laid out for.
struct TDialogMetrics {
    int dpi_x = 96, dpi_y = 96;

    // A 96-DPI length in pixels: v × vertical DPI / 96, rounded (halves to even).
    int Scale(int v) const;
    // The font: 8 points, or 9 at 120 DPI horizontally.
    int FontPoints() const { return dpi_x == 120 ? 9 : 8; }
    // The font's size in pixels at the vertical DPI, at least 1.
    int FontPixels() const;
    // The metrics of the screen the dialogs appear on (96 DPI when it cannot tell).
    static TDialogMetrics OfScreen();
};

// A picture of a dialog's client area: 0xAARRGGBB, rows top first, opaque.
struct TDialogPicture {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;

    uint32_t At(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

// One line of text as coverage (0 none to 255 full), with its baseline.
struct TDialogTextMask {
    int width = 0, height = 0, baseline = 0;
    std::vector<uint8_t> coverage;
};
// Sets one line of UTF-8 text at a pixel size. Installed once by the program; without one
// dialogs draw their items without text.
using TDialogTextPainter = std::function<TDialogTextMask(const std::string& text, int pixel_size)>;
void SetDialogTextPainter(TDialogTextPainter painter);
bool HasDialogTextPainter();
// Sets texts ahead with the installed painter, from any thread, so that a dialog showing
// them later draws at once (a worker's job while the program starts).
void PrepareDialogTexts(const std::vector<std::string>& texts, int pixel_size);

class TDialogCanvas;

class TDialogItem {
public:
    // bounds in 96-DPI units of the client area.
    TDialogItem(int id, std::string text, TRect bounds) : id_(id), text_(std::move(text)), bounds_(bounds) {}
    virtual ~TDialogItem() = default;
    TDialogItem(const TDialogItem&) = delete;
    TDialogItem& operator=(const TDialogItem&) = delete;

    int Id() const { return id_; }
    const std::string& Text() const { return text_; }
    void SetText(std::string text) { text_ = std::move(text); }
    TRect Bounds() const { return bounds_; }
    // In pixels, after the dialog was laid out.
    TRect Pixels() const { return pixels_; }
    void SetPixels(const TRect& pixels) { pixels_ = pixels; }

    virtual bool TakesFocus() const { return false; }
    virtual void Paint(TDialogCanvas& canvas, bool focused) const = 0;

private:
    int id_;
    std::string text_;
    TRect bounds_;
    TRect pixels_;
};

// A label.
class TDialogStatic : public TDialogItem {
public:
    using TDialogItem::TDialogItem;
    void Paint(TDialogCanvas& canvas, bool focused) const override;
};

// A one-line edit field; its text is Value(). In password mode every character shows as
// a dot.
class TDialogEdit : public TDialogItem {
public:
    TDialogEdit(int id, std::string value, TRect bounds, bool password = false)
        : TDialogItem(id, {}, bounds), value_(std::move(value)), password_(password) {}
    bool TakesFocus() const override { return true; }
    void Paint(TDialogCanvas& canvas, bool focused) const override;

    const std::string& Value() const { return value_; }
    void SetValue(std::string value) { value_ = std::move(value); }
    bool Password() const { return password_; }
    // Typing: text is appended; Backspace removes the last character.
    void Type(const std::string& text);
    void Backspace();
    // What the field shows (the dots in password mode).
    std::string Shown() const;

private:
    std::string value_;
    bool password_;
};

class TDialogButton : public TDialogItem {
public:
    TDialogButton(int id, std::string text, TRect bounds, bool is_default = false)
        : TDialogItem(id, std::move(text), bounds), default_(is_default) {}
    bool TakesFocus() const override { return true; }
    void Paint(TDialogCanvas& canvas, bool focused) const override;
    bool Default() const { return default_; }

private:
    bool default_;
};

class TDialogCheckBox : public TDialogItem {
public:
    TDialogCheckBox(int id, std::string text, TRect bounds, bool checked = false)
        : TDialogItem(id, std::move(text), bounds), checked_(checked) {}
    bool TakesFocus() const override { return true; }
    void Paint(TDialogCanvas& canvas, bool focused) const override;
    bool Checked() const { return checked_; }
    void SetChecked(bool checked) { checked_ = checked; }

private:
    bool checked_;
};

// A list of lines with one selected (-1: none); Up and Down move the selection.
class TDialogList : public TDialogItem {
public:
    TDialogList(int id, std::vector<std::string> lines, TRect bounds, int selected = 0)
        : TDialogItem(id, {}, bounds), lines_(std::move(lines)), selected_(selected) {}
    bool TakesFocus() const override { return true; }
    void Paint(TDialogCanvas& canvas, bool focused) const override;
    const std::vector<std::string>& Lines() const { return lines_; }
    int Selected() const { return selected_; }
    void Select(int index);
    // The row under a point of the client area; -1 for none.
    int RowAt(TPoint at, int row_height) const;
    // Height of one row in pixels (set by the layout).
    int RowHeight() const { return row_height_; }
    void SetRowHeight(int h) { row_height_ = h; }

private:
    std::vector<std::string> lines_;
    int selected_;
    int row_height_ = 16;
};

class TDialog {
public:
    // width and height: the client size in 96-DPI units.
    TDialog(std::string caption, int width, int height);
    ~TDialog();
    TDialog(const TDialog&) = delete;
    TDialog& operator=(const TDialog&) = delete;

    template <class T, class... Args>
    T& Add(Args&&... args) {
        auto item = std::make_unique<T>(std::forward<Args>(args)...);
        T& ref = *item;
        items_.push_back(std::move(item));
        return ref;
    }

    const std::string& Caption() const { return caption_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    const std::vector<std::unique_ptr<TDialogItem>>& Items() const { return items_; }
    TDialogItem* Item(int id) const;

    // Called when a button is pressed: true closes the dialog with that button's
    // identifier (the default for every button when no handler is set); false keeps it
    // open (a button that opens another dialog).
    void SetOnCommand(std::function<bool(int id)> handler) { on_command_ = std::move(handler); }

    // ---- the steps of a run, apart for the tests
    // Scales the client area and every item; focus goes to the first item that takes it.
    void Layout(const TDialogMetrics& metrics);
    const TDialogMetrics& Metrics() const { return metrics_; }
    // The client size in pixels after Layout.
    int PixelWidth() const { return pixel_width_; }
    int PixelHeight() const { return pixel_height_; }
    // The focused item; null when none takes focus.
    TDialogItem* Focused() const;
    // A key pressed in the dialog. Text typed arrives apart (Type).
    void Key(const TKeyEvent& event);
    void Type(const std::string& text);
    // A left click at a client pixel.
    void Click(TPoint at);
    // Presses a button as a click would.
    void Press(int id);
    void Cancel() { Close(kDialogCancel); }
    // Set once the dialog has closed; 0 while it is open.
    int Result() const { return result_; }
    // The picture of the client area as it stands.
    TDialogPicture Paint() const;
    // Something changed since the last Paint.
    bool Dirty() const { return dirty_; }

    // Shows the dialog modally for owner (may be null) and runs until it closes. Result:
    // the identifier of the button that closed it; kDialogCancel for Esc and the close box,
    // and when the application ends or no window can be made.
    int Run(TForm* owner);

private:
    void Close(int id) { result_ = id; }
    void MoveFocus(int step);
    TDialogButton* DefaultButton() const;

    std::string caption_;
    int width_, height_;
    std::vector<std::unique_ptr<TDialogItem>> items_;
    std::function<bool(int)> on_command_;
    TDialogMetrics metrics_;
    int pixel_width_ = 0, pixel_height_ = 0;
    int focus_ = -1;
    int result_ = 0;
    mutable bool dirty_ = true;
};

// While a modal dialog runs: from any thread (the engine asks whether its window counts as
// active).
bool ModalDialogRunning();

}  // namespace kv
