#include "model/velmorantdoc.h"

#include "model/assignment.h"
#include "model/hints.h"
#include "model/keyvaroconfig.h"
#include "platform/settings.h"
#include "platform/stringtable.h"
#include "platform/uiservices.h"

#include <algorithm>
#include <memory>
#include <new>
#include <utility>

namespace {

// The slot of an array when the index, taken unsigned, is below both the count and the array.
template <typename T> T* Slot(const std::vector<std::unique_ptr<T>>& objects, int nIndex, unsigned nCount)
{
    const auto i = static_cast<unsigned>(nIndex);
    return i < nCount && i < objects.size() ? objects[i].get() : nullptr;
}

int Clamped(std::size_t nHeld, unsigned nCount)
{
    return static_cast<int>(std::min<std::size_t>(nHeld, nCount));
}

} // namespace

CVelmorantDoc::CVelmorantDoc(const CAppState& state, QObject* parent) : QObject(parent), m_appState(state) {}

CVelmorantDoc::~CVelmorantDoc()
{
    DeleteAllObjects();
}

// --- Lookup and counts ---

const CKYObject* CVelmorantDoc::FindObject(const CObjSpec& spec) const
{
    switch (spec.m_nKind) {
    case OBJ_TRUNK:
        return GetTrunk(spec.m_nIndex);
    case OBJ_OPTIONS:
        return spec.m_nIndex == 0 ? GetOptions() : nullptr;
    case OBJ_INTERCOM:
        return GetIntercom(spec.m_nIndex);
    case OBJ_GROUP:
        return GetGroup(spec.m_nIndex);
    case OBJ_ALPHA:
        return GetAlpha(static_cast<std::uint32_t>(spec.m_nIndex));
    default:
        return nullptr;
    }
}

CKYObject* CVelmorantDoc::FindObject(const CObjSpec& spec)
{
    return const_cast<CKYObject*>(std::as_const(*this).FindObject(spec));
}

const CTrunk* CVelmorantDoc::GetTrunk(int nTrunk) const
{
    return Slot(m_trunks, nTrunk, theKeyvaroConfig().GetNumTrunks());
}

CTrunk* CVelmorantDoc::GetTrunk(int nTrunk)
{
    return Slot(m_trunks, nTrunk, theKeyvaroConfig().GetNumTrunks());
}

const COptions* CVelmorantDoc::GetOptions() const
{
    return Slot(m_options, 0, 1);
}

COptions* CVelmorantDoc::GetOptions()
{
    return Slot(m_options, 0, 1);
}

const CIntercom* CVelmorantDoc::GetIntercom(int nIntercom) const
{
    return Slot(m_intercoms, nIntercom, theKeyvaroConfig().GetNumIntercoms());
}

CIntercom* CVelmorantDoc::GetIntercom(int nIntercom)
{
    return Slot(m_intercoms, nIntercom, theKeyvaroConfig().GetNumIntercoms());
}

const CGroup* CVelmorantDoc::GetGroup(int nGroup) const
{
    return Slot(m_groups, nGroup, theKeyvaroConfig().GetNumGroups());
}

CGroup* CVelmorantDoc::GetGroup(int nGroup)
{
    return Slot(m_groups, nGroup, theKeyvaroConfig().GetNumGroups());
}

const CAlpha* CVelmorantDoc::GetAlpha(std::uint32_t key) const
{
    const auto it = m_alphas.find(key);
    return it != m_alphas.end() ? &it->second : nullptr;
}

CAlpha* CVelmorantDoc::GetAlpha(std::uint32_t key)
{
    const auto it = m_alphas.find(key);
    return it != m_alphas.end() ? &it->second : nullptr;
}

int CVelmorantDoc::GetObjectCount(int nKind) const
{
    const CKeyvaroConfig& config = theKeyvaroConfig();
    switch (nKind) {
    case OBJ_TRUNK:
        return Clamped(m_trunks.size(), config.GetNumTrunks());
    case OBJ_OPTIONS:
        return Clamped(m_options.size(), 1);
    case OBJ_INTERCOM:
        return Clamped(m_intercoms.size(), config.GetNumIntercoms());
    case OBJ_GROUP:
        return Clamped(m_groups.size(), config.GetNumGroups());
    case OBJ_ALPHA:
        return GetAlphaCount();
    case OBJ_CONTROLLER:
        return 2;
    default:
        return 0;
    }
}

// --- Building ---

bool CVelmorantDoc::CreateDefaultSetup()
{
    CKeyvaroConfig& config = theKeyvaroConfig();
    if (config.IsBusy())
        return false;
    config.SetBusy(true);
    m_bPartialFile = false;

    bool bComplete = true;
    {
        CWaitCursor wait;
        try {
            DeleteAllObjects();
            // Objects go straight into the arrays so that those built before a failure stay.
            m_trunks.reserve(config.GetNumTrunks());
            for (unsigned i = 0; i < config.GetNumTrunks(); ++i)
                m_trunks.push_back(std::make_unique<CTrunk>());
            m_options.push_back(std::make_unique<COptions>());
            m_intercoms.reserve(config.GetNumIntercoms());
            for (unsigned i = 0; i < config.GetNumIntercoms(); ++i)
                m_intercoms.push_back(std::make_unique<CIntercom>());
            m_groups.reserve(config.GetNumGroups());
            for (unsigned i = 0; i < config.GetNumGroups(); ++i)
                m_groups.push_back(std::make_unique<CGroup>());
            if (!m_groups.empty()) {
                m_groups.front()->SetName(QStringLiteral("DefaultGroup"), false);
                m_groups.front()->SetMembers(0xFFFFFFFF);
            }
        } catch (const std::bad_alloc&) {
            bComplete = false;
        }
    }
    if (!bComplete)
        UiServices().MessageBox(QStringLiteral("Not enough memory to complete operation!"), MsgButtons::Ok,
                                MsgIcon::Exclamation, 0);

    config.SetBusy(false);
    Q_EMIT UpdateAllViews(nullptr, HINT_REBUILD, 0);
    return bComplete;
}

void CVelmorantDoc::DeleteAllObjects()
{
    m_trunks.clear();
    m_options.clear();
    // The intercoms' alpha lists point into the map: they go first.
    m_intercoms.clear();
    m_groups.clear();
    // The map is dropped whole rather than node by node: its nodes are all the pool's, and an
    // alpha owns nothing else (its name is held in place), so giving the pool's chunks back frees
    // everything the map held. A new empty map then takes the old one's place.
    m_alphaPool.Release();
    std::construct_at(&m_alphas, &m_alphaPool);
    SyncNumAlphas();
}

void CVelmorantDoc::SyncNumAlphas()
{
    theKeyvaroConfig().SetNumAlphas(
        static_cast<std::uint16_t>(std::min<std::size_t>(m_alphas.size(), 0xFFFF)));
}

// --- Marks ---

void CVelmorantDoc::SetObjectFlags(int nKind, bool bSet, std::uint32_t bits)
{
    if (nKind == OBJ_ALPHA) {
        for (int i = 0; i < GetObjectCount(OBJ_INTERCOM); ++i) {
            for (int nType = 0; nType < CAssign::NUM_TYPES; ++nType)
                SetAlphaCategoryFlags(i, nType, bits, bSet);
        }
        return;
    }
    if (nKind < OBJ_TRUNK || nKind > OBJ_GROUP)
        return;
    for (int i = 0; i < GetObjectCount(nKind); ++i) {
        if (CKYObject* pObject = FindObject(CObjSpec(nKind, i, FLD_OBJECT)))
            pObject->SetFlags(bits, bSet);
    }
}

void CVelmorantDoc::SetAllObjectFlags(std::uint32_t bits, bool bSet)
{
    for (int nKind : {OBJ_TRUNK, OBJ_OPTIONS, OBJ_INTERCOM, OBJ_GROUP, OBJ_ALPHA})
        SetObjectFlags(nKind, bSet, bits);
}

void CVelmorantDoc::SetAlphaCategoryFlags(int nIntercom, int nType, std::uint32_t bits, bool bSet)
{
    if (nIntercom < 0 || nIntercom >= GetVisibleIntercoms() || nType < 0 || nType >= CAssign::NUM_TYPES)
        return;
    if (CIntercom* pIntercom = GetIntercom(nIntercom))
        pIntercom->SetTypeFlag(nType, bits, bSet);
}

void CVelmorantDoc::ClearAllAlphaCategoryFlags(std::uint32_t bits)
{
    for (int i = 0; i < GetObjectCount(OBJ_INTERCOM); ++i) {
        if (CIntercom* pIntercom = GetIntercom(i))
            for (int nType = 0; nType < CAssign::NUM_TYPES; ++nType)
                pIntercom->SetTypeFlag(nType, bits, false);
    }
}

bool CVelmorantDoc::IsAlphaCategoryIncluded(int nIntercom, int nType) const
{
    const CIntercom* pIntercom = GetIntercom(nIntercom);
    return pIntercom && (pIntercom->GetTypeFlags(nType) & OBJF_INCLUDED) != 0;
}

void CVelmorantDoc::MarkObjects(int nKind, std::uint32_t mask, std::uint32_t bits)
{
    // The marks of alphas live in their intercoms' type flag words.
    if (nKind == OBJ_ALPHA) {
        MarkAlphaCategories(mask, bits);
        return;
    }
    if (nKind < OBJ_TRUNK || nKind > OBJ_GROUP)
        return;
    for (int i = 0; i < GetObjectCount(nKind); ++i) {
        CKYObject* pObject = FindObject(CObjSpec(nKind, i, FLD_OBJECT));
        if (pObject && pObject->HasFlags(mask))
            pObject->SetFlags(bits, true);
    }
}

void CVelmorantDoc::MarkAlphaCategories(std::uint32_t mask, std::uint32_t bits)
{
    for (int i = 0; i < GetObjectCount(OBJ_INTERCOM); ++i) {
        CIntercom* pIntercom = GetIntercom(i);
        if (!pIntercom)
            continue;
        for (int nType = 0; nType < CAssign::NUM_TYPES; ++nType) {
            if ((pIntercom->GetTypeFlags(nType) & mask) != 0)
                pIntercom->SetTypeFlag(nType, bits, true);
        }
    }
}

void CVelmorantDoc::MarkAllObjects(std::uint32_t mask, std::uint32_t bits)
{
    for (int nKind : {OBJ_TRUNK, OBJ_OPTIONS, OBJ_INTERCOM, OBJ_GROUP})
        MarkObjects(nKind, mask, bits);
    MarkAlphaCategories(mask, bits);
}

// --- Fillers ---

namespace {

// The named intercoms below the visible ones, by name unless the setting sorts them by number.
std::vector<FillRow> NamedIntercomRows(const CVelmorantDoc& doc)
{
    std::vector<FillRow> rows;
    const int nCount = std::min(GetVisibleIntercoms(), doc.GetObjectCount(OBJ_INTERCOM));
    const int nLength = theKeyvaroConfig().GetAlphaSize();
    for (int i = 0; i < nCount; ++i) {
        QString name = doc.GetIntercomName(i, nLength, true, false);
        if (!name.isEmpty())
            rows.push_back({std::move(name), i});
    }
    if (!theSettings().SortIntercomsByIntercomNumber) {
        std::stable_sort(rows.begin(), rows.end(), [](const FillRow& a, const FillRow& b) {
            return QString::compare(a.text, b.text, Qt::CaseInsensitive) < 0;
        });
    }
    return rows;
}

} // namespace

FillRows CVelmorantDoc::FillIntercomCombo(bool bSelectedItem, bool bAllItem, bool bAnyItem, int nSelect) const
{
    FillRows fill;
    fill.rows = NamedIntercomRows(*this);
    if (bSelectedItem)
        fill.rows.insert(fill.rows.begin(), {vm::LoadString(IDS_SELECTED_INTERCOMS), ITEM_SELECTED});
    if (bAllItem)
        fill.rows.insert(fill.rows.begin(), {vm::LoadString(IDS_ALL_INTERCOMS), ITEM_ALL});
    else if (bAnyItem)
        fill.rows.insert(fill.rows.begin(), {vm::LoadString(IDS_ANY_INTERCOM), ITEM_ALL});
    const auto it = std::find_if(fill.rows.begin(), fill.rows.end(),
                                 [nSelect](const FillRow& row) { return row.data == nSelect; });
    if (it != fill.rows.end())
        fill.select = static_cast<int>(it - fill.rows.begin());
    return fill;
}

FillRows CVelmorantDoc::FillIntercomList(bool bAllItem) const
{
    FillRows fill;
    fill.column = QStringLiteral("Icom");
    fill.rows = NamedIntercomRows(*this);
    if (bAllItem)
        fill.rows.insert(fill.rows.begin(), {vm::LoadString(IDS_ALL_INTERCOMS), ITEM_ALL});
    return fill;
}

FillRows CVelmorantDoc::FillTrunkList() const
{
    FillRows fill;
    fill.column = QStringLiteral("Trunk");
    const int nCount = std::min(theSettings().VisibleTrunks, GetObjectCount(OBJ_TRUNK));
    for (int i = 0; i < nCount; ++i)
        fill.rows.push_back({QStringLiteral("Trunk #%1").arg(i + 1), i});
    return fill;
}

FillRows CVelmorantDoc::FillTypeList(bool bAllItem) const
{
    FillRows fill;
    fill.column = QStringLiteral("Type");
    if (bAllItem)
        fill.rows.push_back({QStringLiteral("All Types"), ITEM_ALL});
    const CKeyvaroConfig& config = theKeyvaroConfig();
    for (int nType = ASSIGN_PP; nType <= ASSIGN_IFBSL; ++nType) {
        if (nType == ASSIGN_UR && !config.HasFlag(CKeyvaroConfig::NewKeyvaro))
            continue;
        if (nType == ASSIGN_IFBSL && !config.HasCapability(CKeyvaroConfig::IFBSLSupport))
            continue;
        fill.rows.push_back({AssignTypeName(nType), nType});
    }
    return fill;
}

// --- Document ---

bool CVelmorantDoc::OnNewDocument()
{
    m_bModified = false;
    return CreateDefaultSetup();
}
