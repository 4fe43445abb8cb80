// What a user would see of a dialog: every text shown in full, every shown button inside the
// window. A grab is written to VM_GRAB_DIR when that is set, to look at by eye.
#pragma once

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLayout>
#include <QPixmap>
#include <QString>
#include <QStringList>

namespace onlinetest {

// The faults seen, one line each; empty when the dialog looks right.
inline QStringList LookFaults(QDialog& dlg, const QString& grabName)
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    if (dlg.layout())
        dlg.layout()->activate();
    const QPixmap shot = dlg.grab();
    const QString dir = qEnvironmentVariable("VM_GRAB_DIR");
    if (!dir.isEmpty())
        shot.save(QDir(dir).filePath(grabName + QStringLiteral(".png")));

    QStringList faults;
    const QRect inside = dlg.rect();
    for (QLabel* label : dlg.findChildren<QLabel*>()) {
        if (label->isHidden() || label->text().isEmpty())
            continue;
        const QSize need = label->wordWrap() ? QSize(label->width(), label->heightForWidth(label->width()))
                                             : label->sizeHint();
        if (need.width() > label->width() || need.height() > label->height())
            faults << QStringLiteral("%1 cut: needs %2x%3, has %4x%5")
                          .arg(label->objectName())
                          .arg(need.width())
                          .arg(need.height())
                          .arg(label->width())
                          .arg(label->height());
        if (!inside.contains(QRect(label->mapTo(&dlg, QPoint(0, 0)), label->size())))
            faults << label->objectName() + QStringLiteral(" outside the dialog");
    }
    for (QAbstractButton* button : dlg.findChildren<QAbstractButton*>()) {
        if (button->isHidden())
            continue;
        if (!inside.contains(QRect(button->mapTo(&dlg, QPoint(0, 0)), button->size())))
            faults << button->objectName() + QStringLiteral(" outside the dialog");
        if (button->sizeHint().width() > button->width())
            faults << button->objectName() + QStringLiteral(" too narrow for its text");
    }
    return faults;
}

} // namespace onlinetest
