// A set of numbers shown as a text of runs such as "1-4, 7, 9-12", optionally wrapped into lines of a
// given width; the context menus show sets of intercoms or trunks with it.
#pragma once

#include "model/bitarray.h"

#include <QString>

class CTextList
{
public:
    // An empty set of no bits, no wrapping, one-based, lines separated by CR-LF.
    CTextList() = default;
    // A copy of the set, formatted at once.
    explicit CTextList(const CBitArray& set);
    virtual ~CTextList() = default;

    virtual unsigned CountSet() const { return m_set.CountSet(); }
    virtual unsigned GetSize() const { return m_set.GetSize(); }
    // The first set bit, or -1; it becomes the position of the walk.
    virtual int FindFirst();
    // The next set bit after the walk's position, which moves there; -1 at the end, where the
    // position moves to the bit count.
    virtual int FindNext();
    // Line nLine of the wrapped text; false when the text is not wrapped or has no such line.
    virtual bool GetLine(int nLine, QString& strLine, bool bUpdate = true);
    virtual void GetText(QString& strText, bool bUpdate = true);
    // Indexes outside the set are ignored.
    virtual void SetAt(unsigned nIndex, bool bValue, bool bUpdate = true);
    virtual void SetLineSeparator(bool bCrLf, bool bUpdate = true);
    virtual void SetOneBased(bool bOneBased, bool bUpdate = true);
    // Replaces the set by the listed indexes (nothing when the list is longer than the set).
    virtual void SetFromList(const unsigned* pIndexes, unsigned nCount, bool bUpdate = true);
    // A new size with every bit clear and an empty text; does not format.
    virtual void Reset(unsigned nSize);
    // The line width in characters; below 15 means no wrapping.
    virtual void SetWidth(unsigned nWidth, bool bUpdate = true);

    unsigned GetWidth() const { return m_nWidth; }
    const QString& GetLineSeparator() const { return m_strLineSep; }

private:
    void Format();

    CBitArray m_set;
    QString m_strText;
    unsigned m_nWidth = 0;
    bool m_bOneBased = true;
    int m_nLineLength = 0;
    QString m_strLineSep = QStringLiteral("\r\n");
};
