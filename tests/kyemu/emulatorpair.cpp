/*
 * Builds two Emulator units from one starting state and moves the active role between them. Start
 * or StartAt brings both up and then links them by address. Handover, Kill and the hook that a
 * unit calls on a handover fault each switch roles through TakeOver. These role changes run under
 * mutex_, so one finishes before the next begins.
 */
#include "kyemu/emulatorpair.h"

#include <utility>

namespace kyemu {

EmulatorPair::EmulatorPair(Preset preset) : EmulatorPair(MakeState(preset)) {}

EmulatorPair::EmulatorPair(const DeviceState& state)
{
    for (int i = 0; i < 2; ++i) {
        DeviceState s = state;
        s.ForgetSessions();
        s.unitState = i == 0 ? UNIT_ACTIVE : UNIT_STANDBY;
        s.hostName = state.hostName + (i == 0 ? QStringLiteral("-a") : QStringLiteral("-b"));
        if (i == 1)
            std::swap(s.memory[0], s.memory[1]); // each unit's own memory first, its partner's second
        units_[static_cast<std::size_t>(i)] = std::make_unique<Emulator>(std::move(s));
    }
    for (int i = 0; i < 2; ++i) {
        // A unit handing over on a fault is standby already; its partner takes over.
        units_[static_cast<std::size_t>(i)]->GetDevice().SetHandoverHook([this, i] {
            std::lock_guard lock(mutex_);
            TakeOver(1 - i);
        });
    }
}

EmulatorPair::~EmulatorPair()
{
    // The hooks capture this and use mutex_ and units_, so both units are stopped and the hooks
    // cleared before those members are destroyed.
    Stop();
    for (auto& unit : units_)
        unit->GetDevice().SetHandoverHook({});
}

bool EmulatorPair::Start(QString* error, std::uint16_t port)
{
    Stop();
    // If the second unit fails after the first is up, Stop takes the first down again, so a failed
    // start does not leave half a pair serving.
    if (!units_[0]->StartUdp(error, port) || !units_[1]->StartUdp(error, port)) {
        Stop();
        return false;
    }
    Link();
    return true;
}

bool EmulatorPair::StartAt(const QString& first, const QString& second, QString* error, std::uint16_t port)
{
    Stop();
    if (!units_[0]->StartUdpAt(first, error, port) || !units_[1]->StartUdpAt(second, error, port)) {
        Stop();
        return false;
    }
    Link();
    return true;
}

void EmulatorPair::Link()
{
    for (std::size_t i = 0; i < 2; ++i) {
        const std::uint32_t partner = units_[1 - i]->UdpAddressValue();
        units_[i]->Update([partner](DeviceState& s) { s.partnerAddress = partner; });
    }
}

void EmulatorPair::Stop()
{
    for (auto& unit : units_)
        unit->Stop();
}

// Takes no lock itself: Handover and Kill call it while they hold mutex_, which is not recursive.
int EmulatorPair::ActiveIndex() const
{
    for (int i = 0; i < 2; ++i) {
        bool active = false;
        units_[static_cast<std::size_t>(i)]->Inspect(
            [&active](const DeviceState& s) { active = s.IsActive(); });
        if (active)
            return i;
    }
    return -1;
}

Emulator& EmulatorPair::Active()
{
    const int a = ActiveIndex();
    return Unit(a < 0 ? 0 : a);
}

Emulator& EmulatorPair::Standby()
{
    const int a = ActiveIndex();
    return Unit(a < 0 ? 1 : 1 - a);
}

// Changes only the named unit, so the caller must have made the other one standby first, or both
// would be active.
void EmulatorPair::TakeOver(int index)
{
    Emulator& from = Unit(1 - index);
    const DeviceState setup = from.State();
    Unit(index).Update([&setup](DeviceState& s) {
        s.MirrorSetupFrom(setup);
        s.BecomeActive();
    });
}

void EmulatorPair::Handover()
{
    std::lock_guard lock(mutex_);
    const int a = ActiveIndex();
    if (a < 0)
        return;
    Unit(a).Update([](DeviceState& s) { s.BecomeStandby(); });
    TakeOver(1 - a);
}

void EmulatorPair::Kill(int index, bool failOver)
{
    std::lock_guard lock(mutex_);
    // Checked turns every index but 1 into 0, so the comparison below uses the same unit that
    // Unit() picks: Kill(5) acts on unit 0.
    const int i = static_cast<int>(Checked(index));
    Unit(i).Kill();
    if (failOver && ActiveIndex() == i) {
        Unit(i).Update([](DeviceState& s) { s.BecomeStandby(); });
        TakeOver(1 - i);
    }
}

void EmulatorPair::Revive(int index, bool keepSessions)
{
    std::lock_guard lock(mutex_);
    Unit(index).Revive(keepSessions);
}

} // namespace kyemu
