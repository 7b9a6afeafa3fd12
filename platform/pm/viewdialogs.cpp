// The desktop's own dialogs behind WinMessageBox and WinFileDlg: Qt's
// message box with PM's buttons and answers, and the file dialog as it opens.
#include "pm/filedlg.h"
#include "pm/pm_platform.h"
#include "pm/viewwidget.h"

#include <QFileDialog>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMessageBox>
#include <QScreen>
#include <QTreeView>

namespace pm::view {

// Runs the modal message box and file dialog for an owner window and turns their results into PM
// terms. RealMessageBox decodes the style bits into an icon and an ordered button table, then uses
// that table again to translate the answer. RealFileDialog splits the requested name into
// directory and pattern, has SizeFileDialog lay the dialog out, and returns the chosen host paths.
// Both go through RunDialog and take the owner's desktop frame as parent, or none if there is no
// such frame.
ULONG RealMessageBox(HWND owner, const std::string &caption, const std::string &text, ULONG style) {
    QMessageBox box(DesktopFrameOf(owner) ? WidgetOf(DesktopFrameOf(owner)) : nullptr);
    box.setWindowTitle(QString::fromStdString(caption));
    box.setText(QString::fromStdString(text));
    switch (style & 0x00f0) {
    case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
    case MB_ICONEXCLAMATION: box.setIcon(QMessageBox::Warning); break;
    case MB_ICONASTERISK: box.setIcon(QMessageBox::Information); break;
    case MB_ICONHAND: box.setIcon(QMessageBox::Critical); break;
    default: box.setIcon(QMessageBox::NoIcon); break;
    }
    // The order of the pairs matters: the default button is chosen by index, and Cancel, where
    // present, must stay last for the escape button below.
    std::vector<std::pair<QMessageBox::StandardButton, ULONG>> b;
    switch (style & 0x000f) {
    case MB_OK: b = {{QMessageBox::Ok, MBID_OK}}; break;
    case MB_OKCANCEL: b = {{QMessageBox::Ok, MBID_OK}, {QMessageBox::Cancel, MBID_CANCEL}}; break;
    case MB_RETRYCANCEL: b = {{QMessageBox::Retry, MBID_RETRY}, {QMessageBox::Cancel, MBID_CANCEL}}; break;
    case MB_ABORTRETRYIGNORE: b = {{QMessageBox::Abort, MBID_ABORT}, {QMessageBox::Retry, MBID_RETRY}, {QMessageBox::Ignore, MBID_IGNORE}}; break;
    case MB_YESNO: b = {{QMessageBox::Yes, MBID_YES}, {QMessageBox::No, MBID_NO}}; break;
    case MB_YESNOCANCEL: b = {{QMessageBox::Yes, MBID_YES}, {QMessageBox::No, MBID_NO}, {QMessageBox::Cancel, MBID_CANCEL}}; break;
    case MB_CANCEL: b = {{QMessageBox::Cancel, MBID_CANCEL}}; break;
    // Qt's Ok button stands in for Enter here, but the caller still gets MBID_ENTER.
    case MB_ENTER: b = {{QMessageBox::Ok, MBID_ENTER}}; break;
    case MB_ENTERCANCEL: b = {{QMessageBox::Ok, MBID_ENTER}, {QMessageBox::Cancel, MBID_CANCEL}}; break;
    default: b = {{QMessageBox::Ok, MBID_OK}}; break;
    }
    QMessageBox::StandardButtons all;
    for (auto &p : b) all |= p.first;
    box.setStandardButtons(all);
    // The index counts from zero: MB_YESNO with MB_DEFBUTTON2 gives 1, the No button. An index
    // past the end, such as 1 with MB_OK, sets no default and leaves the choice to Qt.
    size_t def = (style & MB_DEFBUTTON3) ? 2 : (style & MB_DEFBUTTON2) ? 1 : 0;
    if (def < b.size()) box.setDefaultButton(b[def].first);
    if (b.size() == 1 || (all & QMessageBox::Cancel)) box.setEscapeButton(b.back().first);
    int shown = RunDialog(box);
    // A negative result is no button, so it must be caught before the cast.
    if (shown < 0) return MBID_ERROR;
    auto r = (QMessageBox::StandardButton)shown;
    for (auto &p : b)
        if (p.first == r) return p.second;
    return (all & QMessageBox::Cancel) ? MBID_CANCEL : b.front().second;
}

namespace {
// Qt's own dialog opens with the column widths it stored last (for any Qt
// program of the user) or in its list view: here it shows the details, Size,
// Type and Date Modified as wide as their contents, the name taking the rest
// of a dialog wide enough for all four, within the screen.
void SizeFileDialog(QFileDialog &dlg) {
    dlg.setViewMode(QFileDialog::Detail);
    auto *tree = dlg.findChild<QTreeView *>("treeView");
    if (!tree) return;  // the desktop's own dialog
    QHeaderView *header = tree->header();
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int column : {1, 2, 3}) header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    QScreen *scr = QGuiApplication::primaryScreen();
    QRect avail = scr ? scr->availableGeometry() : QRect(0, 0, ScreenCx(), ScreenCy());
    // The screen limit is applied last so that it wins over the minimum: with 800 by 600 available
    // the cap is 720 by 540, and a 760 by 460 dialog becomes 720 by 460.
    QSize size = dlg.sizeHint().expandedTo(QSize(760, 460)).boundedTo(avail.size() * 9 / 10);
    dlg.resize(size);
}
}  // namespace

// Paths are appended to hostPaths without clearing it, and the result tests the whole vector, so
// the caller must pass it empty. The FILEDLG itself is only read here.
bool RealFileDialog(HWND owner, PFILEDLG pfild, std::vector<std::string> *hostPaths) {
    std::string full = pfild->szFullFile;
    size_t cut = full.find_last_of('\\');
    std::string dir = cut == std::string::npos ? "" : full.substr(0, cut + 1);
    std::string filter = cut == std::string::npos ? full : full.substr(cut + 1);
    TypedNameFileDialog dlg(DesktopFrameOf(owner) ? WidgetOf(DesktopFrameOf(owner)) : nullptr, owner);
    dlg.setWindowTitle(QString::fromStdString(pfild->pszTitle ? pfild->pszTitle : ""));
    if (!dir.empty()) dlg.setDirectory(QString::fromStdString(pm::Os2ToHost(dir)));
    // A wildcard makes the last part a name filter; a plain name is preselected instead.
    if (filter.find_first_of("*?") != std::string::npos) dlg.setNameFilter(QString::fromStdString(filter));
    else if (!filter.empty()) dlg.selectFile(QString::fromStdString(filter));
    if (pfild->fl & FDS_SAVEAS_DIALOG) dlg.setAcceptMode(QFileDialog::AcceptSave);
    // Multiple selection is tested first and so wins over the save style; only a save without it
    // may name a file that does not exist.
    dlg.setFileMode((pfild->fl & FDS_MULTIPLESEL) ? QFileDialog::ExistingFiles
                    : (pfild->fl & FDS_SAVEAS_DIALOG) ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    SizeFileDialog(dlg);
    dlg.AcceptTypedNames();
    if (RunDialog(dlg) != QDialog::Accepted) return false;
    for (const QString &f : dlg.ChosenFiles()) hostPaths->push_back(f.toStdString());
    return !hostPaths->empty();
}

}  // namespace pm::view
