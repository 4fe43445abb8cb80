// The request managers of intercom and group data. Intercom-wide data travels in one request for
// all intercoms; extended status, error clearing and allocation clearing go one intercom at a time.
#pragma once

#include "link/requests/requestmgr.h"

// MT_GET_ICOM_BAUD for all intercoms.
class CIcomBaudMgr final : public CRequestMgr
{
public:
    bool BuildRequest(CMessage& message, const CRequestContext& context) override;
};

// MT_GET_ICOM_PORT for all intercoms.
class CIcomPortMgr final : public CRequestMgr
{
public:
    bool BuildRequest(CMessage& message, const CRequestContext& context) override;
};

// MT_GET_NAMES of the intercom names of one width (4, 6, 8 or 16 = wide) for all intercoms. A width
// the Keyvaro cannot take withdraws everything and builds nothing.
class CIcomNameMgr final : public CRequestMgr
{
public:
    explicit CIcomNameMgr(int nWidth) : m_width(nWidth) {}

    int GetWidth() const;
    void SetWidth(int nWidth);

    bool BuildRequest(CMessage& message, const CRequestContext& context) override;

private:
    int m_width;
};

// With EnhancedStatus MT_GET_ICOM_STATUS_EXT for the cursor intercom; otherwise MT_GET_PORT_STATUS
// of the intercom ports for all intercoms.
class CIcomStatusMgr final : public CRequestMgr
{
public:
    bool BuildRequest(CMessage& message, const CRequestContext& context) override;
};

// MT_GET_PORT_ERRORS of the intercom ports for all intercoms.
class CIcomErrorsMgr final : public CRequestMgr
{
public:
    bool BuildRequest(CMessage& message, const CRequestContext& context) override;
};

// MT_CLEAR_PORT_ERRORS of the cursor intercom's port.
class CClearIcomErrorsMgr final : public CRequestMgr
{
public:
    bool BuildRequest(CMessage& message, const CRequestContext& context) override;
};

// MT_CLEAR_ALLOCATIONS: one request for every intercom (intercom 31) when all are pending, else
// the cursor intercom.
class CClearAllocationsMgr final : public CRequestMgr
{
public:
    bool BuildRequest(CMessage& message, const CRequestContext& context) override;
};

// MT_GET_ICOM_GROUPS for all groups.
class CIcomGroupMgr final : public CRequestMgr
{
public:
    bool BuildRequest(CMessage& message, const CRequestContext& context) override;
};
