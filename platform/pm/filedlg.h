// Inside pm: the Qt file dialog that WinFileDlg shows, made to take typed
// names as PM's file dialog does.
#pragma once

#include <QFileDialog>
#include <QStringList>

#include "base/os2def.h"

#include <functional>
#include <string>

class QLineEdit;

namespace pm::view {

// Qt's dialog refuses a typed name that its filter hides and cannot take a
// typed pattern.  PM's takes both: a pattern (with * or ?) becomes the
// filter, and the name of an existing file is chosen whatever the filter.
// Names are typed as the program shows them too ("C:\SCANS\page.png",
// "SCANS\*.TIF"): they resolve through the drive map.  The program reaches
// files only through its drives: a file outside all of them is not taken,
// the user is told so and the dialog stays; its side bar offers the drives.
class TypedNameFileDialog : public QFileDialog {
public:
    TypedNameFileDialog(QWidget *parent, HWND owner);
    // Call once the modes are set: they rebuild the dialog's buttons.
    void AcceptTypedNames();
    // What the user chose, after exec() returned Accepted.
    QStringList ChosenFiles() const;

    void accept() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QString Typed() const;
    // The typed text with an OS/2 path turned into the host's, else as typed.
    QString HostFormOfTyped(const QString &typed) const;
    // FALSE, after telling the user, when a file lies outside every drive.
    bool OnADrive(const QStringList &files);
    HWND owner_;
    QLineEdit *name_ = nullptr;
    QWidget *open_ = nullptr;
    QStringList chosen_;
};

// A box for the dialog: logged and answered by the test seam like every
// WinMessageBox, else real() shows it (over the dialog, which is modal).
ULONG AnsweredMessageBox(HWND owner, const std::string &caption, const std::string &text, ULONG style,
                         const std::function<ULONG()> &real);

}  // namespace pm::view
