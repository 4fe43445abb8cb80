// The request managers of trunk data: definitions and states travel in ranges, modes, inspection
// and summaries one item per request.
#pragma once

#include "link/requests/requestmgr.h"

// MT_GET_TRUNK_DEFS from the cursor to the last pending trunk, at most 50 per request; the whole
// range is withdrawn, trunks in it that were not pending included.
class CTrunkDefsMgr final : public CRequestMgr
{
public:
    bool BuildRequest(CMessage& message, const CRequestContext& context) override;
};

// MT_GET_TRUNK_STATUS likewise, at most 500 per request.
class CTrunkStatusMgr final : public CRequestMgr
{
public:
    bool BuildRequest(CMessage& message, const CRequestContext& context) override;
};

// MT_SET_TRUNK_MODE for the cursor trunk: maintenance (mode 2). Sent only by a maintenance-mode
// send, never by the scheduler.
class CMaintModeMgr final : public CRequestMgr
{
public:
    bool BuildRequest(CMessage& message, const CRequestContext& context) override;
};

// MT_SET_TRUNK_MODE for the cursor trunk: back to normal (mode 0).
class CNormalModeMgr final : public CRequestMgr
{
public:
    bool BuildRequest(CMessage& message, const CRequestContext& context) override;
};

// MT_GET_TRUNK_INSPECT for the cursor trunk.
class CTrunkInspectMgr final : public CRequestMgr
{
public:
    bool BuildRequest(CMessage& message, const CRequestContext& context) override;
};

// The summary of the cursor entry (NumIntercoms + 1 entries): MT_GET_TRUNK_SUMMARY_EXT with
// NewKeyvaro, else MT_GET_TRUNK_SUMMARY.
class CTrunkSummaryMgr final : public CRequestMgr
{
public:
    bool BuildRequest(CMessage& message, const CRequestContext& context) override;
};
