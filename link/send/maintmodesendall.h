// The source of the maintenance-mode commands: the trunk mode changes waiting in the scheduler's
// maintenance and normal mode managers, sent under exclusive control. It sends no setup changes.
#pragma once

#include "link/sendall.h"

class CRequestScheduler;

class CMaintModeSendAll final : public CSendAll
{
public:
    // The scheduler is not owned and must outlive the source.
    explicit CMaintModeSendAll(CRequestScheduler& scheduler);

    // The managers keep their own place: nothing to prepare.
    void Reset() override {}
    // The next MT_SET_TRUNK_MODE to maintenance, then those back to normal; each trunk's request is
    // withdrawn as it is built. False when neither manager has one.
    bool BuildNext(CMessage& message) override;

private:
    CRequestScheduler& m_scheduler;
};
