// The file dialog behind WinFileDlg: typed names and patterns.
#include "pm/filedlg.h"

#include <QDialogButtonBox>
#include <QEvent>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>

namespace pm::view {

TypedNameFileDialog::TypedNameFileDialog(QWidget *parent) : QFileDialog(parent) {
    // A desktop's own dialog would keep its own rules for typed names.
    setOption(QFileDialog::DontUseNativeDialog);
    name_ = findChild<QLineEdit *>("fileNameEdit");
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

void TypedNameFileDialog::accept() {
    const QString typed = Typed();
    chosen_.clear();
    // Quoted names are a selection of several files: Qt's own handling.
    if (typed.isEmpty() || typed.contains('"')) return QFileDialog::accept();
    QFileInfo info(directory(), typed);
    if (typed.contains('*') || typed.contains('?')) {
        if (QFileInfo(info.path()).isDir()) setDirectory(info.path());
        setNameFilter(info.fileName());
        name_->clear();
        return;
    }
    if (acceptMode() == AcceptOpen && info.isFile()) {
        chosen_ = {info.absoluteFilePath()};
        QDialog::accept();
        return;
    }
    QFileDialog::accept();
}

}  // namespace pm::view
