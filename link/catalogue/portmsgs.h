// Link status and error counters of the Keyvaro's ports (its own link, the intercoms, the standby
// unit's link), and the extended status of one intercom.
#pragma once

#include "link/message.h"
#include "model/statusrecords.h"

#include <QString>
#include <vector>

// The first byte of the port status and error messages.
enum PortClass : int
{
    PORTCLASS_ACTIVE = 0,    // the link of the active Keyvaro itself
    PORTCLASS_INTERCOMS = 1, // the intercom ports
    PORTCLASS_STANDBY = 2,   // the link of the standby Keyvaro
};

struct KYPortRequest
{
    int PortClass = 0;
    int Start = 0;
    int Count = 0;
};

struct KYPortStatusReply
{
    KYPortRequest Request;
    // One record per requested port: OK, the status code and Cur set.
    std::vector<CCommStat> Stats;
};

struct KYPortErrorsReply
{
    KYPortRequest Request;
    std::vector<CCommErrs> Errors;
};

// The reply to MT_GET_ICOM_STATUS_EXT.
struct KYIcomStatusExt
{
    int Intercom = 0;
    int Flags = 0; // bits 0-2: OK, Cur, New
    int Code = 0;
    int Value = 0;
    int Value1 = 0;
    int Value2 = 0;
    QString Text;
};

// Class 1 covers ports 0-30 (start + count at most 31); classes 0 and 2 have the one port 0. False
// for any other class or range.
bool BuildGetPortStatus(CMessage& message, int portClass, int start, int count);
bool BuildGetPortErrors(CMessage& message, int portClass, int start, int count);
// A request of MT_GET_PORT_STATUS or MT_GET_PORT_ERRORS.
bool ReadPortRequest(const CMessage& request, KYPortRequest& out);
// One byte per requested port: bit 7 link OK, bits 6-0 the status code; Cur is set for codes up to
// 8 and 13.
bool ReadPortStatusReply(const CMessage& request, const CMessage& reply, KYPortStatusReply& out);
CCommStat CommStatFromPortByte(unsigned char byte);
// Four bytes per requested port: errors to, errors from, bit-error rate to, bit-error rate from.
bool ReadPortErrorsReply(const CMessage& request, const CMessage& reply, KYPortErrorsReply& out);
// One port of a class, as for the status.
bool BuildClearPortErrors(CMessage& message, int portClass, int index);

// Intercoms 0-30.
bool BuildGetIcomStatusExt(CMessage& message, int intercom);
// At least 8 bytes; the text runs from byte 7 up to its zero byte or the end of the data.
bool ReadIcomStatusExtReply(const CMessage& request, const CMessage& reply, KYIcomStatusExt& out);
