/*
 * Edits a command line whose length is counted in message characters, not UTF-16 units, and kept
 * within a fixed limit. Typed keys and pastes are checked against the room left before they reach
 * the text; EnforceLimit runs after each change and cuts what came in otherwise. Enter and Tab
 * insert nothing: they become the SendLine and SwitchFocus signals, which the owner connects.
 */
#include "tools/console/cmdlineedit.h"

#include "platform/stringtable.h"
#include "platform/ui/colorref.h"
#include "platform/uiservices.h"

#include <QKeyEvent>
#include <QMimeData>
#include <QTextCursor>

CCmdLineEdit::CCmdLineEdit(std::uint32_t textColour, std::uint32_t background, int maxLength, QWidget* parent)
    : QPlainTextEdit(parent), m_maxLength(std::max(0, maxLength))
{
    // A negative limit was raised to 0 above, so the room sums and cuts start from a valid limit.
    setObjectName(QStringLiteral("cmdLineInput"));
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setTabChangesFocus(false);
    QPalette pal = palette();
    pal.setColor(QPalette::Text, vm::ColorFromColorRef(textColour));
    pal.setColor(QPalette::Base, vm::ColorFromColorRef(background));
    setPalette(pal);
    connect(this, &QPlainTextEdit::textChanged, this, &CCmdLineEdit::EnforceLimit);
}

// The text is cut before it is set, so the textChanged it causes finds nothing over the limit and
// no beep follows.
void CCmdLineEdit::SetText(const QString& text)
{
    setPlainText(CutToMessageLength(text, m_maxLength));
    moveCursor(QTextCursor::End);
}

// A valid surrogate pair counts once and a lone surrogate also counts once: "A" plus a pair is
// three units but gives 2.
int CCmdLineEdit::MessageLength(const QString& text)
{
    int n = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        ++n;
    }
    return n;
}

// With "A", a pair, then "B" and maxLength 2, i goes 0, 1, 3, so left(3) keeps "A" and the whole
// pair. A limit of 0 gives an empty text.
QString CCmdLineEdit::CutToMessageLength(const QString& text, int maxLength)
{
    int n = 0;
    qsizetype i = 0;
    while (i < text.size() && n < maxLength) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        ++i;
        ++n;
    }
    return text.left(i);
}

void CCmdLineEdit::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        Q_EMIT SendLine();
        return;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        Q_EMIT SwitchFocus();
        return;
    default:
        break;
    }
    // Ctrl+J is the line feed the console takes as Enter.
    if (event->key() == Qt::Key_J && event->modifiers() == Qt::ControlModifier) {
        Q_EMIT SendLine();
        return;
    }
    // Backspace, cursor keys and control characters carry no printable text, so they skip the
    // check and still work in a full line.
    const QString typed = event->text();
    if (!typed.isEmpty() && typed.at(0).isPrint()) {
        const QTextCursor cursor = textCursor();
        // The selection will be replaced, so its length is given back: limit 10, 9 held and 2
        // selected leave room for 3.
        const int room = m_maxLength - MessageLength(toPlainText()) + MessageLength(cursor.selectedText());
        if (MessageLength(typed) > room) {
            UiServices().Beep();
            return;
        }
    }
    QPlainTextEdit::keyPressEvent(event);
}

void CCmdLineEdit::insertFromMimeData(const QMimeData* source)
{
    if (!source || !source->hasText())
        return;
    QString text = source->text();
    const QTextCursor cursor = textCursor();
    const int room =
        std::max(0, m_maxLength - MessageLength(toPlainText()) + MessageLength(cursor.selectedText()));
    const bool cut = MessageLength(text) > room;
    if (cut)
        text = CutToMessageLength(text, room);
    insertPlainText(text);
    // The message comes after the insertion, so the part that fits is already in place when the
    // box opens.
    if (cut)
        UiServices().MessageBox(vm::FormatMessage(IDS_CLP_PASTE_CUT, {QString::number(m_maxLength)}),
                                MsgButtons::Ok, MsgIcon::Exclamation, 0);
}

bool CCmdLineEdit::focusNextPrevChild(bool /*next*/)
{
    // Refusing the focus change lets Tab arrive in keyPressEvent, where it becomes SwitchFocus.
    return false;
}

void CCmdLineEdit::EnforceLimit()
{
    // Whatever got in by another way (an input method, a drop) is cut to the limit too.
    if (m_bEnforcing || MessageLength(toPlainText()) <= m_maxLength)
        return;
    // SetText fires textChanged again while it runs; the flag makes that nested call return at
    // once.
    m_bEnforcing = true;
    SetText(toPlainText());
    m_bEnforcing = false;
    UiServices().Beep();
}
