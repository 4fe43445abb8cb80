/*
 * Implements the UI services with QMessageBox, the application's override cursor and a limited run
 * of the event loop. Calls from another thread are turned away: a message box answers as declined,
 * the others do nothing. Two counters carry state between calls: m_waitDepth holds the wait
 * cursors this object has set and not yet removed, and PumpDepth tells IsPumpingMessages whether
 * events are being delivered from inside a wait.
 */
#include "platform/ui/uiservicesqt.h"

#include "platform/ui/help.h"

#include <QApplication>
#include <QCursor>
#include <QMessageBox>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QShortcut>
#include <QThread>

namespace {

int& PumpDepth()
{
    static int depth = 0;
    return depth;
}

bool OnUiThread()
{
    // Without an application object there is no UI thread, so the answer is false.
    return qApp && QThread::currentThread() == qApp->thread();
}

// The buttons in display order with their results, and the result used when no button was chosen.
struct ButtonSet
{
    QList<std::pair<QMessageBox::StandardButton, MsgResult>> buttons;
    MsgResult declined;
};

ButtonSet ButtonsOf(MsgButtons buttons)
{
    using B = QMessageBox;
    switch (buttons) {
    case MsgButtons::Ok:
        return {{{B::Ok, MsgResult::Ok}}, MsgResult::Ok};
    case MsgButtons::OkCancel:
        return {{{B::Ok, MsgResult::Ok}, {B::Cancel, MsgResult::Cancel}}, MsgResult::Cancel};
    case MsgButtons::YesNo:
        return {{{B::Yes, MsgResult::Yes}, {B::No, MsgResult::No}}, MsgResult::No};
    case MsgButtons::YesNoCancel:
        return {{{B::Yes, MsgResult::Yes}, {B::No, MsgResult::No}, {B::Cancel, MsgResult::Cancel}},
                MsgResult::Cancel};
    case MsgButtons::RetryCancel:
        return {{{B::Retry, MsgResult::Retry}, {B::Cancel, MsgResult::Cancel}}, MsgResult::Cancel};
    case MsgButtons::AbortRetryIgnore:
        return {{{B::Abort, MsgResult::Abort}, {B::Retry, MsgResult::Retry}, {B::Ignore, MsgResult::Ignore}},
                MsgResult::Abort};
    }
    // Reached for a value outside the enumeration: a plain Ok box.
    return {{{B::Ok, MsgResult::Ok}}, MsgResult::Ok};
}

QMessageBox::Icon IconOf(MsgIcon icon)
{
    switch (icon) {
    case MsgIcon::None:
        return QMessageBox::NoIcon;
    case MsgIcon::Information:
        return QMessageBox::Information;
    case MsgIcon::Question:
        return QMessageBox::Question;
    case MsgIcon::Exclamation:
        return QMessageBox::Warning;
    case MsgIcon::Stop:
        return QMessageBox::Critical;
    }
    return QMessageBox::NoIcon;
}

} // namespace

bool IsPumpingMessages()
{
    return PumpDepth() > 0;
}

CUiServicesQt::~CUiServicesQt()
{
    // Takes back the cursors still set. After two begins and one end, m_waitDepth is 1 and one
    // cursor is restored.
    if (OnUiThread()) {
        for (; m_waitDepth > 0; --m_waitDepth)
            QApplication::restoreOverrideCursor();
    }
}

MsgResult CUiServicesQt::MessageBox(const QString& text, MsgButtons buttons, MsgIcon icon,
                                    unsigned int helpId)
{
    const ButtonSet set = ButtonsOf(buttons);
    if (!OnUiThread()) {
        qWarning("message box asked off the UI thread: %s", qPrintable(text));
        return set.declined;
    }
    QMessageBox box(IconOf(icon), QGuiApplication::applicationDisplayName(), text, QMessageBox::NoButton,
                    QApplication::activeWindow());
    QHash<QAbstractButton*, MsgResult> results;
    for (const auto& [standard, result] : set.buttons) {
        QPushButton* button = box.addButton(standard);
        results.insert(button, result);
        // True just for the first button, which therefore becomes the default.
        if (!box.defaultButton())
            box.setDefaultButton(button);
    }
    // An id of 0 means the message has no help, so F1 gets no shortcut. The box owns the shortcut,
    // which ends with it.
    if (helpId != 0) {
        auto* help = new QShortcut(QKeySequence(Qt::Key_F1), &box);
        QObject::connect(help, &QShortcut::activated, &box,
                         [helpId] { CHelp::WinHelp(HID_BASE_PROMPT + helpId, HelpCommand::Context); });
    }
    box.exec();
    // A box closed without a known button being clicked falls back to the declined result, for
    // example No for YesNo.
    return results.value(box.clickedButton(), set.declined);
}

void CUiServicesQt::BeginWaitCursor()
{
    if (!OnUiThread())
        return;
    // Qt stacks override cursors, so each counted begin needs its own restore.
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    ++m_waitDepth;
}

void CUiServicesQt::EndWaitCursor()
{
    // Unbalanced ends must not take away a cursor that someone else set.
    if (!OnUiThread() || m_waitDepth == 0)
        return;
    QApplication::restoreOverrideCursor();
    --m_waitDepth;
}

void CUiServicesQt::Beep()
{
    if (OnUiThread())
        QApplication::beep();
}

void CUiServicesQt::PumpWaitingMessages()
{
    if (!OnUiThread())
        return;
    // The rollback puts the old depth back on leaving. A pump started by a delivered event goes
    // from 1 to 2 and back to 1, so the outer pump still counts as running.
    const QScopedValueRollback depth(PumpDepth(), PumpDepth() + 1);
    // Input events are held back, not discarded; Qt delivers them when events are next processed
    // without this flag.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}
