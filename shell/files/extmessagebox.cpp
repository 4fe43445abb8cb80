/*
 * Builds and runs the program's message box. ExtMessageBox takes font and metrics from CEmbHost
 * and has a layout computed from them; it then answers without a box, runs a plain QMessageBox, or
 * runs CExtMessageBoxDlg, which turns the layout's items into widgets. Measuring and painting
 * share LayOut, so equal widths break the text at the same places. Button clicks, Esc and Close
 * ask the layout for their answer, and an empty answer leaves the dialog open.
 */
#include "shell/files/extmessagebox.h"

#include "platform/ui/help.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTextLayout>
#include <QThread>
#include <cmath>

namespace {

// Hard line breaks as the text layout takes them.
QString WithLineSeparators(QString text)
{
    // The pair has to go first: replaced singly, "\r\n" would become two separators and show an
    // extra empty line.
    text.replace(QLatin1String("\r\n"), QString(QChar::LineSeparator));
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    text.replace(QLatin1Char('\r'), QChar::LineSeparator);
    return text;
}

// Lays the text out in lines no wider than nWidth, breaking a word that is longer than a line, and
// returns the size it takes.
QSize LayOut(QTextLayout& layout, int nWidth)
{
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal height = 0;
    qreal width = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width is what breaks the line, so it must be set before height and natural width are
        // read. Each line then starts where the one above ended.
        line.setLineWidth(nWidth);
        line.setPosition(QPointF(0, height));
        height += line.height();
        width = std::max(width, line.naturalTextWidth());
    }
    layout.endLayout();
    // Rounded up, so that a width of 41.2 takes 42 pixels and the last letter is not cut off.
    return QSize(static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(height)));
}

// The message text, drawn with the same layout it was measured with.
class CEmbText final : public QWidget
{
public:
    CEmbText(const QString& text, QWidget* parent) : QWidget(parent), m_text(text)
    {
        // The text is painted by hand, so a screen reader needs this name to find it.
        setAccessibleName(text);
    }
    const QString& Text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // Laid out anew for every paint with the font inherited from the dialog, which is the
        // measured one. Another font here would break the lines elsewhere than the layout allowed
        // for.
        QTextLayout layout(WithLineSeparators(m_text), font());
        LayOut(layout, width());
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::WindowText));
        layout.draw(&painter, QPointF(0, 0));
    }

private:
    QString m_text;
};

bool OnUiThread()
{
    return qApp && QThread::currentThread() == qApp->thread();
}

QStyle::StandardPixmap PixmapOf(unsigned int icon)
{
    switch (icon) {
    case MB_ICONHAND:
        return QStyle::SP_MessageBoxCritical;
    case MB_ICONQUESTION:
        return QStyle::SP_MessageBoxQuestion;
    case MB_ICONEXCLAMATION:
        return QStyle::SP_MessageBoxWarning;
    default:
        return QStyle::SP_MessageBoxInformation;
    }
}

// The system's plain box with the buttons of the type; answers with the same ids.
int RunSystemBox(unsigned int style, const QString& text, const QString& caption, QWidget* parent)
{
    using B = QMessageBox;
    QList<std::pair<B::StandardButton, int>> buttons;
    switch (style & MB_TYPEMASK) {
    case MB_OKCANCEL:
        buttons = {{B::Ok, IDOK}, {B::Cancel, IDCANCEL}};
        break;
    case MB_ABORTRETRYIGNORE:
        buttons = {{B::Abort, IDABORT}, {B::Retry, IDRETRY}, {B::Ignore, IDIGNORE}};
        break;
    case MB_YESNOCANCEL:
        buttons = {{B::Yes, IDYES}, {B::No, IDNO}, {B::Cancel, IDCANCEL}};
        break;
    case MB_YESNO:
        buttons = {{B::Yes, IDYES}, {B::No, IDNO}};
        break;
    case MB_RETRYCANCEL:
        buttons = {{B::Retry, IDRETRY}, {B::Cancel, IDCANCEL}};
        break;
    // MB_OK and unknown types both get the single OK button.
    default:
        buttons = {{B::Ok, IDOK}};
        break;
    }
    // Any icon other than the exclamation is shown as Critical.
    const B::Icon icon = (style & MB_ICONMASK) == MB_ICONEXCLAMATION ? B::Warning : B::Critical;
    QMessageBox box(icon, caption, text, B::NoButton, parent);
    QHash<QAbstractButton*, int> ids;
    for (const auto& [standard, id] : buttons)
        ids.insert(box.addButton(standard), id);
    box.exec();
    // With no known button clicked, a one-button box answers IDOK and the others IDCANCEL. A
    // Yes/No box can thus return an id it has no button for, so callers have to map it.
    return ids.value(box.clickedButton(), buttons.size() == 1 ? IDOK : IDCANCEL);
}

} // namespace

CEmbHost CEmbHost::For(const QWidget* parent)
{
    CEmbHost host;
    host.font = QApplication::font("QMessageBox");
    const QFontMetrics fm(host.font);
    // The dialog base units of the font: its average letter width and its height.
    const int letters =
        fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // The average of the 52 letters, rounded: a run of 364 pixels gives 364 / 26 = 14, then (14 +
    // 1) / 2 = 7. The lower bound of 1 keeps a zero out of the unit conversion.
    host.metrics.baseX = std::max(1, (letters / 26 + 1) / 2);
    host.metrics.baseY = std::max(1, fm.height());
    // Taken from the parent's screen, because the box opens there. With no screen at all, the
    // width stays as EmbMetrics initialises it.
    const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    if (screen)
        host.metrics.screenWidth = screen->availableGeometry().width();
    const int icon = QApplication::style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, parent);
    host.metrics.iconSize = QSize(icon, icon);
    return host;
}

QSize CEmbFontMeasurer::MeasureWrapped(const QString& text, int nMaxWidth) const
{
    QTextLayout layout(WithLineSeparators(text), m_font);
    return LayOut(layout, nMaxWidth);
}

int CEmbFontMeasurer::MeasureLine(const QString& text) const
{
    return QFontMetrics(m_font).horizontalAdvance(text);
}

// Maps each item from dialog units to pixels with the base units in host, so host must be the one
// the layout was computed with. The widgets are children of the dialog and are destroyed with it;
// the member pointers only refer to them.
CExtMessageBoxDlg::CExtMessageBoxDlg(unsigned int nMessageId, CEmbLayout layout, const CEmbHost& host,
                                     QWidget* parent)
    : QDialog(parent), m_nMessageId(nMessageId), m_layout(std::move(layout))
{
    setObjectName(QStringLiteral("ExtMessageBox"));
    setWindowTitle(m_layout.caption);
    // Set before the children are made, since the check box's size hint below depends on the
    // inherited font.
    setFont(host.font);
    Qt::WindowFlags flags =
        Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint;
    // CustomizeWindowHint drops the default title bar buttons, so Close has to be added back where
    // the layout allows it.
    if (m_layout.CloseEnabled())
        flags |= Qt::WindowCloseButtonHint;
    if (m_layout.tmpl.bSystemModal)
        flags |= Qt::WindowStaysOnTopHint;
    setWindowFlags(flags);
    setModal(true);

    const int bx = host.metrics.baseX;
    const int by = host.metrics.baseY;
    QSize size = MapDialogSize(m_layout.tmpl.size, bx, by);
    QWidget* focus = nullptr;
    for (const DlgItem& item : m_layout.tmpl.Items()) {
        const QRect rect = MapDialogRect(item.rect, bx, by);
        switch (item.kind) {
        case DlgItemKind::Icon: {
            m_pIcon = new QLabel(this);
            m_pIcon->setObjectName(QStringLiteral("icon"));
            m_pIcon->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            m_pIcon->setPixmap(
                style()->standardIcon(PixmapOf(m_layout.nIcon), nullptr, this).pixmap(host.metrics.iconSize));
            m_pIcon->setGeometry(rect);
            break;
        }
        case DlgItemKind::Text:
            m_pText = new CEmbText(item.text, this);
            m_pText->setObjectName(QStringLiteral("text"));
            m_pText->setGeometry(rect);
            break;
        case DlgItemKind::PushButton:
        case DlgItemKind::DefPushButton: {
            auto* button = new QPushButton(item.text, this);
            button->setObjectName(QStringLiteral("button%1").arg(item.id));
            button->setGeometry(rect);
            // Lets Enter press whichever button has the focus, not just the default one.
            button->setAutoDefault(true);
            if (item.kind == DlgItemKind::DefPushButton) {
                button->setDefault(true);
                focus = button;
            }
            // The id is copied into the lambda, as the item reference does not outlive this pass
            // of the loop.
            connect(button, &QPushButton::clicked, this, [this, id = item.id] { OnButton(id); });
            m_buttons.insert(item.id, button);
            break;
        }
        case DlgItemKind::CheckBox: {
            m_pCheck = new QCheckBox(item.text, this);
            m_pCheck->setObjectName(QStringLiteral("check"));
            m_pCheck->setChecked(m_layout.bChecked);
            // The style's indicator may need more room than the label's measure left for it.
            QRect r = rect;
            r.setWidth(std::max(r.width(), m_pCheck->sizeHint().width()));
            r.setHeight(std::max(r.height(), m_pCheck->sizeHint().height()));
            m_pCheck->setGeometry(r);
            // right() + 1 is the first pixel past the check box. The dialog only ever grows here,
            // keeping 8 units free beside the box and 3 below it.
            size = size.expandedTo(QSize(r.right() + 1 + MapDialogSize(QSize(8, 0), bx, by).width(),
                                         r.bottom() + 1 + MapDialogSize(QSize(0, 3), bx, by).height()));
            break;
        }
        }
    }
    // Fixed only after the loop, because the check box may have enlarged the size.
    setFixedSize(size);
    if (focus)
        focus->setFocus(Qt::OtherFocusReason);
}

QString CExtMessageBoxDlg::Text() const
{
    // Only a CEmbText is ever stored in m_pText, so the cast holds. A layout without a text item
    // leaves it null and gives an empty string.
    const auto* text = static_cast<const CEmbText*>(m_pText);
    return text ? text->Text() : QString();
}

// QDialog sends Esc and the title bar's Close here. The base class would end exec() with 0 instead
// of the layout's own answer.
void CExtMessageBoxDlg::reject()
{
    if (const std::optional<int> result = m_layout.CancelResult())
        done(*result);
}

void CExtMessageBoxDlg::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F1) {
        event->accept();
        OnHelp();
        return;
    }
    QDialog::keyPressEvent(event);
}

void CExtMessageBoxDlg::OnButton(int id)
{
    if (id == IDHELP_BUTTON) {
        OnHelp();
        return;
    }
    // Takes the same way as Esc, so the check box's state is not passed on with a cancel.
    if (id == IDCANCEL) {
        reject();
        return;
    }
    if (const std::optional<int> result = m_layout.ClickResult(id, m_pCheck && m_pCheck->isChecked()))
        done(*result);
}

void CExtMessageBoxDlg::OnHelp()
{
    if (m_nMessageId != 0)
        CHelp::WinHelp(m_nMessageId, HelpCommand::Context);
    else
        CHelp::WinHelp(0, HelpCommand::Finder);
}

int ExtMessageBox(unsigned int nMessageId, unsigned int style, QWidget* parent, const QString& text)
{
    const CEmbHost host = CEmbHost::For(parent);
    CEmbLayout layout =
        BuildMessageBoxTemplate(style, text, EmbCaption(), CEmbLabels::Load((style & EMB_ENGLISHLABELS) != 0),
                                host.metrics, CEmbFontMeasurer(host.font));
    if (!OnUiThread()) {
        qWarning("message box asked off the UI thread: %s", qPrintable(text));
        // Where the layout has no cancel answer, IDCANCEL is returned even though the box offers
        // no such button.
        return layout.CancelResult().value_or(IDCANCEL);
    }
    if (layout.bSystemBox)
        return RunSystemBox(style, text.left(DlgItem::kMaxText), layout.caption, parent);
    if (layout.bBeep)
        QApplication::beep();
    // The layout is moved away here, so everything needed from it must be read above.
    CExtMessageBoxDlg box(nMessageId, std::move(layout), host, parent);
    return box.exec();
}
