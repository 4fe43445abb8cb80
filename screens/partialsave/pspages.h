// The pages of the partial-save sheet: trunks, intercoms, groups and options as lists, the alpha
// categories as a tree of intercoms and assignment types.
#pragma once

#include "screens/partialsave/psdragpage.h"

class QComboBox;
class QLabel;

class CPSPageTrunks final : public CPSListDragPage
{
    Q_OBJECT

public:
    static constexpr unsigned int IDD = 152;

    explicit CPSPageTrunks(CVelmorantDoc& doc, QWidget* parent = nullptr);

    // Selects, in the active list, the rows of the trunks with the first combo's intercom at one
    // end and, unless the second combo says "Any Intercom", the second combo's at the other.
    void OnSelectTrunks();

    QComboBox* GetFirstIntercomCombo() const { return m_pFirst; }
    QComboBox* GetSecondIntercomCombo() const { return m_pSecond; }
    QPushButton* GetSelectTrunksButton() const { return m_pSelectTrunks; }

protected:
    void AddExtraControls(QGridLayout& layout, int nRow) override;

private:
    void OnSecondIntercomChanged(int index);

    QComboBox* m_pFirst = nullptr;
    QComboBox* m_pSecond = nullptr;
    QLabel* m_pBetween = nullptr;
    QLabel* m_pAnd = nullptr;
    QPushButton* m_pSelectTrunks = nullptr;
};

class CPSPageIntercoms final : public CPSListDragPage
{
    Q_OBJECT

public:
    static constexpr unsigned int IDD = 154;
    explicit CPSPageIntercoms(CVelmorantDoc& doc, QWidget* parent = nullptr);
};

class CPSPageGroups final : public CPSListDragPage
{
    Q_OBJECT

public:
    static constexpr unsigned int IDD = 149;
    explicit CPSPageGroups(CVelmorantDoc& doc, QWidget* parent = nullptr);
};

class CPSPageOptions final : public CPSListDragPage
{
    Q_OBJECT

public:
    static constexpr unsigned int IDD = 151;
    explicit CPSPageOptions(CVelmorantDoc& doc, QWidget* parent = nullptr);
};

class CPSPageAlphas : public CPSTreeDragPage
{
    Q_OBJECT

public:
    static constexpr unsigned int IDD = 150;
    // The type byte of an intercom item's data.
    static constexpr quint32 INTERCOM_ITEM_TYPE = 0xFF;

    explicit CPSPageAlphas(CVelmorantDoc& doc, QWidget* parent = nullptr);

    // The address of an item: intercom << 24 | type << 16.
    static quint32 MakeItemData(int nIntercom, int nType);
    // Whether the Keyvaro offers alphas of the type (UR with NewKeyvaro, IFBSL with IFBSLSupport).
    static bool IsTypeShown(int nType);

    QString FormatSelectionCount(const QTreeWidget& tree) const override;
    // Only type items stand for a category: the root and the intercom items change nothing.
    void SetChosen(quint32 itemData, int nLevel, bool bChosen) override;

protected:
    void FillTrees() override;
    bool SortIntercomsByText() const override;

private:
    CVelmorantDoc& m_doc;
};
