// The setup document: owns every setup object of the open setup, resolves object addresses, keeps
// the change flags and inclusion marks, builds the default setup and gives typed access to the
// fields. Lives on the UI thread; nothing here is locked.
#pragma once

#include "model/alpha.h"
#include "model/assign.h"
#include "model/group.h"
#include "model/intercom.h"
#include "model/kyobject.h"
#include "model/objspec.h"
#include "model/options.h"
#include "model/statusrecords.h"
#include "model/trunk.h"
#include "platform/appstate.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <map>
#include <memory>
#include <memory_resource>
#include <span>
#include <utility>
#include <vector>

// One row of a list or combo the document fills: the text and the item data.
struct FillRow
{
    QString text;
    int data = 0;
};

// The rows of a list or combo in display order. column is the header a list control shows; select
// is the row to select (-1 none) where the filler chooses one.
struct FillRows
{
    QString column;
    std::vector<FillRow> rows;
    int select = -1;
};

// One row of a partial-save list: its position, its item data and the texts of its columns.
struct PartialSaveRow
{
    int position = 0;
    int data = 0;
    QStringList texts;
};

// The memory of the document's alpha map: nodes of one size carved from large chunks, a freed
// node kept for the next. Freeing a node is two stores, the nodes of a loaded setup lie side by
// side, and Release gives every chunk back at once. Any other size goes to the heap.
class CAlphaNodePool final : public std::pmr::memory_resource
{
public:
    CAlphaNodePool() = default;
    CAlphaNodePool(const CAlphaNodePool&) = delete;
    CAlphaNodePool& operator=(const CAlphaNodePool&) = delete;
    ~CAlphaNodePool() override { Release(); }

    // Frees every chunk; only when no node is in use.
    void Release();

private:
    struct FreeNode
    {
        FreeNode* next;
    };

    void* do_allocate(std::size_t bytes, std::size_t alignment) override;
    void do_deallocate(void* p, std::size_t bytes, std::size_t alignment) override;
    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override
    {
        return this == &other;
    }
    bool IsPoolSize(std::size_t bytes, std::size_t alignment) const;

    std::size_t m_nNodeSize = 0; // taken from the first request
    FreeNode* m_pFree = nullptr;
    std::byte* m_pNext = nullptr; // the unused rest of the newest chunk
    std::byte* m_pEnd = nullptr;
    std::vector<std::unique_ptr<std::byte[]>> m_chunks;
};

class CVelmorantDoc : public QObject
{
    Q_OBJECT

public:
    // Every alpha by its key, intercom << 24 | type << 16 | index; iterates in ascending key order.
    // The alphas are held by value, each in its node (the intercoms' lists point at them); the
    // nodes come from the document's own pool (CAlphaNodePool).
    using AlphaMap = std::pmr::map<std::uint32_t, CAlpha>;

    // Highest alpha index an alpha key may carry (the resource numbers run from 1 to 999).
    static constexpr int MAX_ALPHA_INDEX = 998;
    // Item data of the special rows of the fillers.
    static constexpr int ITEM_ALL = -1;
    static constexpr int ITEM_SELECTED = -2;

    // The state gives the application's mode (cell texts, memory edits, partial files); it must
    // outlive the document.
    explicit CVelmorantDoc(const CAppState& state, QObject* parent = nullptr);
    ~CVelmorantDoc() override;
    CVelmorantDoc(const CVelmorantDoc&) = delete;
    CVelmorantDoc& operator=(const CVelmorantDoc&) = delete;

    // --- Lookup and counts ---

    // The object of an address: kinds 1-4 by slot (the index taken unsigned, below both the
    // configuration's count and the objects held), OBJ_ALPHA by key; null otherwise.
    CKYObject* FindObject(const CObjSpec& spec);
    const CKYObject* FindObject(const CObjSpec& spec) const;
    CTrunk* GetTrunk(int nTrunk);
    const CTrunk* GetTrunk(int nTrunk) const;
    COptions* GetOptions();
    const COptions* GetOptions() const;
    CIntercom* GetIntercom(int nIntercom);
    const CIntercom* GetIntercom(int nIntercom) const;
    CGroup* GetGroup(int nGroup);
    const CGroup* GetGroup(int nGroup) const;
    CAlpha* GetAlpha(std::uint32_t key);
    const CAlpha* GetAlpha(std::uint32_t key) const;

    // The number of objects of a kind that loops visit: trunks, options, intercoms and groups no
    // more than both the configuration's count and the objects held, the alphas held, the two
    // Keyvaro units; 0 for another kind.
    int GetObjectCount(int nKind) const;

    const AlphaMap& GetAlphaMap() const { return m_alphas; }
    // Every alpha held, in ascending key order as the map iterates them (the intercoms' lists,
    // beyond the configuration's count too, are quicker to walk than the map).
    std::vector<const CAlpha*> GetAlphasInKeyOrder() const;
    int GetAlphaCount() const { return static_cast<int>(m_alphas.size()); }

    // --- Building ---

    // Replaces every object by the default setup at the current configuration's sizes and sends
    // HINT_REBUILD. False without change when a rebuild is already under way, and false after
    // the out-of-memory message when the setup could not be built completely.
    bool CreateDefaultSetup();
    // Deletes every object and alpha; NumAlphas becomes 0.
    void DeleteAllObjects();

    // --- Marks ---

    // Sets or clears bits in the flag word of every object of a kind; OBJ_ALPHA acts on the type
    // flag words of the visible intercoms.
    void SetObjectFlags(int nKind, bool bSet, std::uint32_t bits);
    // SetObjectFlags for trunks, options, intercoms, groups and alphas.
    void SetAllObjectFlags(std::uint32_t bits, bool bSet);
    // The type flag word of one intercom and type, for an intercom below the visible ones and a
    // type below 8; nothing otherwise.
    void SetAlphaCategoryFlags(int nIntercom, int nType, std::uint32_t bits, bool bSet);
    // Clears bits in every type flag word of every intercom, those beyond the visible ones too.
    void ClearAllAlphaCategoryFlags(std::uint32_t bits);
    bool IsAlphaCategoryIncluded(int nIntercom, int nType) const;
    // Every object of the kind whose flag word shares a bit with mask gets bits set.
    void MarkObjects(int nKind, std::uint32_t mask, std::uint32_t bits);
    // The same for the type flag words of every intercom.
    void MarkAlphaCategories(std::uint32_t mask, std::uint32_t bits);
    // MarkObjects for trunks, options, intercoms and groups, then MarkAlphaCategories.
    void MarkAllObjects(std::uint32_t mask, std::uint32_t bits);

    // --- Fillers of the drop-down lists and selection lists ---

    // Named visible intercoms (sorted by name unless intercoms sort by number), then at the top
    // "Selected Intercoms" with bSelectedItem, then "All Intercoms" with bAllItem or else "Any
    // Intercom" with bAnyItem; select is the row whose data is nSelect.
    FillRows FillIntercomCombo(bool bSelectedItem, bool bAllItem, bool bAnyItem, int nSelect) const;
    // Named visible intercoms under the column "Icom", with bAllItem "All Intercoms" first.
    FillRows FillIntercomList(bool bAllItem) const;
    // "Trunk #n" for every visible trunk, under the column "Trunk".
    FillRows FillTrunkList() const;
    // The assignment types the Keyvaro offers, under the column "Type", with bAllItem "All Types" first.
    FillRows FillTypeList(bool bAllItem) const;

    // --- Document ---

    // File/New: an unmodified default setup.
    bool OnNewDocument();
    // The document's own modified flag (unsaved changes of the setup as a whole).
    bool IsModified() const { return m_bModified; }
    void SetModifiedFlag(bool bModified = true) { m_bModified = bModified; }

    QString GetFirmwareVersion() const { return m_strFirmwareVersion; }
    void SetFirmwareVersion(const QString& version) { m_strFirmwareVersion = version; }
    // The section names of the File Signatures section of the last file read or written.
    const QList<QByteArray>& GetFileSignatureNames() const { return m_fileSignatureNames; }
    void SetFileSignatureNames(const QList<QByteArray>& names) { m_fileSignatureNames = names; }
    // The setup came from, or was last saved as, a partial save.
    const CAppState& AppState() const { return m_appState; }

    bool IsPartialFile() const { return m_bPartialFile; }
    void SetPartialFile(bool bPartial) { m_bPartialFile = bPartial; }

    // --- Field accessors (doc_accessors.cpp) ---
    // Setters with bEdit: an edit stores a differing value and marks the field modified; a value
    // reported by the Keyvaro (bEdit false) is dropped while the field holds an unsent edit and is
    // otherwise stored without touching a flag. Every setter returns true when the value changed.

    // Trunks. A missing trunk gives a none address, 0, or false.
    const CAssign* GetTrunkEnd(int nTrunk, bool bFirst) const;
    const CAssign* GetTrunkFixedAssign(int nTrunk, bool bFirst) const;
    int GetTrunkCascadable(int nTrunk) const;
    int GetTrunkFixed(int nTrunk) const;
    int IsTrunkInMaintenance(int nTrunk) const;
    bool IsTrunkModified(int nTrunk) const;
    int IsTrunkFixedAssignModified(int nTrunk, bool bFirst) const;
    int IsTrunkCascadableModified(int nTrunk) const;
    int IsTrunkFixedModified(int nTrunk) const;
    bool SetTrunkEnd(const CAssign& a, bool bEdit, int nTrunk, bool bFirst);
    bool SetTrunkFixedAssign(const CAssign& a, bool bEdit, int nTrunk, bool bFirst);
    bool SetTrunkCascadable(int value, bool bEdit, int nTrunk);
    bool SetTrunkFixed(int value, bool bEdit, int nTrunk);
    bool SetTrunkState(int nTrunk, std::uint8_t state);
    const CInspect* GetTrunkInspect(int nTrunk) const;
    bool HasInspectSecondEnd(int nTrunk) const;
    bool SetTrunkInspect(int nTrunk, const CInspect& insp);
    // True when either end definition is on the intercom (0 to NumIntercoms - 1).
    bool TrunkUsesIntercom(int nTrunk, int nIntercom) const;

    // Allocation options. Missing options give 0 or false.
    int GetAllocationTimeout() const;
    int GetAutoClearAllocations() const;
    int GetDynamicAllocationMode() const;
    int GetWaitForTalkKeyMode() const;
    int IsAllocationTimeoutModified() const;
    int IsAutoClearAllocationsModified() const;
    int IsDynamicAllocationModeModified() const;
    int IsWaitForTalkKeyModeModified() const;
    bool SetAllocationTimeout(int value, bool bEdit);
    bool SetAutoClearAllocations(int value, bool bEdit);
    bool SetDynamicAllocationMode(int value, bool bEdit);
    bool SetWaitForTalkKeyMode(int value, bool bEdit);

    // Intercoms. A missing intercom gives an empty name, -1 for baud rate and COM port, or false.
    // The name of length 4, 6, 8 or 16 (the wide name); with bDefault an empty result becomes the
    // default label.
    QString GetIntercomName(int nIntercom, int nLength, bool bTrimRight, bool bDefault) const;
    // "MX" and the two-digit intercom number for an intercom of the configuration; else empty.
    QString GetDefaultIntercomLabel(int nIntercom) const;
    int GetIntercomBaudRate(int nIntercom) const;
    int GetIntercomComPort(int nIntercom) const;
    bool IsIntercomNameModified(int nIntercom, int nLength) const;
    int IsIntercomBaudRateModified(int nIntercom) const;
    int IsIntercomComPortModified(int nIntercom) const;
    bool SetIntercomName(bool bEdit, int nLength, const QString& name, int nIntercom);
    bool SetIntercomBaudRate(int index, bool bEdit, int nIntercom);
    // A port of 255 is stored as -1 (none).
    bool SetIntercomComPort(int port, bool bEdit, int nIntercom);
    // The summary towards intercom n (0-30).
    bool SetIntercomSummary(int nIntercom, int n, const CSummary& s);
    // OK, Cur and New from bits 0x01, 0x02 and 0x04.
    bool SetIntercomStatusFlags(int nIntercom, int bits);
    bool SetIntercomStatusCode(int nIntercom, int code);
    bool SetIntercomStatusValue(int nIntercom, int value);
    bool SetIntercomStatusPair(int nIntercom, int value1, int value2);
    bool SetIntercomStatusText(int nIntercom, const QString& text);

    // Groups. A missing group gives an empty name, 0, or false.
    QString GetGroupName(int nGroup, bool bTrimRight) const;
    std::uint32_t GetGroupMembers(int nGroup) const;
    // The mask bit of intercom AND 31.
    std::uint32_t IsGroupMember(int nGroup, int nIntercom) const;
    bool IsGroupModified(int nGroup) const;
    bool SetGroupName(bool bEdit, int nGroup, const QString& name);
    // A mask reported by the Keyvaro: memberships with an unsent edit keep their value, the others
    // take the reported one; no flag is touched.
    bool MergeGroupMembers(int nGroup, std::uint32_t mask);
    // An edit of one membership.
    bool SetGroupMember(int nGroup, int nIntercom, int value);

    // Link records. which 1: intercom index; which 0 and 2: the active and the standby Keyvaro
    // unit, for index 0 only.
    bool SetCommErrors(int index, int which, const CCommErrs& e);
    bool SetCommStatus(int index, int which, const CCommStat& s);

    // --- Alphas (doc_alphas.cpp) ---

    // Adds or renames (a name that is not blank, cut to 8 characters) or removes (a blank name)
    // the alpha of key, and sends HINT_ALPHA_SET or HINT_ALPHA_REMOVED with the key. A key whose
    // type is above 7, whose index is above 998 or whose intercom does not exist is refused:
    // false, nothing changes and no hint is sent. Adding or renaming returns whether the name or
    // key changed; removing whether the intercom listed the alpha.
    bool SetAlpha(const CAssign& key, const QString& name);
    // One alpha key and its name, as LoadAlphas takes them.
    using AlphaEntry = std::pair<std::uint32_t, QString>;
    // The same as SetAlpha for each entry in turn, for entries in ascending key order with no key
    // twice, but sends one HINT_ALPHAS_LOADED at the end in place of a hint per alpha. Refused keys
    // are passed over.
    void LoadAlphas(std::span<const AlphaEntry> alphas);
    // The same for alphas as records read them: each alpha's key and name are the entry.
    void LoadAlphas(std::span<const CAlpha> alphas);
    // Removes every alpha of key's intercom and type from key's index on, one HINT_ALPHA_REMOVED
    // each; true when any was removed.
    bool DeleteAlphasFrom(const CAssign& key);

    // --- Validation and apply (doc_validation.cpp) ---
    // Every edit of setup data: parses and checks the text for the object address, reports a
    // broken rule through the validation sink, applies a valid value as an edit and, with
    // bRecordUndo, records the undo entries with the undo host. Non-zero when something was
    // applied and changed; 0 when the text was refused or changed nothing. bRecordUndo is false
    // when an undo record writes its value back. The column address matters for trunk ends and
    // fixed assignments only.
    int SetCellText(const CObjSpec& object, const QString& text, bool bRecordUndo, const CObjSpec& column);
    int SetTrunkCellText(const CObjSpec& object, const QString& text, bool bRecordUndo,
                         const CObjSpec& column);
    int SetOptionsCellText(const CObjSpec& object, const QString& text, bool bRecordUndo);
    int SetIntercomCellText(const CObjSpec& object, const QString& text, bool bRecordUndo);
    int SetGroupCellText(const CObjSpec& object, const QString& text, bool bRecordUndo);
    int SetControllerCellText(const CObjSpec& object, const QString& text, bool bRecordUndo);
    // One trunk end (bFixed false) or fixed assignment at end 1 (bFirst) or end 2, read as the
    // column's field says: 65 intercom, 247 alpha name, 248 port or assignment, 249 a key in decimal.
    int SetTrunkAssignText(const QString& text, int nTrunk, bool bFirst, bool bFixed, const CObjSpec& column,
                           bool bRecordUndo, bool bWasModified);
    // One intercom name of length 4, 6, 8 or 16 (the wide name); records no undo entry. A name that
    // follows an edited one is not checked for duplicates again (bCheckDuplicate false): the edit
    // has warned once already.
    int SetIntercomNameText(const CObjSpec& object, const QString& text, int nLength,
                            bool bCheckDuplicate = true);
    // The first visible intercom other than nExclude named text (trailing blanks ignored, case
    // counts); then, with bDefaultLabels, the first whose default label is text; -1 when none.
    int FindIntercomByName(const QString& text, int nExclude, bool bDefaultLabels) const;
    // Appends the alphas of the intercom (every visible one when negative) and type (every type
    // when negative) named text; returns the number of alphas in the list (0 for an intercom
    // beyond the visible ones).
    int FindAlphasByName(int nIntercom, const QString& text, int nType, QList<CAlpha*>& out) const;
    // The first intercom other than nExclude on the COM port; -1 when none.
    int FindIntercomUsingComPort(int port, int nExclude) const;
    // The first trunk whose fixed assignment is a (end 1 of every trunk first); *pEnd 1 for end
    // 1, 0 for end 2. -1 when none.
    int FindTrunkWithFixedAssign(const CAssign& a, int* pEnd) const;
    // The same over the end definitions, skipping end bExcludeFirst of trunk nExcludeTrunk.
    int FindTrunkWithEnd(const CAssign& a, int nExcludeTrunk, bool bExcludeFirst, int* pEnd) const;
    // --- end of validation ---

    // --- Cell text (doc_celltext.cpp) ---

    // The display text of the addressed field.
    QString GetCellText(const CObjSpec& spec) const;
    QString GetTrunkCellText(const CObjSpec& spec) const;
    QString GetOptionsCellText(const CObjSpec& spec) const;
    QString GetIntercomCellText(const CObjSpec& spec) const;
    QString GetGroupCellText(const CObjSpec& spec) const;
    QString GetAlphaCellText(const CObjSpec& spec) const;
    QString GetControllerCellText(const CObjSpec& spec) const;

    // The numeric value of a trunk field (resources as their keys); 0 for other kinds.
    std::uint32_t GetFieldValue(const CObjSpec& spec) const;
    std::uint32_t GetTrunkFieldValue(const CObjSpec& spec) const;

    bool IsFieldModified(const CObjSpec& spec) const;
    void SetFieldModified(const CObjSpec& spec, bool bModified);

    // ClearModified on every object of a kind (trunks, options, intercoms, groups).
    void ClearModified(int nKind);
    void ClearAllModified();
    // The lowest modified index of the kind; -1 when none (the options: 0 or -1).
    int FindFirstModifiedTrunk() const;
    int FindFirstModifiedIntercom() const;
    int FindFirstModifiedOptions() const;
    int FindFirstModifiedGroup() const;
    bool HasModifiedObjects() const;

    // The rows of the two lists of a partial-save page: fields[0] names the object and gives
    // column 0, fields[c] column c (through kind2 and fields2[c] where those are not 0). Rows of
    // objects marked OBJF_PARTIAL_SAVE go to pChosen, the others to pAvailable; a null list
    // takes no rows.
    void FillPartialSaveLists(int nKind, std::span<const int> fields, int nKind2,
                              std::span<const int> fields2, std::vector<PartialSaveRow>* pAvailable,
                              std::vector<PartialSaveRow>* pChosen) const;

    // --- end of cell text ---

Q_SIGNALS:
    // Tells the views what changed: sender is the view that caused it (null for the document),
    // hint a HINT_ value or a reply's message type, value the hint's argument.
    void UpdateAllViews(QObject* sender, int hint, qint64 value);

private:
    // Keeps NumAlphas of the configuration equal to the alphas held (no more than it can count).
    void SyncNumAlphas();
    // LoadAlphas over nCount entries; entry(i) gives the key and name of entry i.
    template <typename Entry> void LoadAlphaNames(std::size_t nCount, Entry entry);

    const CAppState& m_appState;
    std::vector<std::unique_ptr<CTrunk>> m_trunks;
    std::vector<std::unique_ptr<COptions>> m_options;
    std::vector<std::unique_ptr<CIntercom>> m_intercoms;
    std::vector<std::unique_ptr<CGroup>> m_groups;
    // A setup holds tens of thousands of alphas: their nodes come from a pool so that building,
    // walking and clearing the map cost little. Declared before the map, which it outlives.
    CAlphaNodePool m_alphaPool;
    AlphaMap m_alphas{&m_alphaPool};
    QString m_strFirmwareVersion;
    QList<QByteArray> m_fileSignatureNames;
    bool m_bPartialFile = false;
    bool m_bModified = false;
};

// --- Cell text (doc_celltext.cpp), free functions ---

// "Maint", "In-Use", "Alloc", "Idle" or "?" for a live trunk state byte.
QString TrunkStateText(int state);
// The text of a baud-rate index 0-3; a single blank for any other index.
QString BaudRateText(int index);
// The index whose text equals text exactly; -1 when none does.
int BaudRateFromText(const QString& text);
// The rate in bits per second of a baud-rate index 0-3; 0 for any other index.
int BaudRateValue(int index);

// --- end of cell text ---

// The date the program was built: month abbreviation, day in two characters and year, 11 characters.
QString GetBuildDateText();
// n blanks as 8-bit text; empty for n of 0 or less.
QByteArray BlankString(int n);
