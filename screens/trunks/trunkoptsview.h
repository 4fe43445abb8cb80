// The trunk allocation options screen: the setup's one options object in a two-column grid, one row
// per option (four with trunk supervision, else the time-out alone), polled every 5 s while online.
// The time-out and auto-clear rows are read-only while dynamic allocation is on. UI thread only.
#pragma once

#include "platform/ui/wndtimer.h"
#include "screens/grid/velmorantgridview.h"

#include <span>

class CKYDataMgr;

class CTrunkOptsView final : public CVelmorantGridView
{
    Q_OBJECT

public:
    static constexpr unsigned int kHelpId = 0x28017;
    static constexpr unsigned int kRefreshMs = 5000;

    explicit CTrunkOptsView(const ScreenViewArgs& args);
    ~CTrunkOptsView() override;
    static std::unique_ptr<QWidget> Create(const ScreenViewArgs& args);

    // The option rows a Keyvaro offers: four with TksupvSupport, else the time-out in seconds.
    static std::span<const GridColumnDesc> OptionTable(bool bTksupvSupport);
    // The time-out row's title: seconds without trunk supervision, or with MinSecTimeout and the
    // AllocInSeconds setting; minutes otherwise.
    static unsigned int TimeoutTitleId(bool bTksupvSupport, bool bMinSecTimeout, bool bAllocInSeconds);

    bool IsReadOnly() const override { return false; }
    unsigned int GetHelpId() const override { return kHelpId; }
    void FillGrid() override;
    void Refresh() override;
    void OnUpdate(QObject* sender, int hint, qint64 value) override;
    void OnInitialUpdate() override;
    void ClearAllChanges() override;
    bool CanCancelChanges() const override;
    quint32 OnHelpHitTest(const QPoint& pos) const override;

    CWndTimer& RefreshTimer() { return m_refreshTimer; }

private:
    void ApplyDynamicAllocation();

    CKYDataMgr& m_dataMgr;
    CWndTimer m_refreshTimer;
};
