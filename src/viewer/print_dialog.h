#pragma once
// TKvlPrintDialog: printing and saving the current slide. The dialog offers Print, Save,
// "Only Main Image" and Change Printer; Print and Save close it when done, Change Printer
// opens the printer choice and leaves it open. The print and save steps are here apart
// from the dialogs too, for kvtool.
//
// Printing goes to the printer chosen (kept while the player runs; at first the default
// CUPS destination, else "Print to File (PDF)") as a one-page PDF job titled "Slideshow";
// the file printer and Save ask for a file name in a save dialog of our own. A failure
// shows a "Slideshow Error" box naming the file or printer and the reason.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "image/bitmap.h"
#include "platform/dialog.h"
#include "platform/printers.h"
#include "viewer/print_request.h"

namespace kv {

class TForm;
class TIniFile;

inline constexpr int kChangePrinterButton = 1000;
inline constexpr int kPrintButton = 1001;
inline constexpr int kSaveButton = 1002;
inline constexpr int kOnlyMainImageBox = 1003;

struct TPrintTexts {
    std::string caption = "Print";
    std::string print = "Print";
    std::string save = "Save";
    std::string only_main = "Only Main Image";
    std::string change_printer = "Change Printer";
    // The buttons of the save dialog and the printer choice.
    std::string ok = "OK";
    std::string cancel = "Cancel";

    static TPrintTexts Of(const TIniFile& project);
};

// The dialog's template (client 282 × 86 at 96 DPI).
std::unique_ptr<TDialog> MakePrintDialog(const TPrintTexts& texts);

// ---- the steps, without dialogs
// The picture Print prints: the main picture when asked for and there is one, else the
// grabbed slide; null when neither.
TRef<TBitmap> PictureToPrint(const TCallBackClass& request, bool only_main);
// The file Save writes: the main picture's file when asked for and there is one, else the
// grabbed slide as "Slide" N ".bmp"; nothing when neither.
std::optional<TSlideFile> FileToSave(const TCallBackClass& request, bool only_main);
// The PDF of a picture on a printer's paper.
std::string PrintedPdf(const TBitmap& picture, const TPaper& paper);

// The printer Print uses while the player runs.
TPrinterInfo ChosenPrinter();
void ChoosePrinter(const TPrinterInfo& printer);

// The dialog opens as soon as the print action arrives, while the slide is still being
// grabbed: the picture comes later through SetPicture. Print and Save pressed before it wait
// for it (the dialog stays open) and go on when it arrives, with the slide of the moment
// the action came; "Only Main Image" with a main picture needs no grab and does not wait.
class TKvlPrintDialog {
public:
    // What Print and Save do with what they chose: by default the chosen printer (the file
    // printer asks for a name) and the save dialog. slide_index: as TCallBackClass has it.
    struct TOutputs {
        std::function<void(const TBitmap& picture, int slide_index)> print;
        std::function<void(const TSlideFile& file)> save;
    };

    TKvlPrintDialog(const TIniFile& project, TRef<TKvlShowLocator> locator, int slide_index, TForm* owner);
    ~TKvlPrintDialog();
    TKvlPrintDialog(const TKvlPrintDialog&) = delete;
    TKvlPrintDialog& operator=(const TKvlPrintDialog&) = delete;

    void SetOutputs(TOutputs outputs) { outputs_ = std::move(outputs); }

    // The grabbed slide. A Print or Save that waited for it runs now (and closes the dialog
    // when done). Once the dialog has closed the picture is dropped: result false.
    bool SetPicture(TRef<TImage> picture);
    bool HasPicture() const { return has_picture_; }
    // The button pressed before the picture came that waits for it; 0 none.
    int Waiting() const { return waiting_; }
    bool Closed() const { return closed_; }

    // Runs it modally until Print or Save is done, or it is cancelled.
    void Run();

    // ---- the steps of a run, apart for the tests: Open builds the dialog (Run does it
    // too), Dialog presses its buttons, Close ends it as the end of a run does.
    void Open();
    TDialog* Dialog() const { return dialog_.get(); }
    void Close();

private:
    bool Command(int id);
    bool OnlyMain() const;
    // Whether Print or Save with the box as it stands needs the grabbed picture still missing.
    bool NeedsPicture() const;
    void Print();
    void Save();
    void ChangePrinter();
    void PressWaiting();
    void PrintOnPrinter(const TBitmap& picture, int slide_index);

    TPrintTexts texts_;
    TCallBackClass request_;
    TForm* owner_;
    TOutputs outputs_;
    std::unique_ptr<TDialog> dialog_;
    bool has_picture_ = false;
    bool closed_ = false;
    bool choosing_printer_ = false;
    int waiting_ = 0;
};

// The save dialog of our own: one field with the full path proposed in the pictures
// folder, OK and Cancel, and the question before replacing a file. Result: the path, or
// nothing when cancelled.
// Its caption is the Save button's text.
std::optional<std::string> AskSavePath(const TPrintTexts& texts, const std::string& proposed_name, TForm* owner);
// Saves a file where the save dialog says; a failure shows its box.
void SaveWithDialog(const TPrintTexts& texts, const TSlideFile& file, TForm* owner);
// The printer choice: a list of the destinations; the one chosen is kept while the player
// runs. Its caption is the Change Printer button's text.
void RunPrinterChoice(const TPrintTexts& texts, TForm* owner);

}  // namespace kv
