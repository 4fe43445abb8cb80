// SIGTERM and SIGINT as a request to close: the handler only writes the signal number to a pipe,
// and a socket notifier hands it to the UI thread, where the program closes as it does on a close
// of its window (the link's goodbye, the settings saved) but without asking.
#pragma once

#include <QObject>
#include <array>
#include <csignal>

class QSocketNotifier;

class CTerminationSignals final : public QObject
{
    Q_OBJECT

public:
    // Installs the handlers; the ones found are put back when the object goes. Only one may exist
    // at a time.
    explicit CTerminationSignals(QObject* parent = nullptr);
    ~CTerminationSignals() override;
    CTerminationSignals(const CTerminationSignals&) = delete;
    CTerminationSignals& operator=(const CTerminationSignals&) = delete;

    // The handlers are in place.
    bool IsInstalled() const { return m_bInstalled; }

Q_SIGNALS:
    // On the UI thread, once per signal received.
    void Received(int nSignal);

private:
    void OnReadable();

    static constexpr std::array<int, 2> kSignals = {SIGTERM, SIGINT};
    std::array<struct sigaction, kSignals.size()> m_previous{};
    QSocketNotifier* m_pNotifier = nullptr;
    bool m_bInstalled = false;
};
