// The navigation bar: the view of the main frame's left pane. It stacks the Trunk, Intercom and
// Diagnostics groups, each an icon list of screen shortcuts under its header, and the alpha palette
// when the restrictions enable it. A list item's command goes through the command gate, which drops
// it while it is disabled.
#pragma once

#include "platform/ui/help.h"

#include <QFont>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

class CCommandGate;
class CNavGroup;
class CNavImageList;
class CNavList;
class CNavPaletteGroup;
class CSettings;
class CVelmorantDoc;

class CVelmorantNavView final : public QWidget, public IHelpHitTest
{
    Q_OBJECT

public:
    static constexpr int kTrunkGroupId = 32812;
    static constexpr int kIntercomGroupId = 32813;
    static constexpr int kDiagnosticsGroupId = 32814;
    static constexpr int kPaletteGroupId = 32815;
    static constexpr int kTrunkListId = 32816;
    static constexpr int kIntercomListId = 32817;
    static constexpr int kDiagnosticsListId = 32818;
    // The bar is never stored narrower than this.
    static constexpr int kMinStoredWidth = 160;

    // gate may be null (no command then runs). The groups take their sizes from rect's height when
    // the view is built with a size; otherwise the first resize lays them out.
    CVelmorantNavView(CVelmorantDoc& doc, CSettings& settings, CCommandGate* gate, QWidget* parent = nullptr);
    ~CVelmorantNavView() override;

    // The document's update: the restrictions may have changed (HINT_REBUILD), a file was loaded,
    // an alpha was set or removed, the intercom names arrived.
    void OnUpdate(QObject* sender, int hint, qint64 value);
    // Where the focus goes when a group lets it go (the frame's active screen view).
    void SetFocusTarget(std::function<void()> target) { m_focusTarget = std::move(target); }
    // Stores the bar's width as "Width" under Windows\NavBars, no less than 160, when the bar was
    // shown and is not hidden (a hidden bar stored its width as it was hidden). The main frame
    // calls it as it closes, so that the width joins the exit's save of the settings.
    void StoreWidth();

    CNavGroup* GetFirstGroup() const { return m_pFirst; }
    CNavGroup* GetLastGroup() const { return m_pLast; }
    std::vector<CNavGroup*> GetGroups() const;
    CNavList* GetList(int nListId) const;
    CNavList* GetDiagnosticsList() const { return m_pDiagnostics; }
    CNavPaletteGroup* GetPaletteGroup() const { return m_pPalette; }
    int GetHeaderHeight() const { return m_nHeaderHeight; }

    // Lays the groups out from the top at their heights; the last takes the rest.
    void RecalcLayout();
    // Deletes the Diagnostics items and inserts them again as the restrictions say now.
    void RefillDiagnostics();

    // IHelpHitTest: the resource help id of the group under the point.
    quint32 OnHelpHitTest(const QPoint& pos) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    CNavList* MakeGroup(unsigned int nCaption, int nGroupId, int nListId, const QString& section, int& top);
    void AppendGroup(CNavGroup* group);
    bool IsCommandAllowed(unsigned int nID) const;
    void SendCommand(unsigned int nID);
    void PassFocus();

    CVelmorantDoc& m_doc;
    CSettings& m_settings;
    CCommandGate* m_gate;
    QFont m_menuFont;
    std::unique_ptr<CNavImageList> m_pSmallImages;
    std::unique_ptr<CNavImageList> m_pLargeImages;
    int m_nHeaderHeight = 0;
    CNavGroup* m_pFirst = nullptr;
    CNavGroup* m_pLast = nullptr;
    CNavPaletteGroup* m_pPalette = nullptr;
    CNavList* m_pDiagnostics = nullptr;
    std::vector<CNavList*> m_lists;
    std::function<void()> m_focusTarget;
    bool m_bShown = false;
};
