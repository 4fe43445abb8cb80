// The alpha collection: alphas enter and leave the document's map here, and their intercoms'
// lists follow.

#include "model/hints.h"
#include "model/keyvaroconfig.h"
#include "model/velmorantdoc.h"

#include "platform/bytes.h"
#include "platform/text.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <new>
#include <vector>

namespace {

// The first key past every index of key's intercom and type.
std::uint32_t CategoryEnd(const CAssign& key)
{
    return (key.GetKey() & 0xFFFF0000u) | 0xFFFFu;
}

} // namespace

bool CVelmorantDoc::SetAlpha(const CAssign& key, const QString& name)
{
    // Keys come from files and replies: only resources that can exist are taken.
    if (key.GetType() >= CAssign::NUM_TYPES || key.GetIndex() > MAX_ALPHA_INDEX)
        return false;
    CIntercom* pIntercom = GetIntercom(key.GetIntercom());
    if (!pIntercom)
        return false;
    const std::uint32_t k = key.GetKey();
    const QString trimmed = vm::TrimRight(name);

    if (!trimmed.isEmpty()) {
        auto it = m_alphas.find(k);
        const bool bNew = it == m_alphas.end();
        if (bNew) {
            it = m_alphas.try_emplace(k).first;
            SyncNumAlphas();
        }
        CAlpha* pAlpha = &it->second;
        const bool bNameChanged = pAlpha->SetName(trimmed.left(CAlpha::NAME_WIDTH));
        const bool bKeyChanged = pAlpha->SetKey(key);
        // An alpha already in the map is already listed: a rename need not walk the list.
        if (bNew) {
            try {
                pIntercom->AddAlpha(pAlpha);
            } catch (const std::bad_alloc&) {
                m_alphas.erase(it);
                SyncNumAlphas();
                throw;
            }
        }
        Q_EMIT UpdateAllViews(nullptr, HINT_ALPHA_SET, k);
        return bNameChanged || bKeyChanged;
    }

    // The list entry goes before the alpha it points to.
    const bool bListed = pIntercom->RemoveAlpha(key);
    if (m_alphas.erase(k) != 0)
        SyncNumAlphas();
    Q_EMIT UpdateAllViews(nullptr, HINT_ALPHA_REMOVED, k);
    return bListed;
}

void CVelmorantDoc::LoadAlphas(std::span<const AlphaEntry> alphas)
{
    LoadAlphaNames(alphas.size(), [&](std::size_t i) {
        return std::pair(CAssign::FromKey(alphas[i].first), QStringView(alphas[i].second));
    });
}

void CVelmorantDoc::LoadAlphas(std::span<const CAlpha> alphas)
{
    LoadAlphaNames(alphas.size(),
                   [&](std::size_t i) { return std::pair(alphas[i].GetKey(), alphas[i].GetNameView()); });
}

template <typename Entry> void CVelmorantDoc::LoadAlphaNames(std::size_t nCount, Entry entry)
{
    // The entries ascend, so the map is walked once beside them and every insert has its place.
    auto at = m_alphas.begin();
    try {
        for (std::size_t i = 0; i < nCount; ++i) {
            const auto [key, name] = entry(i);
            if (key.GetType() >= CAssign::NUM_TYPES || key.GetIndex() > MAX_ALPHA_INDEX)
                continue;
            CIntercom* pIntercom = GetIntercom(key.GetIntercom());
            if (!pIntercom)
                continue;
            const std::uint32_t k = key.GetKey();
            while (at != m_alphas.end() && at->first < k)
                ++at;
            const bool bHeld = at != m_alphas.end() && at->first == k;
            const qsizetype nTrimmed = vm::TrimmedSize(name);
            if (nTrimmed == 0) {
                // The list entry goes before the alpha it points to.
                pIntercom->RemoveAlpha(key);
                if (bHeld)
                    at = m_alphas.erase(at);
                continue;
            }
            // SetAlpha's form of the name: without its trailing white space, cut to the width.
            const QStringView stored = name.first(std::min(nTrimmed, CAlpha::NAME_WIDTH));
            if (bHeld) {
                at->second.SetName(stored);
                ++at;
                continue;
            }
            auto it = m_alphas.emplace_hint(at, k, key);
            it->second.SetName(stored);
            try {
                pIntercom->AddAlpha(&it->second);
            } catch (const std::bad_alloc&) {
                m_alphas.erase(it);
                throw;
            }
        }
    } catch (const std::bad_alloc&) {
        SyncNumAlphas();
        Q_EMIT UpdateAllViews(nullptr, HINT_ALPHAS_LOADED, 0);
        throw;
    }
    SyncNumAlphas();
    Q_EMIT UpdateAllViews(nullptr, HINT_ALPHAS_LOADED, 0);
}

std::vector<const CAlpha*> CVelmorantDoc::GetAlphasInKeyOrder() const
{
    std::vector<const CAlpha*> alphas;
    alphas.reserve(m_alphas.size());
    // Keys ascend by intercom, then type, then index: the order of the lists.
    for (const auto& pIntercom : m_intercoms)
        for (int nType = 0; nType < CAssign::NUM_TYPES; ++nType)
            alphas.insert(alphas.end(), pIntercom->GetAlphas(nType).begin(),
                          pIntercom->GetAlphas(nType).end());
    if (alphas.size() == m_alphas.size())
        return alphas;
    // Every alpha held is listed by its intercom; should that ever not hold, the map decides.
    alphas.clear();
    for (const auto& [key, alpha] : m_alphas)
        alphas.push_back(&alpha);
    return alphas;
}

bool CVelmorantDoc::DeleteAlphasFrom(const CAssign& key)
{
    if (m_alphas.empty())
        return false;
    // The intercom that lists the alphas, even when the configuration no longer counts it: no
    // list may keep a pointer to an alpha deleted below.
    const auto nIntercom = static_cast<std::size_t>(key.GetIntercom());
    if (nIntercom < m_intercoms.size())
        m_intercoms[nIntercom]->RemoveAlphasFrom(key);

    // The keys first: a view may change the collection while it is told of a removal.
    std::vector<std::uint32_t> keys;
    for (auto it = m_alphas.lower_bound(key.GetKey()); it != m_alphas.end() && it->first <= CategoryEnd(key);
         ++it)
        keys.push_back(it->first);

    bool bRemoved = false;
    for (const std::uint32_t k : keys) {
        auto node = m_alphas.extract(k);
        if (!node)
            continue;
        bRemoved = true;
        SyncNumAlphas();
        Q_EMIT UpdateAllViews(nullptr, HINT_ALPHA_REMOVED, k);
    }
    return bRemoved;
}

// --- The node pool ---

bool CAlphaNodePool::IsPoolSize(std::size_t bytes, std::size_t alignment) const
{
    return bytes == m_nNodeSize && alignment <= alignof(std::max_align_t);
}

void* CAlphaNodePool::do_allocate(std::size_t bytes, std::size_t alignment)
{
    // The map asks for nodes of one size only: the first request sets it.
    if (m_nNodeSize == 0 && bytes != 0 && alignment <= alignof(std::max_align_t))
        m_nNodeSize = bytes;
    if (!IsPoolSize(bytes, alignment))
        return std::pmr::new_delete_resource()->allocate(bytes, alignment);
    if (m_pFree) {
        FreeNode* p = m_pFree;
        m_pFree = p->next;
        return p;
    }
    constexpr std::size_t kAlign = alignof(std::max_align_t);
    const std::size_t nStride = (std::max(bytes, sizeof(FreeNode)) + kAlign - 1) / kAlign * kAlign;
    if (static_cast<std::size_t>(m_pEnd - m_pNext) < nStride) {
        // Chunks grow with the map, from 64 nodes to 4096.
        const std::size_t nNodes = std::size_t{64} << std::min<std::size_t>(m_chunks.size(), 6);
        auto chunk = std::make_unique_for_overwrite<std::byte[]>(nNodes * nStride);
        m_chunks.push_back(std::move(chunk));
        m_pNext = m_chunks.back().get();
        m_pEnd = m_pNext + nNodes * nStride;
    }
    void* p = m_pNext;
    m_pNext += nStride;
    return p;
}

void CAlphaNodePool::do_deallocate(void* p, std::size_t bytes, std::size_t alignment)
{
    if (!IsPoolSize(bytes, alignment)) {
        std::pmr::new_delete_resource()->deallocate(p, bytes, alignment);
        return;
    }
    m_pFree = ::new (p) FreeNode{m_pFree};
}

void CAlphaNodePool::Release()
{
    m_chunks.clear();
    m_pFree = nullptr;
    m_pNext = nullptr;
    m_pEnd = nullptr;
}
