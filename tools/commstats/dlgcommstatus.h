// The modeless Communication Status window: the link worker's nine counters and the count of lost
// connections, refreshed every second, with Reset. At most one exists; Show makes it or brings the
// one there is to the front. UI thread only.
#pragma once

#include "link/commworker.h"
#include "platform/ui/velmorantdialog.h"

#include <QPointer>
#include <array>
#include <functional>

class CDEVICEComm;
class CVelmorantListCtrl;
class QPushButton;
class QTimer;

class CDlgCommStatus final : public CVelmorantDialog
{
    Q_OBJECT

public:
    static constexpr unsigned int IDD = 168;
    static constexpr int ROW_DISCONNECTS = COMM_COUNTER_COUNT;
    static constexpr int ROW_COUNT = COMM_COUNTER_COUNT + 1;
    static constexpr int REFRESH_MS = 1000;

    // The window for link: the one that exists (restored and raised), else a new one. The window
    // deletes itself when closed; the next call then makes another.
    static CDlgCommStatus* Show(CDEVICEComm& link, QWidget* parent = nullptr);
    // Places the window with its top right corner at the anchor's top right (the main window gives
    // its toolbar's or its client area's rectangle, in screen coordinates), keeping its size.
    void PlaceAt(const QRect& anchor);
    // The window that exists; null when there is none.
    static CDlgCommStatus* Instance();

    // The texts of the ten rows as the list shows them.
    QString GetLabel(int row) const;
    QString GetValue(int row) const;

    // One refresh, as the timer gives it each second; tests tick by hand.
    void OnTick();
    // Stops the window's own timer, so that only OnTick refreshes (tests).
    void StopTimer();
    // The Reset button.
    void OnReset();

    CVelmorantListCtrl* List() const { return m_pList; }
    QPushButton* ResetButton() const { return m_pReset; }

    ~CDlgCommStatus() override;

protected:
    // Enter, Esc and OK close the window instead of ending a modal loop.
    void done(int result) override;

private:
    CDlgCommStatus(CDEVICEComm& link, QWidget* parent);
    void FillValues();

    CDEVICEComm& m_link;
    CVelmorantListCtrl* m_pList = nullptr;
    QPushButton* m_pReset = nullptr;
    QTimer* m_pTimer = nullptr;
};
