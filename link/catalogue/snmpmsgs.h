// The Keyvaro's SNMP agent settings, which travel as the 1006-byte configuration image.
#pragma once

#include "link/message.h"
#include "model/snmpconfig.h"

void BuildGetSNMPConfig(CMessage& message);
// The image of the settings; their change marks are left as they are.
void BuildSetSNMPConfig(CMessage& message, const CSNMPConfig& config);
// Exactly one image with a valid CRC, decoded into config with the given mark; on false config is
// left as it was.
bool ReadSNMPConfigReply(const CMessage& reply, CSNMPConfig& config, bool bMark);
