// UI services for tests: records every message and answers from a script.
#pragma once

#include "platform/uiservices.h"

#include <QList>
#include <QStringList>
#include <functional>

namespace vm::test {

class CFakeUiServices final : public IUiServices
{
public:
    struct Shown
    {
        QString text;
        MsgButtons buttons;
        MsgIcon icon;
        unsigned int helpId;
    };

    MsgResult MessageBox(const QString& text, MsgButtons buttons, MsgIcon icon, unsigned int helpId) override
    {
        shown.append({text, buttons, icon, helpId});
        return answers.isEmpty() ? defaultAnswer : answers.takeFirst();
    }
    void BeginWaitCursor() override { ++waitDepth, ++waitCount; }
    void EndWaitCursor() override { --waitDepth; }
    void Beep() override { ++beeps; }
    void PumpWaitingMessages() override
    {
        ++pumps;
        if (onPump)
            onPump();
    }

    QStringList Texts() const
    {
        QStringList t;
        for (const Shown& s : shown)
            t.append(s.text);
        return t;
    }

    QList<Shown> shown;
    QList<MsgResult> answers;
    MsgResult defaultAnswer = MsgResult::Ok;
    int waitDepth = 0;
    int waitCount = 0;
    int beeps = 0;
    int pumps = 0;
    // Runs in every pump (a test that needs the real pump of a synchronous wait installs it).
    std::function<void()> onPump;
};

// Installs a fresh fake for the scope and gives access to it.
class CScopedFakeUi
{
public:
    CScopedFakeUi()
    {
        auto fake = std::make_unique<CFakeUiServices>();
        m_fake = fake.get();
        SetUiServices(std::move(fake));
    }
    ~CScopedFakeUi() { SetUiServices(nullptr); }
    CScopedFakeUi(const CScopedFakeUi&) = delete;
    CScopedFakeUi& operator=(const CScopedFakeUi&) = delete;
    CFakeUiServices* operator->() const { return m_fake; }
    CFakeUiServices& operator*() const { return *m_fake; }

private:
    CFakeUiServices* m_fake;
};

} // namespace vm::test
