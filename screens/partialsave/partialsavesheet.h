// The partial-save sheet: one page per kind of setup object, each with the objects that go into
// the partial save ("Chosen") and those that do not ("Available"). The choice lives in the
// document's partial-save marks, which the sheet prepares as it opens and every move changes at
// once; on OK the caller saves what is marked.
#pragma once

#include "platform/ui/velmorantsheet.h"

class CVelmorantDoc;

class CPartialSaveSheet final : public CVelmorantSheet
{
    Q_OBJECT

public:
    enum Page
    {
        PAGE_TRUNKS,
        PAGE_INTERCOMS,
        PAGE_GROUPS,
        PAGE_OPTIONS,
        PAGE_ALPHAS, // only with the AllowAlphasInPartialSave setting
    };

    // Builds the pages (the Alphas page only with AllowAlphasInPartialSave); the sheet opens on
    // the page shown last in this run of the program.
    explicit CPartialSaveSheet(CVelmorantDoc& doc, QWidget* parent = nullptr);

    // Prepares the marks, then runs the sheet: QDialog::Accepted or Rejected. The marks the user
    // set stay in the document either way.
    int DoModal();

    // The marks as the sheet starts: every modified object, and every object of a partial file
    // being saved again, is chosen, and nothing the pages do not show (trunks and intercoms beyond
    // the visible ones, alpha categories of intercoms beyond them or of types the Keyvaro does not
    // offer, every alpha category when the alphas are not offered for a partial save).
    static void PrepareMarks(CVelmorantDoc& doc, bool bAlphaPage);
    // Whether the Alphas page is offered: AllowAlphasInPartialSave.
    static bool HasAlphaPage();

    // The page the next sheet opens on.
    static int GetLastPage() { return s_nLastPage; }
    static void SetLastPage(int nPage) { s_nLastPage = nPage; }

    CVelmorantDoc& GetDocument() const { return m_doc; }

private:
    static int s_nLastPage;
    CVelmorantDoc& m_doc;
    bool m_bAlphaPage;
};
