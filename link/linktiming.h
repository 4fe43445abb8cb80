// Every time constant of the link in one record. The defaults are the values the link runs with;
// tests shorten them to keep their waits small.
#pragma once

struct LinkTiming
{
    // The worker waits this long for work before it sends an idle poll; so idle polls go out at
    // most once per period and only after a full period of quiet.
    int pollTimeoutMs = 1000;
    // The pause before a serial message is sent again after a failure other than a read time-out.
    int serialErrorPauseMs = 500;
    // The pause before a refused message is sent again once the user chose to retry it.
    int refusalRetryPauseMs = 1000;
    // While the Keyvaro answers within this time, the notices of the replies stored meanwhile go to
    // the user-interface thread as one, with the first message sent this long after the first of
    // them (or before the worker waits).
    int replyNoticeHoldMs = 2;
    // The pause after each MT_UPDATE_STATUS exchange, which paces the polling of the update task.
    int updateStatusPauseMs = 500;
    // How long Close waits for the reply to its goodbye message.
    int goodbyeWaitMs = 1000;
    // The read time-out the link configuration gives a UDP transport.
    int udpReadTimeoutMs = 1000;
    // A unit that does not know the session (or hands over while no partner is known) is asked to
    // open a session again only after this delay, doubled on each refusal up to the maximum.
    int sessionRefusedBackoffMs = 1000;
    int sessionRefusedBackoffMaxMs = 16000;
    // How long the synchronous request form waits for its reply.
    int synchronousRequestMs = 5000;
    // A send session, from the request for control to the release reply, fails once it has taken
    // this long: no reply the Keyvaro gives or withholds leaves the send waiting for ever. Room for
    // the commit's busy time and a few control refusals.
    int sendSessionMs = 300000;
    // Once a send has failed, the release of control has this long for its reply, counted from the
    // failure: the deadline that failed the send must not also cut the release short.
    int releaseWaitMs = 30000;
};
