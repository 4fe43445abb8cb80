#include "model/alpha.h"

#include "platform/bytes.h"
#include "platform/cp1252.h"

#include <algorithm>

namespace {
constexpr std::size_t kNameOffset = CAssign::RECORD_SIZE;
constexpr std::size_t kNameBytes = 8;
constexpr std::size_t kWideNameBytes = 16;
} // namespace

std::size_t CAlpha::ReadRecord(std::span<const unsigned char> rec, bool bMarkModified)
{
    const bool bWide = rec.size() == WIDE_RECORD_SIZE;
    const std::size_t size = bWide ? WIDE_RECORD_SIZE : KY_RECORD_SIZE;
    if (rec.size() < size)
        return 0;
    m_key = CAssign::Read(rec.first<CAssign::RECORD_SIZE>());
    const auto name = rec.subspan(kNameOffset, bWide ? kWideNameBytes : kNameBytes);
    m_name = bWide ? vm::ReadWideLE(name) : vm::FromAnsiUntilNul(name);
    if (bMarkModified)
        SetAllModified();
    return size;
}

std::size_t CAlpha::WriteRecord(std::span<unsigned char> rec, bool bClearModified)
{
    const bool bWide = rec.size() == WIDE_RECORD_SIZE;
    const std::size_t size = bWide ? WIDE_RECORD_SIZE : KY_RECORD_SIZE;
    if (rec.size() < size)
        return 0;
    const auto out = rec.first(size);
    std::fill(out.begin(), out.end(), 0);
    m_key.Write(out.first<CAssign::RECORD_SIZE>());
    if (bWide)
        vm::WriteWideLE(out.subspan(kNameOffset, kWideNameBytes), m_name);
    else
        vm::WriteAnsiFixed(out.subspan(kNameOffset, kNameBytes), m_name);
    if (bClearModified)
        ClearModified();
    return size;
}

bool CAlpha::SetKey(const CAssign& key)
{
    if (key == m_key)
        return false;
    m_key = key;
    return true;
}

bool CAlpha::SetName(const QString& name)
{
    if (name.size() > NAME_WIDTH)
        return false;
    const QString padded = vm::PadToWidth(name, NAME_WIDTH);
    if (padded == m_name)
        return false;
    m_name = padded;
    return true;
}
