/*
 * Keeps the goto history as packed words in the screen's context and does the address arithmetic
 * for stepping keys and selected bytes. The history object holds only a reference to the context,
 * so separate objects on one context see the same entries. Add changes the entry words first and
 * then calls Store, which writes the packed count and index and blanks the unused words.
 */
#include "tools/memory/memoryhistory.h"

#include "model/context.h"

#include <Qt>
#include <algorithm>
#include <limits>

namespace {
constexpr int kIndexMask = 0xFF;
// Three entries with the second one current are stored as 0x0302.
constexpr int kCountShift = 8;
constexpr std::uint32_t kTop = std::numeric_limits<std::uint32_t>::max();
constexpr std::uint32_t kPage = 256;
constexpr std::uint32_t kRow = 16;
constexpr int kLastRow = 15;

std::uint32_t Up(std::uint32_t address, std::uint32_t by)
{
    // Compared by subtraction because the sum could wrap: 0xFFFFFFF8 plus 16 gives 0xFFFFFFFF.
    return address > kTop - by ? kTop : address + by;
}

std::uint32_t Down(std::uint32_t address, std::uint32_t by)
{
    // Stops at 0: 0x80 less 256 gives 0.
    return address < by ? 0 : address - by;
}
} // namespace

int CMemoryGotoHistory::GetCount() const
{
    const int word = m_context.m_state[0];
    if (word < 0)
        return 0;
    // The clamp keeps indexes within the entry words whatever the stored byte holds.
    return std::clamp((word >> kCountShift) & kIndexMask, 0, kEntries);
}

int CMemoryGotoHistory::GetCurrentIndex() const
{
    const int word = m_context.m_state[0];
    if (word < 0)
        return 1;
    // The upper bound is at least 1, since clamp needs its bounds in order even with no entries.
    return std::clamp(word & kIndexMask, 1, std::max(GetCount(), 1));
}

std::uint32_t CMemoryGotoHistory::GetEntry(int index) const
{
    if (index < 1 || index > GetCount())
        return 0;
    return static_cast<std::uint32_t>(m_context.m_state[static_cast<std::size_t>(index)]);
}

std::uint32_t CMemoryGotoHistory::GetCurrentAddress() const
{
    return GetEntry(GetCurrentIndex());
}

int CMemoryGotoHistory::Find(std::uint32_t address) const
{
    for (int k = 1; k <= GetCount(); ++k) {
        // Add never stores an address twice, so the first match is the only one.
        if (GetEntry(k) == address)
            return k;
    }
    return 0;
}

void CMemoryGotoHistory::Store(int count, int index)
{
    m_context.m_state[0] = (count << kCountShift) | index;
    for (int k = count + 1; k <= kEntries; ++k)
        m_context.m_state[static_cast<std::size_t>(k)] = -1;
}

void CMemoryGotoHistory::Add(std::uint32_t address)
{
    int count = GetCount();
    // Find's 0 for no match reads as false here. A known address keeps its place and only the
    // index moves.
    if (const int k = Find(address)) {
        Store(count, k);
        return;
    }
    auto& words = m_context.m_state;
    const int current = GetCurrentIndex();
    if (current <= 1) {
        // Everything moves one place older; the oldest goes when the history is full.
        for (int k = kEntries; k >= 2; --k)
            words[static_cast<std::size_t>(k)] = words[static_cast<std::size_t>(k - 1)];
        count = std::min(count + 1, kEntries);
    } else {
        // The entries newer than the current one are dropped; the current one becomes entry 2.
        const int kept = count - current + 1;
        for (int k = 0; k < kept; ++k)
            words[static_cast<std::size_t>(2 + k)] = words[static_cast<std::size_t>(current + k)];
        count = kept + 1;
    }
    words[1] = static_cast<int>(address);
    Store(count, 1);
}

std::optional<std::uint32_t> SteppedMemoryAddress(std::uint32_t address, int key, bool bAlt, int focusRow)
{
    switch (key) {
    case Qt::Key_PageUp:
        return bAlt ? std::nullopt : std::optional(Down(address, kPage));
    case Qt::Key_PageDown:
        return bAlt ? std::nullopt : std::optional(Up(address, kPage));
    case Qt::Key_Up:
        // Away from the edge row a plain arrow gives nothing, so the page stays put.
        return bAlt || focusRow == 0 ? std::optional(Down(address, kRow)) : std::nullopt;
    case Qt::Key_Down:
        return bAlt || focusRow == kLastRow ? std::optional(Up(address, kRow)) : std::nullopt;
    case Qt::Key_Left:
        return bAlt ? std::optional(Down(address, 1)) : std::nullopt;
    case Qt::Key_Right:
        return bAlt ? std::optional(Up(address, 1)) : std::nullopt;
    default:
        return std::nullopt;
    }
}

std::optional<std::uint32_t> AddressFromByteTexts(std::span<const QString> texts, bool bNewKeyvaro)
{
    if (texts.size() != 4)
        return std::nullopt;
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        // "00", "40", "12", "30" give 0x00401230 read from the left and 0x30124000 read from the
        // right.
        const QString& text = texts[bNewKeyvaro ? texts.size() - 1 - i : i];
        bool ok = false;
        const uint byte = text.trimmed().toUInt(&ok, 16);
        // An empty text fails the conversion, so a blank cell gives no address.
        if (!ok || byte > 0xFF)
            return std::nullopt;
        value = value * 256 + byte;
    }
    return value;
}
