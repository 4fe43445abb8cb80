/*
 * Puts edited fields back through the document and builds the records that reverse this. The
 * inverse must be created before Apply, because it captures the field's present text and modified
 * state. A list handles its records one by one in the same order. The installed host supplies the
 * screen context and cell selection; without it only the document changes.
 */
#include "model/undo.h"

#include "model/velmorantdoc.h"

namespace {

// Not owned; null until a host is installed.
IUndoHost* g_pUndoHost = nullptr;

std::unique_ptr<CContext> CurrentContextCopy()
{
    return g_pUndoHost ? std::make_unique<CContext>(g_pUndoHost->GetCurrentContext()) : nullptr;
}

} // namespace

void InstallUndoHost(IUndoHost* pHost)
{
    g_pUndoHost = pHost;
}

IUndoHost* GetUndoHost()
{
    return g_pUndoHost;
}

CUndoObject::CUndoObject(const CObjSpec& object, const CObjSpec& column, const QString& value, bool bModified,
                         std::unique_ptr<CContext> pContext)
    : m_object(object), m_column(column), m_value(value), m_bModified(bModified),
      m_pContext(pContext ? std::move(pContext) : CurrentContextCopy())
{}

void CUndoObject::Apply(CVelmorantDoc& doc, bool bRestoreFocus) const
{
    if (IUndoHost* pHost = g_pUndoHost) {
        // The screen is switched first because SelectGridCell searches the grid view that is
        // current at that moment.
        if (bRestoreFocus && m_pContext) {
            pHost->RestoreContext(*m_pContext);
            pHost->ClearForwardHistory();
        }
        pHost->SelectGridCell(m_object, m_column, bRestoreFocus);
    }
    doc.SetCellText(m_object, m_value, false, m_column);
    // Follows the write so that the recorded state has the last word over any mark the write
    // leaves.
    doc.SetFieldModified(m_object, m_bModified);
}

std::unique_ptr<CUndoObject> CUndoObject::CreateInverse(const CVelmorantDoc& doc) const
{
    // A numeric record takes the key from a trunk object; any other kind gives "0".
    const QString value =
        IsNumeric() ? QString::number(m_object.m_nKind == OBJ_TRUNK ? doc.GetTrunkFieldValue(m_object) : 0u)
                    : doc.GetCellText(m_object);
    // When this record has no context, the null makes the constructor copy the host's current one.
    return std::make_unique<CUndoObject>(m_object, m_column, value, doc.IsFieldModified(m_object),
                                         m_pContext ? std::make_unique<CContext>(*m_pContext) : nullptr);
}

void CUndoObList::Add(std::unique_ptr<CUndoObject> pRecord)
{
    if (pRecord)
        m_records.push_back(std::move(pRecord));
}

void CUndoObList::Append(CUndoObList&& other)
{
    for (auto& pRecord : other.m_records)
        m_records.push_back(std::move(pRecord));
    // The moved-from pointers are null, and the list's other methods dereference every record
    // without a check.
    other.m_records.clear();
}

void CUndoObList::Apply(CVelmorantDoc& doc, bool bRestoreFocus) const
{
    bool bFirst = true;
    for (const auto& pRecord : m_records) {
        pRecord->Apply(doc, bRestoreFocus && bFirst);
        bFirst = false;
    }
}

std::unique_ptr<CUndoObList> CUndoObList::CreateInverse(const CVelmorantDoc& doc) const
{
    auto pInverse = std::make_unique<CUndoObList>();
    // Every inverse is read before anything is applied, so two records for one field capture the
    // same text.
    for (const auto& pRecord : m_records)
        pInverse->Add(pRecord->CreateInverse(doc));
    return pInverse;
}
