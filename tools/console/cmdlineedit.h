// The console's input line: a multi-line edit in the console's own colours. Enter sends the line,
// Tab moves to the history list. It holds no more than one command message carries, and says so
// when a paste had to be cut.
#pragma once

#include <QPlainTextEdit>

class CCmdLineEdit final : public QPlainTextEdit
{
    Q_OBJECT

public:
    static constexpr int IDC = 1046;

    // textColour and background as 0x00BBGGRR. maxLength: the characters one command carries.
    CCmdLineEdit(std::uint32_t textColour, std::uint32_t background, int maxLength,
                 QWidget* parent = nullptr);

    QString GetText() const { return toPlainText(); }
    void SetText(const QString& text);
    int GetMaxLength() const { return m_maxLength; }

    // The characters of text as a message carries them (a character outside the 8-bit set counts
    // as one, as it travels as one '?').
    static int MessageLength(const QString& text);
    // The first maxLength of those characters, never splitting a surrogate pair.
    static QString CutToMessageLength(const QString& text, int maxLength);

Q_SIGNALS:
    void SendLine();
    void SwitchFocus();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;
    bool focusNextPrevChild(bool next) override;

private:
    void EnforceLimit();

    int m_maxLength;
    bool m_bEnforcing = false;
};
