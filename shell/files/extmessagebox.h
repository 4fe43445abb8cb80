// The program's message box: the system's look with a "Don't ask me again" or "Don't tell me again"
// check box, Yes to All and No to All, Continue/Abort, a Help button that opens the message's help
// topic, and labels from the string table. Each box keeps its state to itself, so a box may open
// another (help asked from inside a box, for instance).
#pragma once

#include "shell/files/dlgtemplate.h"

#include <QDialog>
#include <QFont>
#include <QHash>

class QAbstractButton;
class QCheckBox;
class QLabel;

// The message font and the metrics the layout is computed with, for a box over parent.
struct CEmbHost
{
    static CEmbHost For(const QWidget* parent);
    QFont font;
    EmbMetrics metrics;
};

// Measures with the message font as the box draws its text.
class CEmbFontMeasurer final : public IEmbMeasurer
{
public:
    explicit CEmbFontMeasurer(const QFont& font) : m_font(font) {}
    QSize MeasureWrapped(const QString& text, int nMaxWidth) const override;
    int MeasureLine(const QString& text) const override;

private:
    QFont m_font;
};

// The box as a dialog built from its layout. exec() returns the answer: the id of the button that
// closed it, plus the check box's bit when ticked.
class CExtMessageBoxDlg final : public QDialog
{
    Q_OBJECT

public:
    CExtMessageBoxDlg(unsigned int nMessageId, CEmbLayout layout, const CEmbHost& host, QWidget* parent);

    const CEmbLayout& Layout() const { return m_layout; }
    unsigned int GetMessageId() const { return m_nMessageId; }
    // The button with the id (null when the box has none), the check box and the text.
    QAbstractButton* Button(int id) const { return m_buttons.value(id); }
    QCheckBox* CheckBox() const { return m_pCheck; }
    QWidget* TextControl() const { return m_pText; }
    QLabel* IconControl() const { return m_pIcon; }
    // The message as shown (cut to the item text's length).
    QString Text() const;

    // Esc and Close: the Cancel answer where the box has one, else the box stays open.
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void OnButton(int id);
    void OnHelp();

    unsigned int m_nMessageId;
    CEmbLayout m_layout;
    QHash<int, QAbstractButton*> m_buttons;
    QCheckBox* m_pCheck = nullptr;
    QWidget* m_pText = nullptr;
    QLabel* m_pIcon = nullptr;
};

// Shows the box and returns the id of the button that closed it, with EMB_DONTASKAGAIN or
// EMB_DONTTELLAGAIN added when its check box was ticked. nMessageId is the help id of the message
// (0: the Help button opens the manual's contents). A null parent centres the box on the screen.
// A stop or exclamation icon in a system-modal box shows the system's plain box instead.
int ExtMessageBox(unsigned int nMessageId, unsigned int style, QWidget* parent, const QString& text);
