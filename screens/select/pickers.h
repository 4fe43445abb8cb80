// Two small pickers: one intercom or one trunk from a drop-down list under a title and a prompt
// given at run time, with optional "all", "selected" and "any" entries at the top.
#pragma once

#include "platform/ui/velmorantdialog.h"

class CVelmorantDoc;
class QComboBox;
class QLabel;

// What both pickers share: the list, the prompt, the title, the selection and the options.
class CDlgItemSelect : public CVelmorantDialog
{
    Q_OBJECT

public:
    static constexpr unsigned int IDD = 156;
    // Item data of the special entries.
    static constexpr int ITEM_ALL = -1;
    static constexpr int ITEM_SELECTED = -2;

    // The result of a run: accepted with the selection, or cancelled.
    struct Result
    {
        bool bAccepted = false;
        int nSelection = -1;
    };

    // Fills the list, makes the preset's entry current and shows the dialog.
    int DoModal();
    // Fills the list and makes the preset's entry current without showing the dialog.
    void InitDialog();

    QComboBox* GetCombo() const { return m_pCombo; }
    QLabel* GetPromptLabel() const { return m_pPrompt; }

    QString m_strPrompt;
    QString m_strTitle;
    // The preset before DoModal (an index, -1 or -2), the choice after OK.
    int m_nSelection = -1;
    bool m_bAllItem = true;
    bool m_bSelectedItem = false;
    bool m_bAnyItem = false;

protected:
    explicit CDlgItemSelect(QWidget* parent);
    // Adds the entries of the list, in their order from the top.
    virtual void FillList() = 0;
    void AddEntry(const QString& text, int nData);

private:
    void OnSelEndOk(int nIndex);

    QLabel* m_pPrompt;
    QComboBox* m_pCombo;
};

class CDlgIcomSelect : public CDlgItemSelect
{
    Q_OBJECT

public:
    // "Clear Allocations" / "Clear trunk allocations for:"; without a document the list stays empty.
    explicit CDlgIcomSelect(const CVelmorantDoc* pDoc, QWidget* parent = nullptr);

    static Result Run(const CVelmorantDoc* pDoc, int nPreset, bool bAllItem, bool bSelectedItem,
                      bool bAnyItem, QWidget* parent = nullptr);

protected:
    void FillList() override;

private:
    const CVelmorantDoc* m_pDoc;
};

class CDlgTrunkSelect : public CDlgItemSelect
{
    Q_OBJECT

public:
    // The title and prompt are string ids.
    CDlgTrunkSelect(unsigned int nTitleId, unsigned int nPromptId, QWidget* parent = nullptr);

    static Result Run(unsigned int nTitleId, unsigned int nPromptId, int nPreset, bool bAllItem,
                      bool bSelectedItem, bool bAnyItem, QWidget* parent = nullptr);

protected:
    void FillList() override;
};
