// The main frame's trunk operations that the trunk screens offer from their commands and context
// menus: each asks the user to confirm the trunk or intercom (preset to the one given, -1 for none)
// and then queues the request. The frame implements it beside its screen host; a host without it
// offers none of them.
#pragma once

class ITrunkOperations
{
public:
    virtual ~ITrunkOperations() = default;
    virtual void SetMaintenanceMode(int trunk) = 0;
    virtual void ClearMaintenanceMode(int trunk) = 0;
    virtual void ClearAllocations(int intercom) = 0;
};
