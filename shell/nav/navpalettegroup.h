// The alpha palette of the navigation bar: two choosers (intercom and assignment type) over a grid
// of the alphas of that intercom and type. The choices are kept in the settings.
#pragma once

#include "shell/nav/navgroup.h"

#include <QHash>
#include <cstdint>

class CCoolEdit;
class CSettings;
class CVelmorantDoc;
class CVelmorantGridCtrl;

class CNavPaletteGroup final : public CNavGroup
{
    Q_OBJECT

public:
    static constexpr int kIntercomChooserId = 1004;
    static constexpr int kTypeChooserId = 1005;
    static constexpr int kAlphaGridId = 32819;

    // Reads the saved choices ("Intercom", "FunctionType"; -1 when none).
    CNavPaletteGroup(CVelmorantDoc& doc, const CSettings& settings, QWidget* parent);
    ~CNavPaletteGroup() override;

    // The header, then the two choosers and the grid.
    bool Create(const QString& caption, const QRect& rect, int nId, const QString& section) override;
    using CNavGroup::Create;
    void RecalcLayout() override;

    // Refills the intercom chooser (and the type chooser with bTypes too) and the grid.
    void RefillChoosers(bool bTypes);
    // An alpha was set or removed in the document: the grid's row of that alpha follows.
    void OnAlphaSet(std::uint32_t key);
    void OnAlphaRemoved(std::uint32_t key);

    CCoolEdit* GetIntercomChooser() const { return m_pIntercom; }
    CCoolEdit* GetTypeChooser() const { return m_pType; }
    CVelmorantGridCtrl* GetGrid() const { return m_pGrid; }
    int GetCurrentIntercom() const { return m_nIntercom; }
    int GetCurrentType() const { return m_nType; }
    // The alphas the grid shows, by key.
    int GetShownAlphaCount() const { return static_cast<int>(m_shown.size()); }
    bool IsShown(std::uint32_t key) const { return m_shown.contains(key); }

protected:
    int GetStretchWantedHeight() const override;

private:
    CCoolEdit* MakeChooser(const QString& caption, int nId);
    void FillChooser(CCoolEdit& chooser, bool bIntercoms, int nSaved, int& nCurrent);
    void OnChoice(int nId, int nCode);
    void FillGrid();
    bool AppendRow(std::uint32_t key);
    void LayoutGrid();
    bool IsOfCurrent(std::uint32_t key) const;

    CVelmorantDoc& m_doc;
    const CSettings& m_settings;
    CCoolEdit* m_pIntercom = nullptr;
    CCoolEdit* m_pType = nullptr;
    CVelmorantGridCtrl* m_pGrid = nullptr;
    int m_nSavedIntercom = -1;
    int m_nSavedType = -1;
    int m_nIntercom = -1;
    int m_nType = -1;
    bool m_bCreating = false;
    QHash<std::uint32_t, bool> m_shown;
};
