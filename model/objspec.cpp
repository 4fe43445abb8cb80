/*
 * Classifies object addresses by comparing ids alone, without looking up the object they name.
 */
#include "model/objspec.h"

bool IsReadOnlyField(int field)
{
    // The range test relies on the live intercom field ids being numbered contiguously between
    // these two.
    return field == FLD_NONE || field == FLD_OBJECT || field == FLD_TRUNK_STATE ||
           (field >= FLD_ICOM_COMM_ERRORS && field <= FLD_ICOM_STATUS_TEXT);
}

ControllerItem GetControllerItem(const CObjSpec& spec)
{
    if (spec.m_nKind != OBJ_CONTROLLER)
        return ControllerItem::None;
    // Memory fields carry an address as the index; every other item names one of the two units.
    if (spec.m_nField == FLD_MEMORY_BYTE)
        return ControllerItem::MemoryByte;
    if (spec.m_nField == FLD_MEMORY_ROW)
        return ControllerItem::MemoryRow;
    // Must follow the memory tests: there the index is an address, and one such as 0x200 would be
    // rejected here.
    if (spec.m_nIndex != CONTROLLER_ACTIVE && spec.m_nIndex != CONTROLLER_STANDBY)
        return ControllerItem::None;
    if (spec.m_nField == FLD_OBJECT)
        return ControllerItem::Role;
    if (spec.m_nField >= FLD_ICOM_COMM_ERRORS && spec.m_nField <= FLD_ICOM_COMM_ERRORS_LAST)
        return ControllerItem::CommErrors;
    if (spec.m_nField == FLD_ICOM_STATUS)
        return ControllerItem::Status;
    return ControllerItem::None;
}
