/*
 * Computes a message box from a style word without creating a window. The builder works from top
 * to bottom: it measures the text through the given measurer, places icon and text, derives the
 * buttons from the style, and lets the optional check box widen the box before the row is centred.
 * The resulting layout holds the items in dialog units together with the button ids and flags from
 * which a click is answered later. Separate functions map the units to pixels.
 */
#include "shell/files/dlgtemplate.h"

#include "platform/stringtable.h"

#include <algorithm>

namespace {

constexpr unsigned int kAppTitle = 57344;
constexpr unsigned int kOkString = 2226;

struct LabelSource
{
    EmbLabel label;
    unsigned int id;
    const char* builtIn;
};

constexpr std::array kLabelSources{
    LabelSource{EmbLabel::Ok, kOkString, "OK"},
    LabelSource{EmbLabel::Cancel, IDS_EMB_CANCEL, "Cancel"},
    LabelSource{EmbLabel::Ignore, IDS_EMB_IGNORE, "&Ignore"},
    LabelSource{EmbLabel::Retry, IDS_EMB_RETRY, "&Retry"},
    LabelSource{EmbLabel::Abort, IDS_EMB_ABORT, "&Abort"},
    LabelSource{EmbLabel::Help, IDS_EMB_HELP, "&Help"},
    LabelSource{EmbLabel::Yes, IDS_EMB_YES, "&Yes"},
    LabelSource{EmbLabel::No, IDS_EMB_NO, "&No"},
    LabelSource{EmbLabel::Continue, IDS_EMB_CONTINUE, "&Continue"},
    LabelSource{EmbLabel::AskCheck, IDS_EMB_DONTASK, "Don't ask me again"},
    LabelSource{EmbLabel::TellCheck, IDS_EMB_DONTTELL, "Don't tell me again"},
    LabelSource{EmbLabel::YesToAll, IDS_EMB_YESTOALL, "Yes to &All"},
    LabelSource{EmbLabel::NoToAll, IDS_EMB_NOTOALL, "No to A&ll"},
};
// Load stores by label, so the order of the table is free, but each label must appear once: the
// count catches a missing row, not one entered twice in place of another.
static_assert(kLabelSources.size() == static_cast<std::size_t>(EmbLabel::Count));

// Button geometry of the row, in dialog units.
constexpr int kButtonWidth = 40;
constexpr int kButtonHeight = 12;
constexpr int kButtonPitch = 44;
constexpr int kMargin = 6;

struct ButtonDef
{
    int id;
    EmbLabel label;
};

// The buttons of a type, left to right, before Help.
std::vector<ButtonDef> ButtonsOf(unsigned int style)
{
    // The "to all" flags act only in the two yes/no types. Each puts its button directly after the
    // plain one, so both together give Yes, Yes to All, No, No to All.
    const bool yesToAll = (style & EMB_YESTOALL) != 0;
    const bool noToAll = (style & EMB_NOTOALL) != 0;
    auto yesNo = [&] {
        std::vector<ButtonDef> b{{IDYES, EmbLabel::Yes}};
        if (yesToAll)
            b.push_back({IDYESTOALL, EmbLabel::YesToAll});
        b.push_back({IDNO, EmbLabel::No});
        if (noToAll)
            b.push_back({IDNOTOALL, EmbLabel::NoToAll});
        return b;
    };
    switch (style & MB_TYPEMASK) {
    case MB_OKCANCEL:
        return {{IDOK, EmbLabel::Ok}, {IDCANCEL, EmbLabel::Cancel}};
    case MB_ABORTRETRYIGNORE:
        return {{IDABORT, EmbLabel::Abort}, {IDRETRY, EmbLabel::Retry}, {IDIGNORE, EmbLabel::Ignore}};
    case MB_YESNOCANCEL: {
        std::vector<ButtonDef> b = yesNo();
        b.push_back({IDCANCEL, EmbLabel::Cancel});
        return b;
    }
    case MB_YESNO:
        return yesNo();
    case MB_RETRYCANCEL:
        return {{IDRETRY, EmbLabel::Retry}, {IDCANCEL, EmbLabel::Cancel}};
    case EMB_CONTINUEABORT:
        return {{IDCONTINUE, EmbLabel::Continue}, {IDABORT, EmbLabel::Abort}};
    // MB_OK and type values not listed above, such as 0x6, give a lone OK button.
    default:
        return {{IDOK, EmbLabel::Ok}};
    }
}

// The system's dialog mapping rounds to the nearest pixel.
int MulDiv(int value, int numerator, int denominator)
{
    // Rounds halves away from zero, for a positive denominator: 5 * 7 / 4 is (35 + 2) / 4 = 9, and
    // -35 / 4 gives -9. The product is widened first so that it cannot overflow an int.
    const long long product = static_cast<long long>(value) * numerator;
    const long long half = denominator / 2;
    return static_cast<int>(product >= 0 ? (product + half) / denominator : (product - half) / denominator);
}

} // namespace

CEmbLabels CEmbLabels::Load(bool bEnglish)
{
    CEmbLabels labels;
    for (const LabelSource& source : kLabelSources) {
        QString text = bEnglish ? QString() : vm::LoadString(source.id);
        if (text.isEmpty())
            text = QString::fromLatin1(source.builtIn);
        labels.texts[static_cast<std::size_t>(source.label)] = text.left(kMaxLabel);
    }
    return labels;
}

bool CDlgTemplate::AddItem(DlgItemKind kind, int id, const QRect& rect, const QString& text)
{
    if (m_items.size() >= kMaxItems)
        return false;
    m_items.push_back({kind, id, rect, text.left(DlgItem::kMaxText)});
    return true;
}

const DlgItem* CDlgTemplate::Find(int id) const
{
    const auto it =
        std::find_if(m_items.begin(), m_items.end(), [id](const DlgItem& i) { return i.id == id; });
    return it == m_items.end() ? nullptr : &*it;
}

std::optional<int> CEmbLayout::ClickResult(int id, bool bTicked) const
{
    // Cancel is settled first, so its answer depends on the box and not on the tick: id 2 gives 1
    // in an OK-only box.
    if (id == IDCANCEL)
        return CancelResult();
    if (id == IDHELP_BUTTON || id == IDC_EMB_CHECK)
        return std::nullopt;
    if (std::find(buttons.begin(), buttons.end(), id) == buttons.end())
        return std::nullopt;
    // Yes with a ticked "don't ask" box gives 0x01000006. Without a check box checkBit is 0 and
    // the tick changes nothing.
    return id + static_cast<int>(bTicked ? checkBit : 0u);
}

QString EmbCaption()
{
    const QString title = vm::LoadString(kAppTitle);
    return title.isEmpty() ? QStringLiteral("Error") : title;
}

CEmbLayout BuildMessageBoxTemplate(unsigned int style, const QString& text, const QString& caption,
                                   const CEmbLabels& labels, const EmbMetrics& metrics,
                                   const IEmbMeasurer& measurer)
{
    CEmbLayout box;
    box.caption = caption;
    // Both base units are divisors below, so they must not be 0.
    const int bx = std::max(1, metrics.baseX);
    const int by = std::max(1, metrics.baseY);
    const QString shown = text.left(DlgItem::kMaxText);

    const unsigned int icon = style & MB_ICONMASK;
    box.nIcon = (icon >= MB_ICONHAND && icon <= MB_ICONASTERISK) ? icon : 0;
    box.bSystemBox = (style & 0x10) != 0 && (style & MB_SYSTEMMODAL) != 0;
    box.bBeep = (style & EMB_NOBEEP) == 0;
    box.tmpl.bSystemModal = (style & MB_SYSTEMMODAL) != 0;

    // The text: measured in a square as wide as half the screen and a little more.
    int maxWidth = metrics.screenWidth / 2 + 100;
    if (box.nIcon)
        maxWidth -= kMargin + metrics.iconSize.width();
    const QSize textPixels = measurer.MeasureWrapped(shown, std::max(1, maxWidth));
    // Pixels become dialog units by 4 / baseX across and 8 / baseY down. With base 8 by 16, a text
    // of 200 by 16 pixels gives (200 + 12) * 4 / 8 = 106 by (16 + 5) * 8 / 16 = 10; the added
    // pixels leave slack, as the division rounds down.
    QRect textRect(kMargin, kMargin, (textPixels.width() + 12) * 4 / bx, (textPixels.height() + 5) * 8 / by);
    int width = textRect.x() + textRect.width();
    int bottom = textRect.y() + textRect.height();

    int iconBottom = 0;
    if (box.nIcon) {
        const QSize iconDlu(metrics.iconSize.width() * 4 / bx, metrics.iconSize.height() * 8 / by);
        // A 32 pixel icon is 16 units wide at base 8, so the text moves from 6 to 31, 9 units
        // right of the icon's edge at 22.
        textRect.translate(iconDlu.width() + 9, 0);
        width = textRect.x() + textRect.width() + 3;
        box.tmpl.AddItem(DlgItemKind::Icon, IDC_EMB_ICON, QRect(QPoint(kMargin, kMargin), iconDlu),
                         QString());
        iconBottom = kMargin + iconDlu.height();
    }
    box.tmpl.AddItem(DlgItemKind::Text, IDC_EMB_TEXT, textRect, shown);

    // The buttons and the check box.
    std::vector<ButtonDef> defs = ButtonsOf(style);
    // Read before Help joins the list: with it, an OK box would hold two buttons and Esc would no
    // longer close it.
    box.bHasCancel =
        std::any_of(defs.begin(), defs.end(), [](const ButtonDef& d) { return d.id == IDCANCEL; });
    box.bOkOnly = defs.size() == 1 && defs.front().id == IDOK;
    if (style & MB_HELP)
        defs.push_back({IDHELP_BUTTON, EmbLabel::Help});
    EmbLabel checkLabel = EmbLabel::Count;
    if (style & EMB_DONTASKAGAIN) {
        box.checkBit = EMB_DONTASKAGAIN;
        checkLabel = EmbLabel::AskCheck;
    } else if (style & EMB_DONTTELLAGAIN) {
        box.checkBit = EMB_DONTTELLAGAIN;
        checkLabel = EmbLabel::TellCheck;
    }
    box.bChecked = box.checkBit != 0 && (style & EMB_CHECKED) != 0;

    const int count = static_cast<int>(defs.size());
    // The last button has no gap after it: three buttons take 3 * 44 - 4 = 128 units, and with 6
    // at either side the box is at least 140 wide.
    const int rowWidth = count * kButtonPitch - 4;
    const int rowTop = std::max(bottom, iconBottom) + 9;
    const int rowBottom = rowTop + kButtonHeight;
    bottom = rowBottom + kMargin;
    width = std::max(width, rowWidth + 12);

    // The check box widens the box before the row is placed, so that the row stays centred.
    QRect checkRect;
    if (box.checkBit) {
        const int labelPixels = measurer.MeasureLine(labels[checkLabel]);
        const int checkWidth = (labelPixels + labelPixels / 3) * 4 / bx;
        checkRect = QRect(8, rowTop + 20, checkWidth, 8);
        width = std::max(width, checkWidth + 8);
        bottom = checkRect.y() + checkRect.height() + 3;
    }

    const unsigned int defIndex = (style & MB_DEFMASK) >> 8;
    // Help counts too, as it is already in the list. A number with no button falls back to the
    // first: MB_DEFBUTTON3 in an OK and Cancel box without Help gives OK.
    const int defaultIndex =
        (defIndex <= 5 && static_cast<int>(defIndex) < count) ? static_cast<int>(defIndex) : 0;
    box.defaultId = defs[static_cast<std::size_t>(defaultIndex)].id;
    int left = (width - rowWidth) / 2;
    for (int i = 0; i < count; ++i) {
        const ButtonDef& d = defs[static_cast<std::size_t>(i)];
        box.tmpl.AddItem(i == defaultIndex ? DlgItemKind::DefPushButton : DlgItemKind::PushButton, d.id,
                         QRect(left, rowTop, kButtonWidth, kButtonHeight), labels[d.label]);
        box.buttons.push_back(d.id);
        left += kButtonPitch;
    }
    if (box.checkBit)
        box.tmpl.AddItem(DlgItemKind::CheckBox, IDC_EMB_CHECK, checkRect, labels[checkLabel]);
    else
        width = std::max(width, (width - rowWidth) / 2 + rowWidth + kMargin);

    // With base height 16, a text measured at no height, without icon or check box, brings the
    // bottom to 35, which the minimum lifts to 40.
    box.tmpl.size = QSize(width, std::max(bottom, kEmbMinHeight));
    return box;
}

QRect MapDialogRect(const QRect& dlu, int baseX, int baseY)
{
    const int left = MulDiv(dlu.x(), baseX, 4);
    const int top = MulDiv(dlu.y(), baseY, 8);
    // The edges are mapped, not the width, so rectangles that touch in dialog units also touch in
    // pixels. At base 7, x 1 and width 2 give 2 to 5, a width of 3, where mapping the width alone
    // would give 4.
    const int right = MulDiv(dlu.x() + dlu.width(), baseX, 4);
    const int bottom = MulDiv(dlu.y() + dlu.height(), baseY, 8);
    return QRect(left, top, right - left, bottom - top);
}

QSize MapDialogSize(const QSize& dlu, int baseX, int baseY)
{
    return QSize(MulDiv(dlu.width(), baseX, 4), MulDiv(dlu.height(), baseY, 8));
}
