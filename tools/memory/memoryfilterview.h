// The memory examiner's filter pane: the unit field ("Keyvaro:", Active, and Standby while the
// link reaches the partner) at the left and the address field (eight hexadecimal digits, a page
// per spin step) filling the rest. A new address or unit goes to the memory grid as a document
// hint; the address shown follows the current entry of the screen's goto history. UI thread only.
#pragma once

#include "screens/filter/velmorantfilterview.h"

#include <cstdint>

class CKYDataMgr;
class CVelmorantDoc;

class CMemoryFilterView final : public CVelmorantFilterView
{
    Q_OBJECT

public:
    static constexpr int kAddressFieldId = kFieldId;
    static constexpr int kUnitFieldId = 1005;
    static constexpr std::int32_t kPageStep = 256;

    explicit CMemoryFilterView(const ScreenViewArgs& args);
    // The active unit is selected again when the screen goes.
    ~CMemoryFilterView() override;

    static std::unique_ptr<QWidget> Create(const ScreenViewArgs& args);

    void OnInitialUpdate() override;
    void OnUpdate(QObject* sender, int hint, qint64 value) override;
    bool OnCmdMsg(unsigned int nID) override;

    CCoolEdit& AddressField() { return Field(); }
    CCoolEdit& UnitField() { return m_unit; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void ShowAddress(std::uint32_t address);
    void OnFieldCommand(int nId, int nCode);
    void LayOut();
    // Ctrl+Enter: typing starts in the address field.
    void ClickIntoAddress();

    IScreenHost& m_host;
    CVelmorantDoc& m_doc;
    CKYDataMgr& m_dataMgr;
    int m_nKind;
    CCoolEdit m_unit;
};
