// Property sheets: a dialog with one tab per page. A page builds its controls the first time it is
// shown; OK applies the pages that were built, Cancel cancels them. Help works as in the program's
// dialogs, with the active page's help id; on a tab it gives that page's help.
#pragma once

#include "platform/ui/velmorantdialog.h"

#include <QList>
#include <QWidget>

class QTabWidget;

class CVelmorantPage : public QWidget
{
    Q_OBJECT

public:
    // nIDTemplate is the page's resource id, which is also its help id.
    CVelmorantPage(unsigned int nIDTemplate, const QString& caption, QWidget* parent = nullptr);

    unsigned int GetHelpId() const { return m_nIDHelp; }
    QString GetCaption() const { return m_caption; }
    bool IsCreated() const { return m_bCreated; }
    // Builds the page when it is not built yet.
    void Create();

    // Builds the controls; runs once, the first time the page is shown.
    virtual void OnInitDialog() {}
    // The page became the active one.
    virtual void OnSetActive() {}
    // The page is about to stop being the active one (or OK was chosen); false keeps it active.
    virtual bool OnKillActive() { return true; }
    // OK on a page that was built; false keeps the sheet open on this page.
    virtual bool OnApply() { return true; }
    // Cancel on a page that was built.
    virtual void OnCancel() {}

private:
    unsigned int m_nIDHelp;
    QString m_caption;
    bool m_bCreated = false;
};

class CVelmorantSheet : public CVelmorantDialog
{
    Q_OBJECT

public:
    explicit CVelmorantSheet(const QString& caption, QWidget* parent = nullptr);

    // The sheet takes the page (Qt ownership); pages are added before the sheet is shown.
    void AddPage(CVelmorantPage* page);
    int GetPageCount() const;
    CVelmorantPage* GetPage(int index) const;
    CVelmorantPage* GetActivePage() const;
    int GetActiveIndex() const;
    // Before the sheet is shown: the page it opens on. Later: activates the page (false when the
    // active page refuses to be left).
    bool SetActivePage(int index);

    quint32 PopupHelpIdFor(QWidget* control, const QPoint& posInDialog) const override;

    void accept() override;
    void reject() override;

Q_SIGNALS:
    void PageActivated(int index);

protected:
    void OnHelp() override;
    void showEvent(QShowEvent* event) override;

private:
    void OnCurrentChanged(int index);
    void Activate(int index);

    QTabWidget* m_tabs;
    QList<CVelmorantPage*> m_pages;
    int m_nActive = -1;
    bool m_bShown = false;
    bool m_bSwitching = false;
};
