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

class TKvlPrintDialog {
public:
    TKvlPrintDialog(const TIniFile& project, TCallBackClass request, TForm* owner);
    // Runs it modally until Print or Save is done, or it is cancelled.
    void Run();

private:
    bool Command(int id);
    void Print();
    void Save();
    void ChangePrinter();

    TPrintTexts texts_;
    TCallBackClass request_;
    TForm* owner_;
    std::unique_ptr<TDialog> dialog_;
};

// Runs the print dialog for a grabbed slide.
void RunPrintDialog(const TIniFile& project, TCallBackClass request, TForm* owner);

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
