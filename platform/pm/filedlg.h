// Inside pm: the Qt file dialog that WinFileDlg shows, made to take typed
// names as PM's file dialog does.
#pragma once

#include <QFileDialog>
#include <QStringList>

class QLineEdit;

namespace pm::view {

// Qt's dialog refuses a typed name that its filter hides and cannot take a
// typed pattern.  PM's takes both: a pattern (with * or ?) becomes the
// filter, and the name of an existing file is chosen whatever the filter.
class TypedNameFileDialog : public QFileDialog {
public:
    explicit TypedNameFileDialog(QWidget *parent);
    // Call once the modes are set: they rebuild the dialog's buttons.
    void AcceptTypedNames();
    // What the user chose, after exec() returned Accepted.
    QStringList ChosenFiles() const;

    void accept() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QString Typed() const;
    QLineEdit *name_ = nullptr;
    QWidget *open_ = nullptr;
    QStringList chosen_;
};

}  // namespace pm::view
