// The link worker's callbacks: what to do after a failed send or receive, how to judge a reply,
// and what to change in a message just before it goes out. Each returns the worker's next step:
// above 0 send again, below 0 read again, 0 go on (drop a failure, accept a reply).
#pragma once

#include "link/message.h"

#include <cstdint>
#include <variant>

class CDEVICEComm;

// A failure, the message about to be sent (which the callback may change), or a completed
// exchange.
using CCallbackNotice = std::variant<const CMsgFail*, CMessage*, const CDualMessage*>;

class CCallback
{
public:
    virtual ~CCallback() = default;
    // Notices of a kind a callback does not take give 0.
    virtual int Handle(const CCallbackNotice& notice) = 0;
};

// The number of times a failed or refused message is tried again, and the larger number for
// console commands.
inline constexpr int LINK_RETRIES = 4;
inline constexpr int LINK_COMMAND_LINE_RETRIES = 8;

// Send and receive failures on a serial link: a time-out is tried again at once, any other failure
// after a pause; when the retries are used up the link goes back to connecting.
class CDCError final : public CCallback
{
public:
    explicit CDCError(CDEVICEComm& owner) : m_owner(owner) {}
    int Handle(const CCallbackNotice& notice) override;

    // Worker thread (and Open before the worker starts).
    void SetRetryCount(int count) { m_retries = count; }
    int GetRetryCount() const { return m_retries; }

private:
    CDEVICEComm& m_owner;
    int m_retries = LINK_RETRIES;
};

// Send and receive failures on a UDP link: a time-out is tried again, anything else loses the
// session at once; a session that cannot be opened, or a link whose time-outs persist, turns to
// the partner unit.
class CUDPError final : public CCallback
{
public:
    explicit CUDPError(CDEVICEComm& owner) : m_owner(owner) {}
    int Handle(const CCallbackNotice& notice) override;

    // Worker thread.
    void SetRetryCount(int count) { m_retries = count; }
    int GetRetryCount() const { return m_retries; }
    void ClearSwitchedOnce() { m_switchedOnce = false; }

private:
    CDEVICEComm& m_owner;
    int m_retries = 0;
    bool m_switchedOnce = false;
};

// Judges each reply: a reply to another message is skipped, a handover or an unknown session
// sends the link back to opening a session, and a refused message is sent again a few times
// before the user is asked.
class CDCVerify final : public CCallback
{
public:
    explicit CDCVerify(CDEVICEComm& owner) : m_owner(owner) {}
    int Handle(const CCallbackNotice& notice) override;

private:
    CDEVICEComm& m_owner;
    int m_resends = LINK_RETRIES;
};

// Before each send (resends too): turns a memory message for the partner unit towards the partner
// and stamps the clock of MT_SET_CLOCK.
class CDCUpdate final : public CCallback
{
public:
    explicit CDCUpdate(CDEVICEComm& owner) : m_owner(owner) {}
    int Handle(const CCallbackNotice& notice) override;

private:
    CDEVICEComm& m_owner;
};

// Stands in for the failure and verify callbacks during one exchange with the partner unit, and
// turns the link back to the active unit when that exchange ends, whichever way.
class CDCIgnoreFlop final : public CCallback
{
public:
    explicit CDCIgnoreFlop(CDEVICEComm& owner) : m_owner(owner) {}
    int Handle(const CCallbackNotice& notice) override;

    // The codec's address word while the partner is addressed.
    void SetSavedAddress(std::uint16_t address) { m_savedAddress = address; }
    std::uint16_t GetSavedAddress() const { return m_savedAddress; }

private:
    CDEVICEComm& m_owner;
    std::uint16_t m_savedAddress = CMessage::NoAddress;
};
