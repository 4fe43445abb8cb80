// An alpha chooser for tests: installs itself for its lifetime and answers from a script.
#pragma once

#include "model/alpha.h"
#include "model/alphachooser.h"

#include <QList>

namespace vm::test {

class CScriptedAlphaChooser final : public IAlphaChooser
{
public:
    CScriptedAlphaChooser() { InstallAlphaChooser(this); }
    ~CScriptedAlphaChooser() override { InstallAlphaChooser(nullptr); }
    CScriptedAlphaChooser(const CScriptedAlphaChooser&) = delete;
    CScriptedAlphaChooser& operator=(const CScriptedAlphaChooser&) = delete;

    Choice SelectAlpha(const QList<CAlpha*>& candidates) override
    {
        QList<CAssign> keys;
        for (const CAlpha* pAlpha : candidates)
            keys.append(pAlpha->GetKey());
        shown.append(keys);
        return answer;
    }

    Choice answer;
    // The keys of the candidates of every question, in order.
    QList<QList<CAssign>> shown;
};

} // namespace vm::test
