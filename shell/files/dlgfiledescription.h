// What a setup file holds, shown before it is opened or merged: one row per kind of object with
// the number of slots in the file and the items it includes, and a warning when a merged file was
// made for another Keyvaro configuration.
#pragma once

#include "platform/ui/velmorantdialog.h"

class CFileDescription;
class CKeyvaroConfig;
class CVelmorantListCtrl;
class QGridLayout;
class QLabel;
class QPushButton;

class CDlgFileDescription : public CVelmorantDialog
{
    Q_OBJECT

public:
    static constexpr unsigned int IDD = 148;
    static constexpr int IDC_WARNING_TEXT = 1000;
    static constexpr int IDC_LIST = 1007;
    static constexpr int IDC_WARNING_ICON = 1008;

    explicit CDlgFileDescription(QWidget* parent = nullptr);

    void SetFileName(const QString& fileName) { m_strFileName = fileName; }
    // Not owned; it must outlive the dialog's run.
    void SetFileDescription(const CFileDescription* pDesc) { m_pDesc = pDesc; }
    // Compare the file's configuration with the current one (a merge).
    void SetCheckConfiguration(bool bCheck) { m_bCheckConfiguration = bCheck; }
    // The user asked to see the description (the dialog then stays open).
    void SetPreview(bool bPreview) { m_bPreview = bPreview; }
    // The configuration compared with; the process's current one unless set. Not owned.
    void SetCurrentConfig(const CKeyvaroConfig* pConfig) { m_pCurrent = pConfig; }

    // Opens the dialog: IDOK (1) or IDCANCEL (2). Not a preview and no warning: IDOK at once,
    // without showing anything.
    int DoModal();

    bool HasWarning() const { return m_bWarning; }
    CVelmorantListCtrl* List() const { return m_pList; }
    QPushButton* OkButton() const { return m_pOk; }
    QPushButton* CancelButton() const { return m_pCancel; }
    QLabel* WarningText() const { return m_pWarningText; }
    QLabel* WarningIcon() const { return m_pWarningIcon; }

protected:
    // Fills the list, sets the caption and the warning; false when the dialog ends at once.
    virtual bool OnInitDialog();
    virtual void FillList();
    virtual void ArrangeControls();

private:
    QString m_strFileName;
    const CFileDescription* m_pDesc = nullptr;
    const CKeyvaroConfig* m_pCurrent = nullptr;
    bool m_bCheckConfiguration = false;
    bool m_bPreview = false;
    bool m_bWarning = false;
    QGridLayout* m_pGrid;
    CVelmorantListCtrl* m_pList;
    QPushButton* m_pOk;
    QPushButton* m_pCancel;
    QLabel* m_pWarningText;
    QLabel* m_pWarningIcon;
};
