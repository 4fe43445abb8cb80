// The alpha collection: alphas enter and leave the document's map here, and their intercoms'
// lists follow.

#include "model/hints.h"
#include "model/keyvaroconfig.h"
#include "model/velmorantdoc.h"

#include <new>
#include <vector>

namespace {

QString TrimRight(const QString& text)
{
    qsizetype n = text.size();
    while (n > 0 && text.at(n - 1).isSpace())
        --n;
    return text.left(n);
}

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
    const QString trimmed = TrimRight(name);

    if (!trimmed.isEmpty()) {
        auto it = m_alphas.find(k);
        const bool bNew = it == m_alphas.end();
        if (bNew) {
            it = m_alphas.emplace(k, std::make_unique<CAlpha>()).first;
            SyncNumAlphas();
        }
        CAlpha* pAlpha = it->second.get();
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
