// A send source: the messages of one send session, built on the user-interface thread when the
// link asks for them.
#pragma once

#include "link/message.h"

class CSendAll
{
public:
    virtual ~CSendAll() = default;

    // Prepares a new walk over the source.
    virtual void Reset() = 0;
    // Fills the next message; false when the source is exhausted.
    virtual bool BuildNext(CMessage& message) = 0;
};
