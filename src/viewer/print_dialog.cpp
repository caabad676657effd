/*
 * Lets the user print or save the current slide. TKvlPrintDialog opens the dialog and routes its
 * buttons through Command, and Print and Save take either the show's main picture or the grabbed
 * picture. A press that comes before the grabbed picture is held in waiting_ and replayed by
 * SetPicture, or after the printer choice closes. The chosen printer is kept process-wide under a
 * mutex. Printing lays the picture out as a PDF and then either sends it as a job or writes it to
 * a path asked through AskSavePath.
 */
#include "viewer/print_dialog.h"

#include <sys/stat.h>

#include <mutex>
#include <utility>

#include "config/ini.h"
#include "foundation/log.h"
#include "foundation/message_box.h"
#include "image/bmp_codec.h"
#include "viewer/action_dispatcher.h"
#include "viewer/dialog_text.h"
#include "viewer/page_layout.h"
#include "viewer/slide_files.h"
#include "viewer/slide_pdf.h"

namespace kv {

namespace {

constexpr const char* kMain = "Main";
// Both identifiers are 100, but each belongs to its own dialog, so they never meet.
constexpr int kPathEditId = 100;
constexpr int kPrinterListId = 100;

// Guards g_printer, which stays empty until ChoosePrinter; until then ChosenPrinter takes the
// first listed printer.
std::mutex g_printer_lock;
std::optional<TPrinterInfo> g_printer;

bool IsFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// True for any existing entry, folders included; AskSavePath turns a folder into a file path
// before asking this.
bool Exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

void Fail(const std::string& text) {
    LogMessage("Print dialog: " + text);
    ShowMessageBox(kSlideshowErrorCaption, text, TMessageIcon::Exclamation);
}

// The part after the last '/', or the whole path when there is none: "a/b.pdf" gives "b.pdf".
std::string BaseName(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// Each key missing from section Main keeps the text the struct starts with.
TPrintTexts TPrintTexts::Of(const TIniFile& project) {
    TPrintTexts t;
    t.caption = project.ReadText(kMain, "opt_lng_print_caption", t.caption);
    t.print = project.ReadText(kMain, "opt_lng_print_button5", t.print);
    t.save = project.ReadText(kMain, "opt_lng_print_button6", t.save);
    t.only_main = project.ReadText(kMain, "opt_lng_print_button7", t.only_main);
    t.change_printer = project.ReadText(kMain, "opt_lng_print_label", t.change_printer);
    t.ok = project.ReadText(kMain, "opt_lng_button_ok", t.ok);
    t.cancel = project.ReadText(kMain, "opt_lng_button_cancel", t.cancel);
    return t;
}

std::unique_ptr<TDialog> MakePrintDialog(const TPrintTexts& texts) {
    auto dialog = std::make_unique<TDialog>(texts.caption, 282, 86);
    dialog->Add<TDialogButton>(kPrintButton, texts.print, TRect{12, 12, 12 + 125, 12 + 25});
    dialog->Add<TDialogButton>(kSaveButton, texts.save, TRect{145, 12, 145 + 125, 12 + 25});
    dialog->Add<TDialogCheckBox>(kOnlyMainImageBox, texts.only_main, TRect{145, 49, 145 + 125, 49 + 25});
    dialog->Add<TDialogButton>(kChangePrinterButton, texts.change_printer, TRect{12, 49, 12 + 125, 49 + 25});
    return dialog;
}

// When only the main picture is wanted but the show yields none, the grabbed picture is printed
// instead.
TRef<TBitmap> PictureToPrint(const TCallBackClass& request, bool only_main) {
    if (only_main)
        if (TRef<TBitmap> main = request.MainPicture()) return main;
    return request.GrabbedPicture();
}

// Without a main picture file, the grabbed picture is encoded as BMP and named after the slide. A
// negative slide index counts as 0.
std::optional<TSlideFile> FileToSave(const TCallBackClass& request, bool only_main) {
    if (only_main)
        if (std::optional<TSlideFile> file = request.MainPictureFile()) return file;
    TRef<TBitmap> grabbed = request.GrabbedPicture();
    if (!grabbed || grabbed->Width() <= 0 || grabbed->Height() <= 0) return std::nullopt;
    const std::vector<uint8_t> bmp = EncodeBmp(*grabbed);
    return TSlideFile{SlideFileName(std::max(request.SlideIndex(), 0), ".bmp"), std::string(bmp.begin(), bmp.end())};
}

std::string PrintedPdf(const TBitmap& picture, const TPaper& paper) {
    return MakeSlidePdf(picture, LayOutPage(picture.Width(), picture.Height(), paper));
}

TPrinterInfo ChosenPrinter() {
    {
        // The lock is released before ListPrinters runs, so listing printers never holds it.
        std::lock_guard<std::mutex> guard(g_printer_lock);
        if (g_printer) return *g_printer;
    }
    // The default destination comes first; the file printer is always last.
    return ListPrinters().front();
}

void ChoosePrinter(const TPrinterInfo& printer) {
    std::lock_guard<std::mutex> guard(g_printer_lock);
    g_printer = printer;
}

TKvlPrintDialog::TKvlPrintDialog(const TIniFile& project, TRef<TKvlShowLocator> locator, int slide_index, TForm* owner)
    : texts_(TPrintTexts::Of(project)), request_(std::move(locator), nullptr, slide_index), owner_(owner) {
    outputs_.print = [this](const TBitmap& picture, int index) { PrintOnPrinter(picture, index); };
    outputs_.save = [this](const TSlideFile& file) { SaveWithDialog(texts_, file, owner_); };
}

TKvlPrintDialog::~TKvlPrintDialog() = default;

bool TKvlPrintDialog::SetPicture(TRef<TImage> picture) {
    // After Close, a late picture is refused. While the printer choice is open, ChangePrinter
    // replays the waiting press once that choice ends.
    if (closed_) return false;
    request_.SetGrabbed(std::move(picture));
    has_picture_ = true;
    // While the printer choice is open on top, the waiting button goes on after it.
    if (!choosing_printer_) PressWaiting();
    return true;
}

void TKvlPrintDialog::PressWaiting() {
    // The exchange clears waiting_, so one press is replayed at most once. It is replayed only
    // while the dialog is still open with no result.
    const int waiting = std::exchange(waiting_, 0);
    // Pressed again, now with the picture: Print and Save close the dialog when done.
    if (waiting != 0 && dialog_ && dialog_->Result() == 0) dialog_->Press(waiting);
}

void TKvlPrintDialog::Open() {
    InstallDialogText();
    dialog_ = MakePrintDialog(texts_);
    dialog_->SetOnCommand([this](int id) { return Command(id); });
}

void TKvlPrintDialog::Close() {
    // closed_ makes a later Run do nothing and a later SetPicture return false. Resetting dialog_
    // also makes OnlyMain false from here on.
    closed_ = true;
    waiting_ = 0;
    dialog_.reset();
    // A picture that came stays no longer than the dialog.
    request_.SetGrabbed(nullptr);
}

void TKvlPrintDialog::Run() {
    if (closed_) return;
    Open();
    dialog_->Run(owner_);
    Close();
}

bool TKvlPrintDialog::OnlyMain() const {
    const auto* box = dialog_ ? static_cast<TDialogCheckBox*>(dialog_->Item(kOnlyMainImageBox)) : nullptr;
    return box && box->Checked();
}

// Example: with the only-main box checked and a main picture name known, nothing waits. Otherwise
// Print and Save wait until SetPicture has run.
bool TKvlPrintDialog::NeedsPicture() const {
    if (has_picture_) return false;
    // The main picture is the show's own file: it does not wait for the grab.
    return !(OnlyMain() && !request_.MainPictureName().empty());
}

// True ends the dialog and false keeps it open. A waiting press keeps it open until the picture
// arrives, and changing the printer always keeps it open.
bool TKvlPrintDialog::Command(int id) {
    switch (id) {
        case kPrintButton:
        case kSaveButton:
            if (NeedsPicture()) {
                // Goes on when the picture comes; the last button pressed wins.
                waiting_ = id;
                return false;
            }
            if (id == kPrintButton)
                Print();
            else
                Save();
            return true;
        case kChangePrinterButton:
            ChangePrinter();
            return false;
        default:
            return true;
    }
}

void TKvlPrintDialog::Print() {
    TRef<TBitmap> picture = PictureToPrint(request_, OnlyMain());
    // With no picture, or one without area, nothing is printed and no error is shown.
    if (!picture || picture->Width() <= 0 || picture->Height() <= 0) return;
    if (outputs_.print) outputs_.print(*picture, request_.SlideIndex());
}

void TKvlPrintDialog::PrintOnPrinter(const TBitmap& picture, int slide_index) {
    // The printer is read once, so the layout, the paper and the job all use the same choice.
    const TPrinterInfo printer = ChosenPrinter();
    try {
        const std::string pdf = PrintedPdf(picture, PrinterPaper(printer));
        // The file printer asks for a path, proposing a .pdf named after the slide. Cancelling
        // writes nothing.
        if (printer.IsFile()) {
            const std::optional<std::string> path =
                AskSavePath(texts_, SlideFileName(std::max(slide_index, 0), ".pdf"), owner_);
            if (path) WriteFileReplacing(*path, pdf);
        } else {
            SendPdfJob(printer, "Slideshow", pdf);
        }
    } catch (const EPrinter& e) {
        Fail(e.what());
    } catch (const std::exception& e) {
        Fail("Cannot print on \"" + printer.name + "\": " + e.what());
    }
}

void TKvlPrintDialog::Save() {
    std::optional<TSlideFile> file;
    // Only choosing and encoding the file is guarded here, since SaveWithDialog reports its own
    // write errors.
    try {
        file = FileToSave(request_, OnlyMain());
    } catch (const std::exception& e) {
        Fail(std::string("Cannot save the slide: ") + e.what());
        return;
    }
    if (file && outputs_.save) outputs_.save(*file);
}

void SaveWithDialog(const TPrintTexts& texts, const TSlideFile& file, TForm* owner) {
    // Cancelling the path question writes nothing and shows nothing.
    const std::optional<std::string> path = AskSavePath(texts, file.name, owner);
    if (!path) return;
    try {
        WriteFileReplacing(*path, file.bytes);
        LogMessage("Save: wrote " + *path);
    } catch (const std::exception& e) {
        Fail(e.what());
    }
}

std::optional<std::string> AskSavePath(const TPrintTexts& texts, const std::string& proposed_name, TForm* owner) {
    InstallDialogText();
    // Each round rebuilds the dialog with the path as last edited, so the user's text survives a
    // refused replace.
    std::string path = PicturesFolder() + proposed_name;
    for (;;) {
        TDialog ask(texts.save, 360, 86);
        auto& edit = ask.Add<TDialogEdit>(kPathEditId, path, TRect{12, 12, 348, 33});
        ask.Add<TDialogButton>(kDialogOk, texts.ok, TRect{192, 49, 267, 74}, true);
        ask.Add<TDialogButton>(kDialogCancel, texts.cancel, TRect{273, 49, 348, 74});
        if (ask.Run(owner) != kDialogOk) return std::nullopt;
        path = edit.Value();
        // An empty entry reopens the question instead of returning.
        if (path.empty()) continue;
        // A folder gets the proposed name, adding '/' only when missing. For example,
        // "/home/u/Pictures" becomes "/home/u/Pictures/" followed by the name.
        if (IsFolder(path)) path = (path.back() == '/' ? path : path + "/") + proposed_name;
        if (!Exists(path)) return path;
        // No keeps the loop going, so the user can type another path.
        if (AskQuestionBox(texts.save, BaseName(path) + " already exists. Replace it?", "Yes", "No")) return path;
    }
}

void TKvlPrintDialog::ChangePrinter() {
    // The flag stays set for the whole modal choice, so a picture arriving meanwhile does not
    // press a button on the dialog beneath.
    choosing_printer_ = true;
    RunPrinterChoice(texts_, owner_);
    choosing_printer_ = false;
    if (has_picture_) PressWaiting();
}

void RunPrinterChoice(const TPrintTexts& texts, TForm* owner) {
    InstallDialogText();
    const std::vector<TPrinterInfo> printers = ListPrinters();
    const TPrinterInfo current = ChosenPrinter();
    std::vector<std::string> names;
    int selected = 0;
    // The current printer is matched by name, and the last listed match wins. When none matches,
    // the first entry is preselected.
    for (size_t i = 0; i < printers.size(); ++i) {
        names.push_back(printers[i].name);
        if (printers[i].name == current.name) selected = int(i);
    }
    TDialog choice(texts.change_printer, 300, 170);
    auto& list = choice.Add<TDialogList>(kPrinterListId, names, TRect{12, 12, 288, 126}, selected);
    choice.Add<TDialogButton>(kDialogOk, texts.ok, TRect{132, 136, 207, 161}, true);
    choice.Add<TDialogButton>(kDialogCancel, texts.cancel, TRect{213, 136, 288, 161});
    // Cancel, or no selection, leaves the previous choice unchanged.
    if (choice.Run(owner) != kDialogOk || list.Selected() < 0) return;
    ChoosePrinter(printers[size_t(list.Selected())]);
    LogMessage("Printer chosen: " + printers[size_t(list.Selected())].name);
}

}  // namespace kv
