/*
 * The settings travel in both directions as one fixed-size image, so a reply has its type and
 * length checked before CSNMPConfig decodes it.
 */
#include "link/catalogue/snmpmsgs.h"

#include "link/catalogue/payload.h"
#include "link/msgtypes.h"

void BuildGetSNMPConfig(CMessage& message)
{
    BuildNoData(message, MT_GET_SNMP_CONFIG);
}

void BuildSetSNMPConfig(CMessage& message, const CSNMPConfig& config)
{
    // Encoding can clear the marks; a copy keeps the caller's.
    CSNMPConfig copy = config;
    CPayloadWriter w(message);
    copy.Encode(w.Field(kSNMPImageSize).first<kSNMPImageSize>(), false);
    w.Finish(MT_SET_SNMP_CONFIG);
}

bool ReadSNMPConfigReply(const CMessage& reply, CSNMPConfig& config, bool bMark)
{
    if (reply.GetType() != MT_GET_SNMP_CONFIG || reply.GetDataLength() != kSNMPImageSize)
        return false;
    // Decode has to report the full image size; any other result counts as a failed read.
    return config.Decode(reply.GetData(), bMark) == static_cast<int>(kSNMPImageSize);
}
