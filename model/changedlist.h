// One line per object kind naming the item numbers a setup file holds or a send includes, with
// consecutive items compressed into runs ("1-5, 7, 9-12").
#pragma once

#include <QString>
#include <QStringList>
#include <vector>

class CObjSpec;

// The rows the list shows: the kind name, the maximum when shown, and the items text.
using ChangedListRows = std::vector<QStringList>;

class CChangedList
{
public:
    // Rows go to pRows; none means nothing is written.
    explicit CChangedList(ChangedListRows* pRows = nullptr);
    virtual ~CChangedList() = default;

    // Starts a kind: no run open, nothing reported yet.
    void Reset(bool bShowMaximum, int nMaximum);

    void AddItem(const CObjSpec& item, unsigned int nKindNameId);
    void EndRun();
    void Finish();

    // The width up to which the items text stays on one row, and the least a wrapped line takes.
    static constexpr int kSingleRowWidth = 40;
    static constexpr int kWrapWidth = 23;

    // Splits a long items text into lines ending just before a comma; no run is split.
    static QStringList WrapItems(const QString& text);

private:
    void AppendRow(const QString& items);

    ChangedListRows* m_pRows;
    bool m_bRowStarted = false;
    bool m_bRunOpen = false;
    bool m_bFirstRun = true;
    bool m_bShowMaximum = false;
    int m_nMaximum = 0;
    int m_nRunFirst = 0;
    int m_nRunLast = 0;
    QString m_strKindName;
    QString m_strMaximum;
    QString m_strItems;
};
