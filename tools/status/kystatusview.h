// The Keyvaro status screen: the link status and the four communication error counters of the active
// Keyvaro and of its standby partner in two rows, asked for again on two timers while the program is
// ONLINE and no upload runs, with a context menu that clears the counters of either unit or shows the
// firmware version. The cells take their text from the document. UI thread only.
#pragma once

#include "platform/ui/wndtimer.h"
#include "screens/grid/velmorantgridview.h"

#include <QString>

class CKYDataMgr;
class IFrameCommandPoster;
class QMenu;

class CKYStatusView final : public CVelmorantGridView
{
    Q_OBJECT

public:
    static constexpr unsigned int kHelpId = 0x2801F;
    static constexpr unsigned int kStatusIntervalMs = 1000;
    static constexpr unsigned int kErrorsIntervalMs = 2000;
    static constexpr int kColumns = 6;
    static constexpr int kRows = 2;

    explicit CKYStatusView(const ScreenViewArgs& args);
    ~CKYStatusView() override;

    static std::unique_ptr<QWidget> Create(const ScreenViewArgs& args);

    void OnInitialUpdate() override;
    void OnUpdate(QObject* sender, int hint, qint64 value) override;
    void FillGrid() override;
    unsigned int GetHelpId() const override { return kHelpId; }
    void OnGridContextMenu(const GridCellId& cell, const QPoint& globalPos) override;
    // Both units' link status, then their error counters: only ONLINE and while no upload runs.
    void Refresh() override;

    bool OnCmdMsg(unsigned int nID) override;
    bool HasCmdHandler(unsigned int nID) override;

    // Context menu 134; each action carries its command id as data.
    std::unique_ptr<QMenu> MakeContextMenu();

    // The two timers; tests tick them by hand.
    CWndTimer& GetStatusTimer() { return m_statusTimer; }
    CWndTimer& GetErrorsTimer() { return m_errorsTimer; }

private:
    bool MayRequest() const;
    void RequestStatus();
    void RequestErrors();

    CKYDataMgr& m_dataMgr;
    IFrameCommandPoster& m_commands;
    CWndTimer m_statusTimer;
    CWndTimer m_errorsTimer;
};
