/*
 * Shows texts in a row of self-drawn panes and flashes a transmit and a receive lamp when the link
 * is active. Each pane widget keeps its own id, style, width and text; the bar's setters change
 * these and ask for the repaint, and UpdatePane feeds command states into them. Link activity
 * enters at OnCommActivity, which sets one of four lamp flags and starts that lamp's timer; the
 * timeout returns through OnTimer and clears the flag. Painting turns the four flags into a
 * position in an image strip that BuildLampStrip drew beforehand.
 */
#include "shell/statusbar.h"

#include "link/comm.h"
#include "platform/stringtable.h"
#include "platform/ui/cmdui.h"

#include <QEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <algorithm>
#include <optional>
#include <qdrawutil.h>

namespace {

// Room for the bevel and a gap on each side of a bordered pane's text.
constexpr int kPaneBorder = 3;

// The lamp images: one 13-pixel lamp every 14 pixels. A picture is two neighbouring images, the
// transmit lamp on the left and the receive lamp on the right.
constexpr int kLampSize = 13;
constexpr int kLampPitch = 14;

// How one lamp in the strip looks: BuildLampStrip fills Off with the palette's Dark colour, Lit
// with green and Failed with red.
enum class LampLook
{
    Off,
    Lit,
    Failed,
};

// Ten lamps in a row form nine overlapping pairs, and the order makes each of the 3 x 3 transmit
// and receive combinations occur once. Changing an entry changes two pairs, so kPictureFrame has
// to change with it.
constexpr std::array<LampLook, 10> kLampStrip{
    LampLook::Off,    LampLook::Off,    LampLook::Lit, LampLook::Lit,    LampLook::Off,
    LampLook::Failed, LampLook::Failed, LampLook::Lit, LampLook::Failed, LampLook::Off};

// The picture for each lamp combination: index = 3 x (transmit: 0 off, 1 lit, 2 failed) + (receive:
// the same); the value is the strip image the picture starts at.
constexpr std::array<int, 9> kPictureFrame{0, 1, 4, 3, 2, 7, 8, 6, 5};

const QColor kLitColour(0, 208, 0);
const QColor kFailedColour(224, 0, 0);

} // namespace

// One pane of the bar: its id, style, text width and text. The lamp pane has the bar draw the
// lamps over it.
class CZdrStatusPane : public QWidget
{
public:
    CZdrStatusPane(CZdrStatusBar& bar, int nIndex) : QWidget(&bar), m_bar(bar), m_nIndex(nIndex)
    {
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    }

    int FullWidth() const
    {
        // The stored width is for the text alone; a bordered pane adds 3 pixels on each side, so a
        // text of 40 makes a pane of 46.
        return m_nWidth + ((m_nStyle & CZdrStatusBar::SBPS_NOBORDERS) ? 0 : 2 * kPaneBorder);
    }

    void ApplyWidth()
    {
        if (m_nStyle & CZdrStatusBar::SBPS_STRETCH) {
            setMinimumWidth(FullWidth());
            // Lifts the maximum that an earlier setFixedWidth left, so a fixed pane can become a
            // stretching one.
            setMaximumWidth(QWIDGETSIZE_MAX);
            setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        } else {
            setFixedWidth(FullWidth());
            setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
        }
        updateGeometry();
        update();
    }

    QSize sizeHint() const override
    {
        // The height leaves room for the lamp picture in every pane, so the panes agree on it when
        // they share a font.
        return {FullWidth(),
                std::max(fontMetrics().height(), CZdrStatusBar::kLampPictureHeight) + 2 * kPaneBorder};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

    unsigned int m_nID = CZdrStatusBar::ID_SEPARATOR;
    unsigned int m_nStyle = CZdrStatusBar::SBPS_NORMAL;
    int m_nWidth = 0;
    QString m_text;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // Panes look sunken unless SBPS_POPOUT raises them.
        if (!(m_nStyle & CZdrStatusBar::SBPS_NOBORDERS))
            qDrawShadePanel(&painter, rect(), palette(), !(m_nStyle & CZdrStatusBar::SBPS_POPOUT), 1);
        // Menu and toolbar tips pass through the bar's message and cover the message pane's text.
        const QString message = m_nIndex == CZdrStatusBar::PANE_MESSAGE ? m_bar.currentMessage() : QString();
        // SBPS_DISABLED hides the pane's own text but not a tip shown over it.
        const bool showText = !message.isEmpty() || !(m_nStyle & CZdrStatusBar::SBPS_DISABLED);
        if (showText) {
            const int inset = (m_nStyle & CZdrStatusBar::SBPS_NOBORDERS) ? 0 : kPaneBorder;
            painter.setPen(palette().color(QPalette::WindowText));
            painter.drawText(rect().adjusted(inset, 0, -inset, 0),
                             Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                             message.isEmpty() ? m_text : message);
        }
        // Drawn whatever the style says: the lamp pane is set up as disabled and still shows its
        // lamps.
        if (m_nIndex == CZdrStatusBar::PANE_LAMPS)
            m_bar.DrawLamps(painter, rect());
    }

private:
    CZdrStatusBar& m_bar;
    const int m_nIndex;
};

CZdrStatusBar::CZdrStatusBar(QWidget* parent, std::chrono::milliseconds lampInterval) : QStatusBar(parent)
{
    setMinimumHeight(kMinimumHeight);
    for (int i = 0; i < PANE_COUNT; ++i) {
        m_panes[i] = new CZdrStatusPane(*this, i);
        // All panes are permanent so that a tip shown with showMessage hides none of them; the
        // message pane draws the tip itself.
        addPermanentWidget(m_panes[i], i == PANE_MESSAGE ? 1 : 0);
    }
    // The message pane paints the tip, so it must repaint whenever a tip comes or goes.
    connect(this, &QStatusBar::messageChanged, m_panes[PANE_MESSAGE], qOverload<>(&QWidget::update));

    // These calls set ids, styles and widths only. SetPaneInfoText measures its string without
    // storing it, so the mode pane gets the width of the connecting text but starts empty.
    SetPaneInfo(PANE_MESSAGE, ID_SEPARATOR, SBPS_NOBORDERS | SBPS_STRETCH, 0);
    SetPaneInfo(1, ID_SEPARATOR, SBPS_NOBORDERS, 1);
    SetPaneInfoText(PANE_LOG, ID_INDICATOR_LOG, SBPS_DISABLED, IDS_INDICATOR_LOG);
    SetPaneInfo(3, ID_SEPARATOR, SBPS_NORMAL, 0);
    SetPaneInfoText(PANE_MODE, ID_INDICATOR_MODE, SBPS_NORMAL, IDS_MODE_CONNECTING);
    SetPaneInfoText(PANE_LINK, ID_INDICATOR_LINK, SBPS_DISABLED, IDS_INDICATOR_LINK);
    SetPaneInfo(6, ID_SEPARATOR, SBPS_NORMAL, 0);
    SetPaneInfo(PANE_LAMPS, ID_INDICATOR_LAMPS, SBPS_DISABLED, kLampPaneWidth);
    SetPaneInfo(8, ID_SEPARATOR, SBPS_NORMAL, 0);
    // Disabled indicators show nothing until the frame's first update pass enables them.
    SetPaneText(PANE_LOG, vm::LoadString(IDS_INDICATOR_LOG));
    SetPaneText(PANE_LINK, vm::LoadString(IDS_INDICATOR_LINK));

    for (std::size_t i = 0; i < m_lampTimers.size(); ++i) {
        m_lampTimers[i].setInterval(lampInterval);
        // A timer's id is its lamp number, one more than its index; 0 stays free to mean that no
        // timer runs.
        const auto nIDEvent = static_cast<unsigned int>(i + 1);
        connect(&m_lampTimers[i], &QTimer::timeout, this, [this, nIDEvent] { OnTimer(nIDEvent); });
    }
    BuildLampStrip();
}

CZdrStatusBar::~CZdrStatusBar()
{
    // The panes are child widgets, deleted only after this body by the base class, so the repaint
    // requests made here still find them.
    SetLamp4(false);
    SetLamp3(false);
    SetLamp2(false);
    SetLamp1(false);
}

void CZdrStatusBar::SetLamp(int nLamp, bool bOn)
{
    if (nLamp < 1 || nLamp > 4)
        return;
    SetLampState(nLamp, bOn);
    QTimer& timer = m_lampTimers[static_cast<std::size_t>(nLamp - 1)];
    // A running timer is not restarted, so further activity does not prolong the light. With an
    // interval of 100 ms, activity at 0 and at 80 still goes dark at 100, and the next activity
    // lights the lamp again.
    if (!bOn)
        timer.stop();
    else if (!timer.isActive())
        timer.start();
}

bool CZdrStatusBar::SetLampState(int nLamp, bool bOn)
{
    if (nLamp < 1 || nLamp > 4)
        return false;
    bool& state = m_bLamp[static_cast<std::size_t>(nLamp - 1)];
    // True is returned, and a repaint requested, only for a real change.
    if (state == bOn)
        return false;
    state = bOn;
    m_panes[PANE_LAMPS]->update();
    return true;
}

int CZdrStatusBar::GetLampPictureX() const
{
    // Lamps 1 and 2 are lit for transmit and receive, 3 and 4 are their failures, and a failure
    // wins over lit. With lamps 1 and 4 on, the index is 3 + 2 = 5, the frame 7 and x = 98, where
    // the strip has a lit lamp followed by a failed one.
    const int transmit = m_bLamp[2] ? 6 : (m_bLamp[0] ? 3 : 0);
    const int receive = m_bLamp[3] ? 2 : (m_bLamp[1] ? 1 : 0);
    return kLampPitch * kPictureFrame[static_cast<std::size_t>(transmit + receive)];
}

void CZdrStatusBar::DrawLamps(QPainter& painter, const QRect& paneRect) const
{
    const int left = paneRect.left() + (paneRect.width() - kLampPictureWidth) / 2;
    const int top = paneRect.top() + (paneRect.height() - kLampPictureHeight) / 2;
    painter.drawImage(QPoint(left, top), m_lampStrip,
                      QRect(GetLampPictureX(), 0, kLampPictureWidth, kLampPictureHeight));
}

void CZdrStatusBar::BuildLampStrip()
{
    // Drawn in the bar's palette, so that the lamps follow the colours of the desktop.
    const QPalette& pal = palette();
    QImage strip(kLampPitch * static_cast<int>(kLampStrip.size()), kLampSize,
                 QImage::Format_ARGB32_Premultiplied);
    strip.fill(Qt::transparent);
    QPainter painter(&strip);
    painter.setRenderHint(QPainter::Antialiasing);
    for (std::size_t i = 0; i < kLampStrip.size(); ++i) {
        // Lamps start at 0, 14, 28 and so on, the same pitch by which GetLampPictureX picks its
        // picture.
        const qreal x = kLampPitch * static_cast<qreal>(i);
        QColor fill = pal.color(QPalette::Dark);
        if (kLampStrip[i] == LampLook::Lit)
            fill = kLitColour;
        else if (kLampStrip[i] == LampLook::Failed)
            fill = kFailedColour;
        painter.setPen(QPen(pal.color(QPalette::Shadow), 1));
        painter.setBrush(fill);
        // Inset by half a pixel so that the one-pixel outline stays within the lamp's 13 pixels.
        painter.drawEllipse(QRectF(x + 0.5, 0.5, kLampSize - 1, kLampSize - 1));
        painter.setPen(Qt::NoPen);
        painter.setBrush(pal.color(QPalette::Light));
        painter.drawEllipse(QRectF(x + 3, 3, 2.5, 2.5));
    }
    painter.end();
    m_lampStrip = std::move(strip);
}

void CZdrStatusBar::OnCommActivity(int nFlags, int nResult)
{
    // A read that timed out lights nothing, not even the failure lamp, because this test comes
    // before the error flag is looked at.
    if ((nFlags & COMM_ACTIVITY_READ) && nResult == COMM_TIMEOUT)
        return;
    // The whole value is compared: flags with further bits set match no case and leave the lamps
    // alone.
    switch (nFlags) {
    case COMM_ACTIVITY_WRITE:
        SetLamp1(true);
        break;
    case COMM_ACTIVITY_READ:
        SetLamp2(true);
        break;
    case COMM_ACTIVITY_WRITE | COMM_ACTIVITY_ERROR:
        SetLamp3(true);
        break;
    case COMM_ACTIVITY_READ | COMM_ACTIVITY_ERROR:
        SetLamp4(true);
        break;
    default:
        break;
    }
}

void CZdrStatusBar::OnTimer(unsigned int nIDEvent)
{
    if (nIDEvent < 1 || nIDEvent > 4)
        return;
    const int nLamp = static_cast<int>(nIDEvent);
    // A timeout for a lamp whose timer has been stopped meanwhile is ignored. Switching the lamp
    // off also stops its timer, which would otherwise repeat.
    if (GetLampTimerId(nLamp) == nIDEvent)
        SetLamp(nLamp, false);
}

unsigned int CZdrStatusBar::GetLampTimerId(int nLamp) const
{
    if (nLamp < 1 || nLamp > 4)
        return 0;
    return m_lampTimers[static_cast<std::size_t>(nLamp - 1)].isActive() ? static_cast<unsigned int>(nLamp)
                                                                        : 0;
}

CZdrStatusPane* CZdrStatusBar::Pane(int nIndex) const
{
    // The one range check for pane indexes: the accessors below get null for a bad index and
    // answer with false or a default.
    return nIndex >= 0 && nIndex < PANE_COUNT ? m_panes[static_cast<std::size_t>(nIndex)] : nullptr;
}

bool CZdrStatusBar::SetPaneInfo(int nIndex, unsigned int nID, unsigned int nStyle, int nWidth)
{
    CZdrStatusPane* pane = Pane(nIndex);
    if (!pane)
        return false;
    pane->m_nID = nID;
    pane->m_nStyle = nStyle;
    pane->m_nWidth = std::max(nWidth, 0);
    pane->ApplyWidth();
    return true;
}

bool CZdrStatusBar::SetPaneInfoText(int nIndex, unsigned int nID, unsigned int nStyle, unsigned int nStringID)
{
    return SetPaneInfoText(nIndex, nID, nStyle, vm::LoadString(nStringID));
}

bool CZdrStatusBar::SetPaneInfoText(int nIndex, unsigned int nID, unsigned int nStyle, const QString& text)
{
    return SetPaneInfo(nIndex, nID, nStyle, MeasurePaneText(text));
}

bool CZdrStatusBar::SetPaneTextFit(int nIndex, const QString& text, bool bGrowOnly)
{
    CZdrStatusPane* pane = Pane(nIndex);
    // False means nothing changed, for a bad index as well as for the same text, which is not
    // measured again.
    if (!pane || pane->m_text == text)
        return false;
    const int width = MeasurePaneText(text);
    // With bGrowOnly a pane 40 wide stays at 40 for a text of 35 and grows to 50 for a text of 50;
    // without it the pane would shrink to 35.
    if (!bGrowOnly || width > pane->m_nWidth) {
        pane->m_nWidth = width;
        pane->ApplyWidth();
    }
    pane->m_text = text;
    pane->update();
    return true;
}

int CZdrStatusBar::MeasurePaneText(const QString& text) const
{
    return fontMetrics().size(Qt::TextSingleLine, text).width();
}

bool CZdrStatusBar::SetPaneText(int nIndex, const QString& text)
{
    CZdrStatusPane* pane = Pane(nIndex);
    if (!pane)
        return false;
    // The width is left alone here, and an unchanged text still returns true, unlike in
    // SetPaneTextFit.
    if (pane->m_text != text) {
        pane->m_text = text;
        pane->update();
    }
    return true;
}

QString CZdrStatusBar::GetPaneText(int nIndex) const
{
    const CZdrStatusPane* pane = Pane(nIndex);
    return pane ? pane->m_text : QString();
}

bool CZdrStatusBar::SetPaneStyle(int nIndex, unsigned int nStyle)
{
    CZdrStatusPane* pane = Pane(nIndex);
    if (!pane)
        return false;
    if (pane->m_nStyle != nStyle) {
        pane->m_nStyle = nStyle;
        // A style can add or remove the borders or the stretching, so the width is applied again.
        pane->ApplyWidth();
    }
    return true;
}

unsigned int CZdrStatusBar::GetPaneStyle(int nIndex) const
{
    const CZdrStatusPane* pane = Pane(nIndex);
    return pane ? pane->m_nStyle : SBPS_NORMAL;
}

int CZdrStatusBar::GetPaneWidth(int nIndex) const
{
    const CZdrStatusPane* pane = Pane(nIndex);
    // The text width without borders; GetItemRect gives the space the pane really takes.
    return pane ? pane->m_nWidth : 0;
}

unsigned int CZdrStatusBar::GetItemID(int nIndex) const
{
    const CZdrStatusPane* pane = Pane(nIndex);
    return pane ? pane->m_nID : ID_SEPARATOR;
}

int CZdrStatusBar::CommandToIndex(unsigned int nID) const
{
    // Ids need not be unique: several panes carry ID_SEPARATOR, and the first match is returned.
    for (int i = 0; i < PANE_COUNT; ++i) {
        if (m_panes[static_cast<std::size_t>(i)]->m_nID == nID)
            return i;
    }
    return -1;
}

QRect CZdrStatusBar::GetItemRect(int nIndex) const
{
    const CZdrStatusPane* pane = Pane(nIndex);
    return pane ? pane->geometry() : QRect();
}

bool CZdrStatusBar::UpdatePane(const CCmdUI& ui)
{
    // Separators share one id, so an update for it could not tell which pane it means.
    if (ui.m_nID == ID_SEPARATOR)
        return false;
    const int nIndex = CommandToIndex(ui.m_nID);
    if (nIndex < 0)
        return false;
    // An unset value leaves that part of the pane as it is. Only the disabled bit is changed, so
    // borders and stretching survive.
    if (const std::optional<bool> enabled = ui.Enabled()) {
        const unsigned int style = GetPaneStyle(nIndex);
        SetPaneStyle(nIndex, *enabled ? (style & ~SBPS_DISABLED) : (style | SBPS_DISABLED));
    }
    if (const std::optional<QString> text = ui.Text())
        SetPaneText(nIndex, *text);
    return true;
}

quint32 CZdrStatusBar::HitTestHelp(const QPoint& pos) const
{
    // Pane geometry is relative to the bar, so pos must be too. A point between panes gets the
    // base id alone.
    for (const CZdrStatusPane* pane : m_panes) {
        if (pane->geometry().contains(pos))
            return HID_BASE_PANE + pane->m_nID;
    }
    return HID_BASE_PANE;
}

void CZdrStatusBar::paintEvent(QPaintEvent*)
{
    // Only the bar's background: the panes draw their own frames, and the message pane the tips.
    QPainter painter(this);
    QStyleOption option;
    option.initFrom(this);
    style()->drawPrimitive(QStyle::PE_PanelStatusBar, &option, &painter, this);
}

void CZdrStatusBar::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange) {
        // The strip keeps the colours it was drawn with, so it is rebuilt before the lamp pane
        // repaints.
        BuildLampStrip();
        m_panes[PANE_LAMPS]->update();
    }
    QStatusBar::changeEvent(event);
}
