// The file dialog behind WinFileDlg: typed names and patterns, the drives.
#include "pm/filedlg.h"

#include "pm/pm.h"
#include "pm/pm_platform.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QLineEdit>
#include <QList>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

namespace pm::view {

namespace {

// "C:\X", "C:X", "SCANS\X.TIF": a name written the program's way.
bool IsOs2Name(const QString &s) {
    bool drive = s.size() >= 2 && s[1] == ':' && s[0].isLetter();
    return drive || s.contains('\\');
}

// The host folder of each mapped drive, in letter order, with its letter.
QList<QPair<char, QString>> DriveRoots() {
    QList<QPair<char, QString>> roots;
    for (char c = 'A'; c <= 'Z'; ++c) {
        std::string host = Os2ToHost(std::string(1, c) + ":\\");
        if (!host.empty() && QFileInfo(QString::fromStdString(host)).isDir())
            roots.append({c, QString::fromStdString(host)});
    }
    return roots;
}

}  // namespace

TypedNameFileDialog::TypedNameFileDialog(QWidget *parent, HWND owner) : QFileDialog(parent), owner_(owner) {
    // A desktop's own dialog would keep its own rules for typed names.
    setOption(QFileDialog::DontUseNativeDialog);
    name_ = findChild<QLineEdit *>("fileNameEdit");
    QList<QUrl> sidebar;
    for (const auto &root : DriveRoots()) sidebar.append(QUrl::fromLocalFile(root.second));
    if (!sidebar.isEmpty()) setSidebarUrls(sidebar);
}

void TypedNameFileDialog::AcceptTypedNames() {
    auto *box = findChild<QDialogButtonBox *>("buttonBox");
    if (!box) return;
    open_ = box->button(acceptMode() == AcceptOpen ? QDialogButtonBox::Open : QDialogButtonBox::Save);
    if (!open_ || !name_) return;
    // Qt disables the button for a name its filter hides, again on every
    // change of text or selection: a typed text keeps it enabled.
    open_->installEventFilter(this);
    connect(name_, &QLineEdit::textChanged, this, [this] { if (!Typed().isEmpty()) open_->setEnabled(true); });
}

QStringList TypedNameFileDialog::ChosenFiles() const { return chosen_.isEmpty() ? selectedFiles() : chosen_; }

QString TypedNameFileDialog::Typed() const { return name_ ? name_->text().trimmed() : QString(); }

bool TypedNameFileDialog::eventFilter(QObject *watched, QEvent *event) {
    if (watched == open_ && event->type() == QEvent::EnabledChange && !open_->isEnabled() && !Typed().isEmpty())
        open_->setEnabled(true);
    return QFileDialog::eventFilter(watched, event);
}

QString TypedNameFileDialog::HostFormOfTyped(const QString &typed) const {
    if (!IsOs2Name(typed)) return typed;
    std::string os2 = typed.toStdString();
    bool drive = os2.size() >= 2 && os2[1] == ':';
    if (!drive) {
        // Relative to the folder the dialog shows, as the program would
        // take it there.
        std::string here = HostToOs2(directory().absolutePath().toStdString());
        if (here.empty()) return typed;
        if (os2[0] != '\\' && here.back() != '\\') here += '\\';
        os2 = os2[0] == '\\' ? here.substr(0, 2) + os2 : here + os2;
    }
    // The drive map refuses wildcards: a pattern keeps its last part.
    size_t cut = os2.find_last_of('\\');
    std::string last = cut == std::string::npos ? "" : os2.substr(cut + 1);
    if (last.find_first_of("*?") != std::string::npos) {
        std::string dir = Os2ToHost(os2.substr(0, cut + 1));
        return dir.empty() ? typed : QDir(QString::fromStdString(dir)).filePath(QString::fromStdString(last));
    }
    std::string host = Os2ToHost(os2);
    return host.empty() ? typed : QString::fromStdString(host);
}

bool TypedNameFileDialog::OnADrive(const QStringList &files) {
    for (const QString &f : files) {
        QFileInfo info(f);
        if (f.isEmpty() || info.isDir() || !HostToOs2(info.absoluteFilePath().toStdString()).empty()) continue;
        std::string drives;
        for (const auto &root : DriveRoots())
            drives += std::string("\n") + root.first + ": is " + root.second.toStdString();
        std::string text = info.absoluteFilePath().toStdString() +
                           "\nis not on a drive of this program, so it cannot be used.  Choose a file on one of "
                           "its drives:" + drives;
        AnsweredMessageBox(owner_, "FILE PROBLEM", text, MB_OK | MB_WARNING, [&] {
            QMessageBox::warning(this, QStringLiteral("FILE PROBLEM"), QString::fromStdString(text));
            return ULONG(MBID_OK);
        });
        return false;
    }
    return true;
}

void TypedNameFileDialog::accept() {
    QString typed = Typed();
    chosen_.clear();
    // Quoted names are a selection of several files: Qt's own handling.
    if (typed.isEmpty() || typed.contains('"')) {
        if (OnADrive(selectedFiles())) QFileDialog::accept();
        return;
    }
    QString host = HostFormOfTyped(typed);
    if (host != typed) {
        name_->setText(host);
        typed = host;
    }
    QFileInfo info(directory(), typed);
    if (typed.contains('*') || typed.contains('?')) {
        if (QFileInfo(info.path()).isDir()) setDirectory(info.path());
        setNameFilter(info.fileName());
        name_->clear();
        return;
    }
    if (info.isDir()) {
        setDirectory(info.absoluteFilePath());
        name_->clear();
        return;
    }
    if (acceptMode() == AcceptOpen && info.isFile()) {
        if (!OnADrive({info.absoluteFilePath()})) return;
        chosen_ = {info.absoluteFilePath()};
        QDialog::accept();
        return;
    }
    if (acceptMode() == AcceptSave && !OnADrive({info.absoluteFilePath()})) return;
    // What Qt makes of the text itself (a path typed whole among it).
    if (!OnADrive(selectedFiles())) return;
    QFileDialog::accept();
}

}  // namespace pm::view
