/*
 * Describes each section of a setup file as one row: its name string, the kind and size of its
 * records, and the setter for its slot count. Rows can be walked in order or looked up by section
 * id, and a row's name can be turned into a fixed-size signature record. The table stays constant
 * once built, and one shared instance serves the process.
 */
#include "model/filesigtable.h"

#include "model/alpha.h"
#include "model/group.h"
#include "model/intercom.h"
#include "model/keyvaroconfig.h"
#include "model/kyobject.h"
#include "model/objspec.h"
#include "platform/cp1252.h"
#include "platform/stringtable.h"

// Each row must stand at the index equal to its id, because Find indexes with it:
// SECT_WIDE_GROUP_NAMES is 7, the eighth row. A wide section shares the count setter of its plain
// counterpart.
CFileSigTable::CFileSigTable()
    : m_entries{{
          {SECT_TRUNKS, IDS_SECTION_TRUNKS, SectionContent::Objects, OBJ_TRUNK, KY_RECORD_SIZE, 0,
           &CKeyvaroConfig::SetNumTrunks},
          {SECT_INTERCOMS, IDS_SECTION_INTERCOMS, SectionContent::Objects, OBJ_INTERCOM, KY_RECORD_SIZE, 0,
           &CKeyvaroConfig::SetNumIntercoms},
          {SECT_GROUPS, IDS_SECTION_GROUPS, SectionContent::Objects, OBJ_GROUP, KY_RECORD_SIZE, 0,
           &CKeyvaroConfig::SetNumGroups},
          {SECT_OPTIONS, IDS_SECTION_OPTIONS, SectionContent::Objects, OBJ_OPTIONS, KY_RECORD_SIZE, 1,
           nullptr},
          {SECT_ALPHAS, IDS_SECTION_ALPHAS, SectionContent::Alphas, OBJ_ALPHA, KY_RECORD_SIZE, 0,
           &CKeyvaroConfig::SetNumAlphas},
          {SECT_FILESIGS, IDS_SECTION_FILE_SIGNATURES, SectionContent::FileSigs, 0, SIG_RECORD_SIZE,
           NUM_SIG_SLOTS, nullptr},
          {SECT_WIDE_INTERCOM_NAMES, IDS_SECTION_WIDE_INTERCOM_NAMES, SectionContent::Objects, OBJ_INTERCOM,
           CIntercom::WIDE_RECORD_SIZE, 0, &CKeyvaroConfig::SetNumIntercoms},
          {SECT_WIDE_GROUP_NAMES, IDS_SECTION_WIDE_GROUP_NAMES, SectionContent::Objects, OBJ_GROUP,
           CGroup::WIDE_RECORD_SIZE, 0, &CKeyvaroConfig::SetNumGroups},
          {SECT_WIDE_ALPHAS, IDS_SECTION_WIDE_ALPHAS, SectionContent::Alphas, OBJ_ALPHA,
           CAlpha::WIDE_RECORD_SIZE, 0, &CKeyvaroConfig::SetNumAlphas},
      }}
{}

const FileSigEntry* CFileSigTable::Find(std::uint16_t id) const
{
    return id < m_entries.size() ? &m_entries[id] : nullptr;
}

QByteArray CFileSigTable::SignatureRecord(const FileSigEntry& entry)
{
    QByteArray name = vm::ToAnsi(vm::LoadString(entry.nameId));
    // Padding alone would leave a longer name at full length, so the cut is needed too.
    name.truncate(static_cast<qsizetype>(SIG_RECORD_SIZE));
    return name.leftJustified(static_cast<qsizetype>(SIG_RECORD_SIZE), ' ');
}

const CFileSigTable& theFileSigTable()
{
    static const CFileSigTable table;
    return table;
}
