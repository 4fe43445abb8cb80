/*
 * Maps an address to its four record bytes and back without validating it, so an unset address is
 * stored as FF 0F 0F FF.
 */
#include "model/assign.h"

#include "platform/bytes.h"

CAssign CAssign::Read(std::span<const unsigned char, RECORD_SIZE> bytes)
{
    return CAssign(bytes[0], bytes[1], vm::GetU16BE(bytes.data() + 2));
}

void CAssign::Write(std::span<unsigned char, RECORD_SIZE> bytes) const
{
    bytes[0] = m_intercom;
    bytes[1] = m_type;
    vm::PutU16BE(bytes.data() + 2, m_index);
}
