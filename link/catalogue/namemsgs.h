// The name messages: intercom names of the four lengths and the alphas of each category, read with
// MT_GET_NAMES and sent with MT_SET_NAMES.
#pragma once

#include "link/catalogue/namesel.h"
#include "link/message.h"
#include "model/keyvaroconfig.h"

#include <QString>
#include <QStringList>
#include <span>

struct KYNamesRequest
{
    int Intercom = 0; // 0 for the intercom names
    KYNameSelector Selector;
};

struct KYNamesReply
{
    KYNamesRequest Request;
    // The number of names the Keyvaro holds for the selection.
    int Total = 0;
    // The names of indexes Request.Selector.Start onwards, each at the width of the size code.
    QStringList Names;

    bool IsIntercomNames() const { return Request.Selector.Category == kNameCategoryIntercoms; }
    // The alpha category (assignment type) of the selection; -1 for the intercom names.
    int AlphaCategory() const;
    // The intercom name length of the size code: 4, 6, 8 or 16.
    int NameLength() const { return NameLengthOfSizeCode(Request.Selector.SizeCode); }
    // The selection holds nothing beyond the requested block: the total is 0 or the block reaches it.
    bool EndsSelection() const;
};

// An intercom name to send.
struct KYNameChange
{
    int Intercom = 0;
    QString Name;
};

// MT_GET_NAMES as it stands: category codes 0-8, size codes 0-4, count 1-1023 and the block
// within the 10-bit indexes; intercom names (category 7) from intercom 0, index 0, at most 31. An
// alpha selection names an intercom 0-30. False for anything else.
bool BuildGetNames(CMessage& message, const KYNamesRequest& request);
bool ReadGetNamesRequest(const CMessage& request, KYNamesRequest& out);

// The names of length 4, 6, 8 or 16 of all numIntercoms intercoms (1-31); false when the Keyvaro
// cannot take that length (NameSizeCodeFor).
bool BuildGetIntercomNames(CMessage& message, int nLength, int numIntercoms, const CKeyvaroConfig& config);
// The next block of alphas of one category and intercom from index start, of the configuration's
// alpha size. Returns the number of alphas asked for; 0, with nothing built, when the category is
// not enabled, the size cannot be asked for, the intercom is not 0-30 or start has reached the
// 10-bit limit (the selection then counts as read to its end). A block never runs past that limit.
int BuildGetAlphas(CMessage& message, int intercom, int nCategory, int start, const CKeyvaroConfig& config);

// The reply must hold the total and exactly the entries from the start up to the smaller of the
// block's end and the total.
bool ReadNamesReply(const CMessage& request, const CMessage& reply, KYNamesReply& out);

// The changed names of length 4, 6, 8 or 16 of numIntercoms intercoms (1-31): one entry per change,
// each intercom below numIntercoms at most once, at least one. False when the Keyvaro cannot take
// that length or the changes do not fit.
bool BuildSetIntercomNames(CMessage& message, int nLength, int numIntercoms,
                           std::span<const KYNameChange> changes, const CKeyvaroConfig& config);
