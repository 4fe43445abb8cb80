/*
 * Shows pages as tabs in one dialog and creates a page's contents when it first becomes active.
 * Until the first show, the tab widget alone holds the chosen index; from then on m_nActive names
 * the active page, and a switch runs through OnCurrentChanged, where the old page may refuse, and
 * then Activate. Ok asks the active page to let go and then applies the created pages in order,
 * while Cancel informs the created pages. Indexes into m_pages and tab indexes must stay the same.
 */
#include "platform/ui/velmorantsheet.h"

#include "platform/ui/help.h"

#include <QDialogButtonBox>
#include <QScopedValueRollback>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

CVelmorantPage::CVelmorantPage(unsigned int nIDTemplate, const QString& caption, QWidget* parent)
    : QWidget(parent), m_nIDHelp(nIDTemplate), m_caption(caption)
{}

void CVelmorantPage::Create()
{
    if (m_bCreated)
        return;
    // Set before OnInitDialog, so a nested Create call returns instead of initialising twice.
    m_bCreated = true;
    OnInitDialog();
}

CVelmorantSheet::CVelmorantSheet(const QString& caption, QWidget* parent)
    : CVelmorantDialog(0, parent), m_tabs(new QTabWidget(this))
{
    setWindowTitle(caption);
    setWindowFlag(Qt::WindowContextHelpButtonHint, true);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &CVelmorantSheet::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CVelmorantSheet::reject);
    connect(m_tabs, &QTabWidget::currentChanged, this, &CVelmorantSheet::OnCurrentChanged);
}

void CVelmorantSheet::AddPage(CVelmorantPage* page)
{
    if (!page || m_pages.contains(page))
        return;
    // Must come before addTab: the first tab becomes current at once, and OnCurrentChanged looks
    // its page up in m_pages.
    m_pages.append(page);
    m_tabs->addTab(page, page->GetCaption());
    if (m_bShown && m_nActive < 0)
        Activate(m_tabs->currentIndex());
}

int CVelmorantSheet::GetPageCount() const
{
    return static_cast<int>(m_pages.size());
}

CVelmorantPage* CVelmorantSheet::GetPage(int index) const
{
    return index >= 0 && index < m_pages.size() ? m_pages.at(index) : nullptr;
}

CVelmorantPage* CVelmorantSheet::GetActivePage() const
{
    return GetPage(GetActiveIndex());
}

int CVelmorantSheet::GetActiveIndex() const
{
    // During a switch the tab index is already the new one while m_nActive still names the old
    // page.
    return m_bShown ? m_nActive : m_tabs->currentIndex();
}

bool CVelmorantSheet::SetActivePage(int index)
{
    if (!GetPage(index))
        return false;
    m_tabs->setCurrentIndex(index);
    // The tab change runs OnCurrentChanged before returning, so a refusal by the old page shows
    // here as false.
    return GetActiveIndex() == index;
}

quint32 CVelmorantSheet::PopupHelpIdFor(QWidget* control, const QPoint& posInDialog) const
{
    QTabBar* bar = m_tabs->tabBar();
    if (control && (control == bar || bar->isAncestorOf(control))) {
        // tabAt gives -1 beside the tabs; that yields no page and 0, and so the sheet's general
        // help.
        const CVelmorantPage* page = GetPage(bar->tabAt(bar->mapFrom(this, posInDialog)));
        return page ? PageTabHelpId(page->GetHelpId()) : 0;
    }
    const QWidget* w = ControlWithContextId(control);
    if (!w)
        return 0;
    const CVelmorantPage* page = GetActivePage();
    return page ? DialogControlHelpId(page->GetHelpId(), GetContextHelpId(*w))
                : GetContextHelpId(*w) & 0xFFFFu;
}

void CVelmorantSheet::accept()
{
    if (CVelmorantPage* active = GetActivePage(); active && active->IsCreated() && !active->OnKillActive())
        return;
    // Pages never opened have nothing to apply and are skipped. If page 2 refuses, pages 0 and 1
    // have already applied, and they are asked again on the next Ok.
    for (int i = 0; i < m_pages.size(); ++i) {
        CVelmorantPage* page = m_pages.at(i);
        if (page->IsCreated() && !page->OnApply()) {
            if (i != m_nActive) {
                // The flag keeps OnCurrentChanged from asking the old page's OnKillActive again,
                // so Activate has to be called here.
                const QScopedValueRollback switching(m_bSwitching, true);
                m_tabs->setCurrentIndex(i);
                Activate(i);
            }
            return;
        }
    }
    CVelmorantDialog::accept();
}

void CVelmorantSheet::reject()
{
    for (CVelmorantPage* page : std::as_const(m_pages)) {
        if (page->IsCreated())
            page->OnCancel();
    }
    CVelmorantDialog::reject();
}

void CVelmorantSheet::OnHelp()
{
    if (const CVelmorantPage* page = GetActivePage())
        CHelp::WinHelp(DialogHelpId(page->GetHelpId()), HelpCommand::Context);
    else
        CHelp::WinHelp(0, HelpCommand::Finder);
}

void CVelmorantSheet::showEvent(QShowEvent* event)
{
    CVelmorantDialog::showEvent(event);
    if (m_bShown)
        return;
    // Set before Activate, so that GetActiveIndex already answers from m_nActive while the page
    // starts up.
    m_bShown = true;
    if (m_tabs->currentIndex() >= 0)
        Activate(m_tabs->currentIndex());
}

void CVelmorantSheet::OnCurrentChanged(int index)
{
    if (!m_bShown || m_bSwitching || index == m_nActive || !GetPage(index))
        return;
    // The tab has already changed when this runs, so a refusal has to move it back.
    if (CVelmorantPage* old = GetPage(m_nActive); old && !old->OnKillActive()) {
        const QScopedValueRollback switching(m_bSwitching, true);
        m_tabs->setCurrentIndex(m_nActive);
        return;
    }
    Activate(index);
}

void CVelmorantSheet::Activate(int index)
{
    CVelmorantPage* page = GetPage(index);
    if (!page)
        return;
    page->Create();
    // Set after Create and before OnSetActive: a page that asks the sheet in OnSetActive finds
    // itself active, but in OnInitDialog it does not yet.
    m_nActive = index;
    page->OnSetActive();
    Q_EMIT PageActivated(index);
}
