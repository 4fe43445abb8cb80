// Whether the setup document holds what an emulated Keyvaro holds: trunks, intercoms, groups,
// options and (optionally) alphas and the status the unit reports, as an upload leaves them.
#pragma once

#include "kyemu/devicestate.h"
#include "model/keyvaroconfig.h"
#include "model/kyobject.h"
#include "model/velmorantdoc.h"

#include <QString>
#include <QStringList>

namespace linktest {

// Strips blanks from the right end only, on its own copy of the string: a name made up of blanks
// becomes empty, and leading blanks survive. The comparisons below need it so that a padded name
// and a trimmed one count as equal.
inline QString TrimRight(QString text)
{
    while (!text.isEmpty() && text.back() == QLatin1Char(' '))
        text.chop(1);
    return text;
}

// The emulator's reference as the program holds it.
inline CAssign ToAssign(const kyemu::ResourceRef& ref)
{
    // A code without a counterpart keeps NO_TYPE: 7 and everything from 9 up fall through both
    // branches. Codes 0 to 6 mean the same on both sides, and 8 becomes ASSIGN_IFBSL.
    int type = CAssign::NO_TYPE;
    if (ref.typeCode <= 6)
        type = ref.typeCode;
    else if (ref.typeCode == 8)
        type = ASSIGN_IFBSL;
    return CAssign(ref.intercom, static_cast<std::uint8_t>(type), ref.index);
}

// An emulator's reference: the intercom, the category code on the wire and the index.
inline kyemu::ResourceRef EmulatorRef(int intercom, int typeCode, int index)
{
    // The code goes in untranslated, so an IFBSL reference needs typeCode 8. The casts cut
    // silently, to 8 bits for the intercom and the code and to 16 bits for the index.
    kyemu::ResourceRef ref;
    ref.intercom = static_cast<std::uint8_t>(intercom);
    ref.typeCode = static_cast<std::uint8_t>(typeCode);
    ref.index = static_cast<std::uint16_t>(index);
    return ref;
}

inline int AlphaTypeOfCode(int categoryCode)
{
    // Unlike ToAssign, this passes a code it does not know through unchanged instead of turning it
    // into NO_TYPE.
    return categoryCode == 8 ? ASSIGN_IFBSL : categoryCode;
}

// Where the document and the emulator disagree (at most a dozen places); empty when they agree.
// withStatus compares the trunk states, the intercoms' link status, the firmware and the COM port
// range as well.
inline QStringList SetupDifferences(const CVelmorantDoc& doc, const kyemu::DeviceState& s, bool withAlphas,
                                    bool withStatus = false)
{
    QStringList out;
    const auto check = [&out](bool same, const QString& what) {
        // The comparisons go on after the twelfth entry; only the recording stops.
        if (!same && out.size() < 12)
            out.append(what);
    };
    check(doc.GetObjectCount(OBJ_TRUNK) == s.NumTrunks(), QStringLiteral("trunk count"));
    check(doc.GetObjectCount(OBJ_INTERCOM) == s.NumIntercoms(), QStringLiteral("intercom count"));
    check(doc.GetObjectCount(OBJ_GROUP) == s.NumGroups(), QStringLiteral("group count"));
    // The loops below index the document by the emulator's counts and dereference what its getters
    // return, so they must not run while the counts differ.
    if (!out.isEmpty())
        return out;

    for (int t = 0; t < s.NumTrunks(); ++t) {
        const kyemu::Trunk& k = s.trunks[static_cast<std::size_t>(t)];
        const QString at = QStringLiteral("trunk %1 ").arg(t);
        check(*doc.GetTrunkEnd(t, true) == ToAssign(k.end1), at + QStringLiteral("end 1"));
        check(*doc.GetTrunkEnd(t, false) == ToAssign(k.end2), at + QStringLiteral("end 2"));
        check(*doc.GetTrunkFixedAssign(t, true) == ToAssign(k.fixed1), at + QStringLiteral("fixed 1"));
        check(*doc.GetTrunkFixedAssign(t, false) == ToAssign(k.fixed2), at + QStringLiteral("fixed 2"));
        // The document gives 0 or 1 and the emulator a bit in its flags, so the bit is first
        // brought to 0 or 1.
        check(doc.GetTrunkFixed(t) == ((k.flags & kyemu::TRUNK_FIXED) ? 1 : 0), at + QStringLiteral("fixed"));
        check(doc.GetTrunkCascadable(t) == ((k.flags & kyemu::TRUNK_CASCADABLE) ? 1 : 0),
              at + QStringLiteral("cascadable"));
        if (withStatus)
            check(doc.GetTrunk(t)->GetState() == k.state, at + QStringLiteral("state"));
    }
    for (int i = 0; i < s.NumIntercoms(); ++i) {
        const kyemu::Intercom& k = s.intercoms[static_cast<std::size_t>(i)];
        const QString at = QStringLiteral("intercom %1 ").arg(i);
        check(doc.GetIntercomName(i, 4, true, false) == TrimRight(k.name4), at + QStringLiteral("name 4"));
        check(doc.GetIntercomName(i, 6, true, false) == TrimRight(k.name6), at + QStringLiteral("name 6"));
        check(doc.GetIntercomName(i, 8, true, false) == TrimRight(k.name8), at + QStringLiteral("name 8"));
        check(doc.GetIntercomName(i, 16, true, false) == TrimRight(k.nameWide),
              at + QStringLiteral("wide name"));
        check(doc.GetIntercomBaudRate(i) == k.baudIndex, at + QStringLiteral("baud rate"));
        // The emulator keeps "no port" as the byte 255, the document as -1.
        check(doc.GetIntercomComPort(i) == (k.comPort == 255 ? -1 : k.comPort),
              at + QStringLiteral("COM port"));
        if (withStatus) {
            const CCommStat& stat = doc.GetIntercom(i)->GetCommStat();
            // Six fields share one entry, so a difference in any of them reads just "status". OK
            // is compared as yes or no with bit 0 of the flags.
            check((stat.OK != 0) == ((k.status.flags & 1) != 0) && stat.TypeCode == k.status.code &&
                      stat.Size == k.status.value && stat.Extra1 == k.status.pairByte &&
                      stat.Extra2 == k.status.pairWord && stat.Text == k.status.text,
                  at + QStringLiteral("status"));
        }
    }
    for (int g = 0; g < s.NumGroups(); ++g) {
        const kyemu::Group& k = s.groups[static_cast<std::size_t>(g)];
        check(doc.GetGroupName(g, true) == TrimRight(k.name), QStringLiteral("group %1 name").arg(g));
        check(doc.GetGroupMembers(g) == k.Members(), QStringLiteral("group %1 members").arg(g));
    }
    // Minutes on the wire without the AllocInSeconds setting.
    check(doc.GetAllocationTimeout() == (s.options.allocationTimeoutSeconds + 59) / 60,
          QStringLiteral("time-out"));
    check(doc.GetAutoClearAllocations() == s.options.autoClearAllocations, QStringLiteral("auto clear"));
    check(doc.GetDynamicAllocationMode() == s.options.dynamicAllocationMode, QStringLiteral("dynamic mode"));
    check(doc.GetWaitForTalkKeyMode() == s.options.waitForTalkKeyMode, QStringLiteral("talk key mode"));

    if (withAlphas) {
        // Counts what the emulator holds across all its keys, for the comparison of the totals
        // after the loop.
        int total = 0;
        for (const auto& [key, names] : s.alphas) {
            const auto [ic, code] = key;
            for (int i = 0; i < names.size(); ++i) {
                ++total;
                const CAlpha* alpha = doc.GetAlpha(CAssign(static_cast<std::uint8_t>(ic),
                                                           static_cast<std::uint8_t>(AlphaTypeOfCode(code)),
                                                           static_cast<std::uint16_t>(i))
                                                       .GetKey());
                // An alpha the document lacks gives a null pointer and counts as a difference.
                // Only the first four characters of the emulator's name take part.
                check(alpha && TrimRight(alpha->GetName()) == names.at(i).left(4),
                      QStringLiteral("alpha %1/%2/%3").arg(ic).arg(code).arg(i));
            }
        }
        // The loop above cannot see an alpha that the document has and the emulator has not; the
        // totals can.
        check(doc.GetAlphaCount() == total,
              QStringLiteral("alpha count %1 of %2").arg(doc.GetAlphaCount()).arg(total));
    }
    if (withStatus) {
        check(doc.GetFirmwareVersion() == s.firmwareVersion, QStringLiteral("firmware"));
        // This range comes from the global configuration, not from doc, so the outcome depends on
        // that shared record too. The last port is inclusive: first 1 with 16 ports ends at 16.
        check(theKeyvaroConfig().GetFirstComPort() == s.firstComPort &&
                  theKeyvaroConfig().GetLastComPort() == s.firstComPort + s.numComPorts - 1,
              QStringLiteral("COM port range"));
    }
    return out;
}

} // namespace linktest
