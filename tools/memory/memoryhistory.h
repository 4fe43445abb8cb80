// What the memory examiner computes without a window: the goto history of eleven addresses kept in
// the screen's context, the page moves of the stepping keys and the address that four selected
// bytes form.
//
// The history lives in the memory screen's context: word 0 holds the index (1..11) of the entry
// that is the current address in its low byte and the number of entries kept in the next byte;
// words 1..11 hold the entries, the most recent first. Every 32-bit value is an address (0xFFFFFFFF
// too), so an empty entry is told by the count, never by its value. A fresh context (every word
// -1) has no entry and stands for address 0.
#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <span>

class CContext;

class CMemoryGotoHistory
{
public:
    static constexpr int kEntries = 11;

    explicit CMemoryGotoHistory(CContext& context) : m_context(context) {}

    int GetCount() const;
    // 1..11; 1 while there is no entry.
    int GetCurrentIndex() const;
    // The address of entry 1..count; 0 for any other index.
    std::uint32_t GetEntry(int index) const;
    // The current entry's address; 0 while there is none.
    std::uint32_t GetCurrentAddress() const;
    // The index of the entry holding address; 0 when none does.
    int Find(std::uint32_t address) const;

    // Records address as the current one: an entry that holds it already only becomes current;
    // otherwise the entries newer than the current one are dropped (the oldest one when the
    // history is full and the current one is the newest), and address becomes entry 1.
    void Add(std::uint32_t address);

private:
    void Store(int count, int index);

    CContext& m_context;
};

// The page address a stepping key moves to from address (PgUp/PgDn a page, Up/Down a row when the
// focus is in the first or last row, or always with Alt, Left/Right a byte with Alt only); nothing
// when the key is not handled. focusRow is the focus cell's row, 0..15. Moves stop at 0 and
// 0xFFFFFFFF: the page never wraps round the top of the address space.
std::optional<std::uint32_t> SteppedMemoryAddress(std::uint32_t address, int key, bool bAlt, int focusRow);

// The address four byte texts of one row form, left to right: the leftmost is the most
// significant byte, the rightmost with bNewKeyvaro. Nothing unless there are exactly four texts and
// each is a byte in hexadecimal.
std::optional<std::uint32_t> AddressFromByteTexts(std::span<const QString> texts, bool bNewKeyvaro);
