/*
 * Keeps the one user interface service of the process and answers quietly until another is
 * installed. SetUiServices destroys the service it replaces, so a reference from UiServices must
 * not be kept across it.
 */
#include "platform/uiservices.h"

namespace {

class CQuietUiServices final : public IUiServices
{
public:
    MsgResult MessageBox(const QString& text, MsgButtons buttons, MsgIcon, unsigned int) override
    {
        qWarning("%s", qPrintable(text));
        switch (buttons) {
        case MsgButtons::Ok:
        case MsgButtons::OkCancel:
            return MsgResult::Ok;
        case MsgButtons::YesNo:
        case MsgButtons::YesNoCancel:
            return MsgResult::Yes;
        case MsgButtons::RetryCancel:
            return MsgResult::Retry;
        case MsgButtons::AbortRetryIgnore:
            return MsgResult::Abort;
        }
        return MsgResult::Ok;
    }
    void BeginWaitCursor() override {}
    void EndWaitCursor() override {}
    void Beep() override {}
    void PumpWaitingMessages() override {}
};

std::unique_ptr<IUiServices>& Slot()
{
    // Built at the first call, so it is ready for static initialisers elsewhere too.
    static std::unique_ptr<IUiServices> services = std::make_unique<CQuietUiServices>();
    return services;
}

} // namespace

IUiServices& UiServices()
{
    return *Slot();
}

void SetUiServices(std::unique_ptr<IUiServices> services)
{
    // Null brings the quiet service back, so UiServices has an object to return.
    Slot() = services ? std::move(services) : std::make_unique<CQuietUiServices>();
}
