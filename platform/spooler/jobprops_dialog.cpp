// The printer's job-properties dialog: copies, form and orientation.
#include "host.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QSpinBox>

namespace spooler {

// Fills the widgets from edit and writes back only after OK, so a false return leaves edit
// unchanged.
bool RunJobPropsDialog(JobPropsEdit &edit) {
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return false;  // no widgets without an application: keep the values
    // Lives on the stack and owns the widgets made with new below, which go when it does.
    QDialog dialog;
    dialog.setWindowTitle(QString::fromStdString("Job Properties - " +
                                                 (edit.description.empty() ? edit.queue : edit.description)));
    auto *layout = new QFormLayout(&dialog);
    auto *copies = new QSpinBox(&dialog);
    // The range must precede the value: a spin box starts with a maximum of 99 and would cut 250
    // to that.
    copies->setRange(1, 999);
    copies->setValue(edit.copies);
    layout->addRow("Copies", copies);
    auto *forms = new QComboBox(&dialog);
    for (auto &f : edit.forms)
        forms->addItem(QString::fromStdString(f));
    forms->setCurrentIndex(edit.form);
    layout->addRow("Form", forms);
    auto *orientation = new QComboBox(&dialog);
    orientation->addItems({"Portrait", "Landscape"});
    orientation->setCurrentIndex(edit.landscape ? 1 : 0);
    layout->addRow("Orientation", orientation);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addRow(buttons);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    edit.copies = copies->value();
    // This is -1 when there were no forms to list, so the caller has to check the range.
    edit.form = forms->currentIndex();
    // Relies on the order of the items added above: 0 is portrait, 1 landscape.
    edit.landscape = orientation->currentIndex() == 1;
    return true;
}

}  // namespace spooler
