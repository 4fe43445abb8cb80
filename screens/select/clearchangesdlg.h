// Asks whether Clear Changes applies to every item of the screen or only to the selected ones.
#pragma once

#include "platform/ui/velmorantdialog.h"

class QRadioButton;

class CDlgClearChanges : public CVelmorantDialog
{
    Q_OBJECT

public:
    static constexpr unsigned int IDD = 162;
    static constexpr int WHICH_ALL = 0;
    static constexpr int WHICH_SELECTED = 1;

    explicit CDlgClearChanges(QWidget* parent = nullptr);

    // Shows the dialog with the preset (0 all, 1 selected); the choice on OK, -1 on Cancel.
    static int Run(int nPreset, QWidget* parent = nullptr);

    // The preset before DoModal, the choice after OK.
    int m_nWhich = WHICH_ALL;

    int DoModal();

    QRadioButton* GetAllButton() const { return m_pAll; }
    QRadioButton* GetSelectedButton() const { return m_pSelected; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnOK();

    QRadioButton* m_pAll;
    QRadioButton* m_pSelected;
};
