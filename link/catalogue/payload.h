// Cursors over message data. The writer fills a request in place and finishes it only when every
// field fitted; the reader takes a reply's fields in order and never reads past the data it was
// given: a read beyond the end yields zeros and marks the reader failed.
#pragma once

#include "link/message.h"
#include "model/assign.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

class CPayloadWriter
{
public:
    explicit CPayloadWriter(CMessage& message) : m_message(message) {}

    void U8(unsigned value);
    void U16(unsigned value);
    void U32(std::uint32_t value);
    void Ref(const CAssign& ref);
    // A bit map over nItems items with the listed items set (each below nItems); (nItems + 7) / 8
    // bytes, least significant bit first.
    void BitMap(std::size_t nItems, std::span<const int> items);
    // The next n bytes, to be filled by the caller; empty (and the writer failed) when they do not fit.
    std::span<unsigned char> Field(std::size_t n);

    bool Ok() const { return m_ok; }
    std::size_t Size() const { return m_pos; }
    // Sets the message's type and data length; false (type and length unchanged) when a field did
    // not fit.
    bool Finish(std::uint32_t type);

private:
    CMessage& m_message;
    std::size_t m_pos = 0;
    bool m_ok = true;
};

class CPayloadReader
{
public:
    explicit CPayloadReader(std::span<const unsigned char> data) : m_data(data) {}

    std::uint8_t U8();
    std::uint16_t U16();
    std::int16_t I16() { return static_cast<std::int16_t>(U16()); }
    std::uint32_t U32();
    CAssign Ref();
    // The next n bytes; empty (and the reader failed) when fewer remain.
    std::span<const unsigned char> Field(std::size_t n);

    bool Ok() const { return m_ok; }
    std::size_t Remaining() const { return m_ok ? m_data.size() - m_pos : 0; }
    // Every field was there and nothing is left over.
    bool AtEnd() const { return m_ok && m_pos == m_data.size(); }

private:
    std::span<const unsigned char> m_data;
    std::size_t m_pos = 0;
    bool m_ok = true;
};

// A request without data bytes.
inline void BuildNoData(CMessage& message, std::uint32_t type)
{
    message.SetType(type);
    message.SetDataLength(0);
}

// The changes of a SET message in ascending order of their items, and the items' offsets from first
// for its bit map. False when an item lies outside first..first + n - 1 or comes twice.
template <typename T, typename Item>
bool SortChanges(std::span<const T> changes, Item item, int first, int n, std::vector<const T*>& sorted,
                 std::vector<int>& offsets)
{
    sorted.clear();
    offsets.clear();
    for (const T& change : changes) {
        const int i = std::invoke(item, change);
        if (i < first || i - first >= n)
            return false;
        sorted.push_back(&change);
    }
    std::ranges::sort(sorted, {}, [&item](const T* change) { return std::invoke(item, *change); });
    for (const T* change : sorted) {
        const int offset = std::invoke(item, *change) - first;
        if (!offsets.empty() && offsets.back() == offset)
            return false;
        offsets.push_back(offset);
    }
    return true;
}
