/*
 * Builds the pages of the partial-save sheet and sets the marks they start from. The marks are
 * flags on the document's own objects and alpha categories, so the pages share them without a list
 * being passed around. DoModal prepares them before exec; code that opens the sheet another way
 * has to call PrepareMarks first. The page shown last is static and carries over to the next
 * sheet.
 */
#include "screens/partialsave/partialsavesheet.h"

#include "model/assign.h"
#include "model/fieldids.h"
#include "model/intercom.h"
#include "model/keyvaroconfig.h"
#include "model/kyobject.h"
#include "model/objspec.h"
#include "model/velmorantdoc.h"
#include "platform/settings.h"
#include "platform/stringtable.h"
#include "screens/partialsave/pspages.h"

#include <algorithm>

int CPartialSaveSheet::s_nLastPage = PAGE_TRUNKS;

CPartialSaveSheet::CPartialSaveSheet(CVelmorantDoc& doc, QWidget* parent)
    : CVelmorantSheet(vm::LoadString(IDS_PARTIAL_SAVE_CAPTION), parent), m_doc(doc),
      m_bAlphaPage(HasAlphaPage())
{
    setObjectName(QStringLiteral("partialSaveSheet"));
    // Added in the order of the Page enum, since its values serve as page indices. Alphas comes
    // last, so leaving it out shifts no other index.
    AddPage(new CPSPageTrunks(doc, this));
    AddPage(new CPSPageIntercoms(doc, this));
    AddPage(new CPSPageGroups(doc, this));
    AddPage(new CPSPageOptions(doc, this));
    if (m_bAlphaPage)
        AddPage(new CPSPageAlphas(doc, this));
    // The page remembered may be the Alphas page of a run that offered it.
    SetActivePage(s_nLastPage >= 0 && s_nLastPage < GetPageCount() ? s_nLastPage : PAGE_TRUNKS);
    // Connected after SetActivePage, so the opening page, which may be the fallback, does not
    // overwrite the remembered one here.
    connect(this, &CVelmorantSheet::PageActivated, this, [](int index) { s_nLastPage = index; });
}

bool CPartialSaveSheet::HasAlphaPage()
{
    return theSettings().AllowAlphasInPartialSave;
}

int CPartialSaveSheet::DoModal()
{
    PrepareMarks(m_doc, m_bAlphaPage);
    return exec();
}

void CPartialSaveSheet::PrepareMarks(CVelmorantDoc& doc, bool bAlphaPage)
{
    constexpr int kKinds[] = {OBJ_TRUNK, OBJ_OPTIONS, OBJ_INTERCOM, OBJ_GROUP};
    const int nIntercoms = doc.GetObjectCount(OBJ_INTERCOM);
    for (const int nKind : kKinds)
        doc.SetObjectFlags(nKind, false, OBJF_PARTIAL_SAVE);
    // Every intercom's type words, the ones beyond the visible intercoms too: those are never shown.
    doc.ClearAllAlphaCategoryFlags(OBJF_PARTIAL_SAVE);

    // Marks left by an earlier sheet are gone by now, so the choice follows from the modified and
    // included flags.
    for (const int nKind : kKinds)
        doc.MarkObjects(nKind, OBJF_MODIFIED | OBJF_INCLUDED, OBJF_PARTIAL_SAVE);
    doc.MarkAlphaCategories(OBJF_MODIFIED | OBJF_INCLUDED, OBJF_PARTIAL_SAVE);
    if (!theSettings().IncludeAlphasInSetupFiles || !bAlphaPage)
        doc.ClearAllAlphaCategoryFlags(OBJF_PARTIAL_SAVE);

    // What no page shows cannot be chosen: the user could neither see nor take it out.
    for (const int nKind : {OBJ_TRUNK, OBJ_INTERCOM}) {
        // With 100 trunks of which 60 are visible, indices 60 to 99 lose the mark; a limit above
        // the count leaves the loop empty.
        const int nVisible = std::min<int>(doc.GetObjectCount(nKind), GetMaxObjectCount(nKind, true));
        for (int i = nVisible; i < doc.GetObjectCount(nKind); ++i) {
            if (CKYObject* pObject = doc.FindObject(CObjSpec(nKind, i, FLD_OBJECT)))
                pObject->SetFlags(OBJF_PARTIAL_SAVE, false);
        }
    }
    const int nVisibleIntercoms = std::min(GetVisibleIntercoms(), nIntercoms);
    for (int i = 0; i < nIntercoms; ++i) {
        CIntercom* pIntercom = doc.GetIntercom(i);
        if (!pIntercom)
            continue;
        for (int nType = 0; nType < CAssign::NUM_TYPES; ++nType) {
            if (i >= nVisibleIntercoms || !CPSPageAlphas::IsTypeShown(nType) ||
                pIntercom->GetAlphaCount(nType) <= 0)
                pIntercom->SetTypeFlag(nType, OBJF_PARTIAL_SAVE, false);
        }
    }
}
