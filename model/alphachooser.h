// Asks the user which of several alphas of one name an entry means. The user interface installs the
// chooser at start-up; tests install fakes.
#pragma once

#include <QList>

class CAlpha;

class IAlphaChooser
{
public:
    // The user's answer: cancelled, or accepted with a row of the candidates (-1: none chosen).
    struct Choice
    {
        bool bAccepted = false;
        int nRow = -1;
    };

    virtual ~IAlphaChooser() = default;

    // Shows the candidates in list order (all carry the name that was typed) and waits for the
    // answer. The list and the alphas stay the caller's.
    virtual Choice SelectAlpha(const QList<CAlpha*>& candidates) = 0;
};

// The installed chooser; null when none is (an entry that matches several alphas is then refused
// without a message). The installer keeps it alive until it installs null. UI thread only.
void InstallAlphaChooser(IAlphaChooser* pChooser);
IAlphaChooser* GetAlphaChooser();
