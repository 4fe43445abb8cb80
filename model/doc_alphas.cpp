// The alpha collection: alphas enter and leave the document's map here, and their intercoms'
// lists follow.

#include "model/hints.h"
#include "model/keyvaroconfig.h"
#include "model/velmorantdoc.h"

#include "platform/bytes.h"
#include "platform/text.h"

#include <algorithm>
#include <new>
#include <vector>

namespace {

// The name an alpha keeps for a text of nTrimmed characters before its trailing blanks: cut to the
// width and padded with blanks. A text already in that form is shared rather than copied (file
// records arrive padded).
QString StoredAlphaName(const QString& text, qsizetype nTrimmed)
{
    constexpr qsizetype kWidth = CAlpha::NAME_WIDTH;
    const qsizetype nKept = std::min(nTrimmed, kWidth);
    if (text.size() == kWidth &&
        std::all_of(text.cbegin() + nKept, text.cend(), [](QChar c) { return c == QLatin1Char(' '); }))
        return text;
    return vm::PadToWidth(text.left(nKept), kWidth);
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
    const QString trimmed = vm::TrimRight(name);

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

void CVelmorantDoc::LoadAlphas(std::span<const AlphaEntry> alphas)
{
    // The entries ascend, so the map is walked once beside them and every insert has its place.
    auto at = m_alphas.begin();
    try {
        for (const auto& [k, name] : alphas) {
            const CAssign key = CAssign::FromKey(k);
            if (key.GetType() >= CAssign::NUM_TYPES || key.GetIndex() > MAX_ALPHA_INDEX)
                continue;
            CIntercom* pIntercom = GetIntercom(key.GetIntercom());
            if (!pIntercom)
                continue;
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
            const QString stored = StoredAlphaName(name, nTrimmed);
            if (bHeld) {
                at->second->SetName(stored);
                ++at;
                continue;
            }
            auto it = m_alphas.emplace_hint(at, k, std::make_unique<CAlpha>(key));
            it->second->SetName(stored);
            try {
                pIntercom->AddAlpha(it->second.get());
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
