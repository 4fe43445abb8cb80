// Object addresses: an object kind, a slot index and a field id name a setup object or one field.
#pragma once

#include "model/fieldids.h"

// Object kinds.
enum ObjKind : int
{
    OBJ_TRUNK = 1,
    OBJ_OPTIONS = 2,
    OBJ_INTERCOM = 3,
    OBJ_GROUP = 4,
    OBJ_ALPHA = 5,      // index: the alpha key intercom << 24 | type << 16 | index
    OBJ_CONTROLLER = 6, // the Keyvaro itself: 0 active, 1 standby; for memory fields an address
};

// Items of OBJ_CONTROLLER.
inline constexpr int CONTROLLER_ACTIVE = 0;
inline constexpr int CONTROLLER_STANDBY = 1;

class CObjSpec
{
public:
    constexpr CObjSpec() = default;
    constexpr CObjSpec(int kind, int index, int field) : m_nKind(kind), m_nIndex(index), m_nField(field) {}

    friend constexpr bool operator==(const CObjSpec&, const CObjSpec&) = default;

    int m_nKind = 0;
    int m_nIndex = 0;
    int m_nField = FLD_NONE;
};

class CTrunkSpec : public CObjSpec
{
public:
    constexpr CTrunkSpec(int index, int field) : CObjSpec(OBJ_TRUNK, index, field) {}
};

class COptionSpec : public CObjSpec
{
public:
    constexpr explicit COptionSpec(int field) : CObjSpec(OBJ_OPTIONS, 0, field) {}
};

class CIcomSpec : public CObjSpec
{
public:
    constexpr CIcomSpec(int index, int field) : CObjSpec(OBJ_INTERCOM, index, field) {}
};

class CGroupSpec : public CObjSpec
{
public:
    constexpr CGroupSpec(int index, int field) : CObjSpec(OBJ_GROUP, index, field) {}
};

// Fields that no edit may change: no field, the object number, the trunk state and the live
// intercom data (link counters, summaries, status).
bool IsReadOnlyField(int field);

// What an OBJ_CONTROLLER address names.
enum class ControllerItem
{
    None,
    Role,       // "Active" or "Standby"
    CommErrors, // one of the unit's link counters
    Status,     // the unit's composed status text
    MemoryByte, // one byte of the memory window at the address
    MemoryRow,  // the 16-byte row at the address
};
ControllerItem GetControllerItem(const CObjSpec& spec);
