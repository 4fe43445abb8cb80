// The base of the filter panes above the grid screens: one field filling the pane. The plain pane
// sits above the screens that need no filter; the derived panes set the field up for their choice.
// UI thread only.
#pragma once

#include "platform/ui/cmdui.h"
#include "platform/ui/help.h"
#include "screens/filter/cooledit.h"
#include "screens/grid/velmorantgridview.h"
#include "shell/screenview.h"

#include <QWidget>

class IScreenHost;

class CVelmorantFilterView : public QWidget,
                             public IFilterScreenView,
                             public IScreenDescription,
                             public ICmdTarget,
                             public IHelpHitTest
{
    Q_OBJECT

public:
    static constexpr int kFieldId = 1004;

    explicit CVelmorantFilterView(IScreenHost* host = nullptr, QWidget* parent = nullptr);
    explicit CVelmorantFilterView(const ScreenViewArgs& args);
    ~CVelmorantFilterView() override;

    static std::unique_ptr<QWidget> Create(const ScreenViewArgs& args);

    void OnInitialUpdate() override {}
    // The document's update; the derived panes react to the hints.
    virtual void OnUpdate(QObject* sender, int hint, qint64 value);
    void SetCaption(const QString& title) override;
    // The field's caption as it is shown, then its value text when the field is expanded.
    QString GetDescription() const override;

    bool OnCmdMsg(unsigned int nID) override;
    bool HasCmdHandler(unsigned int nID) override;
    // Ctrl+Enter is always the pane's own: it opens the field's list when there is one.
    bool OnUpdateCmdUI(CCmdUI& ui) override;
    quint32 OnHelpHitTest(const QPoint& pos) const override;

    CCoolEdit& Field() { return m_field; }
    const CCoolEdit& Field() const { return m_field; }
    bool IsUpdating() const { return m_bUpdating; }

protected:
    // The help id of the screen the pane belongs to: the grid screen's in the main pane, else 0.
    virtual quint32 GetScreenHelpId() const;
    void resizeEvent(QResizeEvent* event) override;
    // Opens a field's list or calendar as a click on its drop-down button would; nothing when the
    // field shows no button.
    static void ClickDropDown(CCoolEdit& field);
    // Set while a derived pane writes into the field, so that its notifications are ignored.
    bool m_bUpdating = false;

private:
    // Ctrl+Enter: the field's list or calendar opens as if its drop-down button were clicked.
    void OnFilterGo();

    IScreenHost* m_pHost;
    CCoolEdit m_field;
};
