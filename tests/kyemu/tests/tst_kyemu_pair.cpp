// An active/standby pair on two loopback addresses: partner addresses, the standby's answer,
// handover, death and revival, as a program's link meets them.
#include "common/testenv.h"
#include "kyemu/emulatorpair.h"
#include "rawpeer.h"

using namespace kyemu;
using kyemu::test::UdpLink;
using vm::test::FromHex;
using vm::test::ToHex;

namespace {

constexpr int kReplyWaitMs = 2000;
constexpr int kSilenceMs = 150;

QByteArray Ipv4Bytes(std::uint32_t address)
{
    return PayloadWriter().U32(address).Data();
}

// "ok", "NAK", "handed over" (address word 0xFFFE, refused), "unknown session" or "none".
QString Ask(UdpLink& link, std::uint16_t type, const QByteArray& payload = {}, int timeoutMs = kReplyWaitMs)
{
    Frame reply;
    if (!link.Exchange(type, payload, reply, timeoutMs))
        return QStringLiteral("none");
    if (reply.address == ADDRESS_HANDED_OVER)
        return reply.flagA && reply.data.isEmpty() ? QStringLiteral("handed over")
                                                   : QStringLiteral("odd 0xFFFE");
    if (reply.flagA)
        return reply.address == ADDRESS_NONE && link.Address() != ADDRESS_NONE
                   ? QStringLiteral("unknown session")
                   : QStringLiteral("NAK");
    return QStringLiteral("ok");
}

} // namespace

class TestKyemuPair : public QObject
{
    Q_OBJECT

    std::unique_ptr<EmulatorPair> pair_;

    std::uint32_t Address(int unit) { return pair_->Unit(unit).UdpAddressValue(); }

private Q_SLOTS:
    void init()
    {
        pair_ = std::make_unique<EmulatorPair>(Preset::Small);
        QString error;
        QVERIFY2(pair_->Start(&error), qPrintable(error));
        QCOMPARE(pair_->ActiveIndex(), 0);
    }

    void cleanup() { pair_.reset(); }

    void partnersKnowEachOther()
    {
        QVERIFY(Address(0) != Address(1));
        QVERIFY(Address(0) >> 24 == 127 && Address(1) >> 24 == 127);
        for (int unit = 0; unit < 2; ++unit) {
            // Asked before any session, as the link does first.
            UdpLink link(Address(unit));
            Frame reply;
            QVERIFY(link.Exchange(MT_GET_PARTNER_ADDRESS, {}, reply));
            QCOMPARE(reply.address, ADDRESS_NONE);
            QCOMPARE(ToHex(reply.data), ToHex(Ipv4Bytes(Address(1 - unit))));
            QCOMPARE(pair_->Unit(unit).State().unitState, unit == 0 ? UNIT_ACTIVE : UNIT_STANDBY);
        }
        QCOMPARE(pair_->Active().UdpAddressValue(), Address(0));
        QCOMPARE(pair_->Standby().UdpAddressValue(), Address(1));
    }

    // The standby hands every session request to its partner, but serves its own memory to a
    // program connected to the active unit.
    void standbyAnswers()
    {
        UdpLink link(Address(1));
        QCOMPARE(Ask(link, MT_UDP_OPEN_SESSION), QStringLiteral("handed over"));
        QVERIFY(pair_->Unit(1).State().sessions.empty());
        link.SetAddress(1);
        QCOMPARE(Ask(link, MT_LINK_CONTROL_UDP, FromHex("9E")), QStringLiteral("handed over"));
        link.SetAddress(ADDRESS_NONE);
        Frame reply;
        QVERIFY(link.Exchange(MT_READ_MEMORY, FromHex("00 00 00 00 00 00 FF"), reply));
        QCOMPARE(reply.data, pair_->Unit(1).State().memory[0].left(MEMORY_WINDOW));
        QVERIFY(reply.data != pair_->Unit(0).State().memory[0].left(MEMORY_WINDOW));

        // An empty answer instead of a refusal, when a test wants that form.
        pair_->Unit(1).Update([](DeviceState& s) { s.rules.standbyRefuses = false; });
        QVERIFY(link.Exchange(MT_UDP_OPEN_SESSION, {}, reply));
        QCOMPARE(reply.address, ADDRESS_HANDED_OVER);
        QVERIFY(!reply.flagA);
    }

    void handover()
    {
        UdpLink link(Address(0));
        QVERIFY(link.Open());
        QCOMPARE(Ask(link, MT_REQUEST_CONTROL), QStringLiteral("ok"));
        pair_->Unit(0).Update([](DeviceState& s) { s.trunks[5].end1 = {2, 3, 44}; });

        pair_->Handover();
        QCOMPARE(pair_->ActiveIndex(), 1);
        QCOMPARE(Ask(link, MT_GET_LOGGING), QStringLiteral("handed over"));
        QVERIFY(!pair_->Unit(0).State().ControlHeld());

        // The program turns to the partner and opens a session there, which has the setup.
        link.SetTarget(Address(1));
        QVERIFY(link.Open());
        QCOMPARE(Ask(link, MT_REQUEST_CONTROL), QStringLiteral("ok"));
        const DeviceState b = pair_->Unit(1).State();
        QCOMPARE(b.trunks[5].end1, (ResourceRef{2, 3, 44}));
        QCOMPARE(b.partnerAddress, Address(0));
        QCOMPARE(b.hostName, QStringLiteral("kyemu-b"));

        // And back.
        pair_->Handover();
        QCOMPARE(pair_->ActiveIndex(), 0);
        QCOMPARE(Ask(link, MT_GET_LOGGING), QStringLiteral("handed over"));
        link.SetTarget(Address(0));
        QVERIFY(link.Open());
        QCOMPARE(Ask(link, MT_GET_LOGGING), QStringLiteral("ok"));
    }

    // A handover at a chosen request: the partner is active before the answer arrives.
    void handoverAtARequest()
    {
        UdpLink link(Address(0));
        QVERIFY(link.Open());
        pair_->Unit(0).ArmFault(MT_GET_TRUNK_STATUS, Fault::Handover);
        QCOMPARE(Ask(link, MT_GET_TRUNK_STATUS, FromHex("00 00 00 01")), QStringLiteral("handed over"));
        QCOMPARE(pair_->ActiveIndex(), 1);
        link.SetTarget(Address(1));
        QVERIFY(link.Open());
        QCOMPARE(Ask(link, MT_GET_TRUNK_STATUS, FromHex("00 00 00 01")), QStringLiteral("ok"));
    }

    void deathAndFailOver()
    {
        UdpLink link(Address(0));
        QVERIFY(link.Open());
        pair_->Kill(0);
        QVERIFY(!pair_->Unit(0).IsAlive());
        QCOMPARE(pair_->ActiveIndex(), 1);
        QCOMPARE(Ask(link, MT_GET_LOGGING, {}, kSilenceMs), QStringLiteral("none"));

        // After its time-outs the program turns to the partner.
        link.SetTarget(Address(1));
        QVERIFY(link.Open());
        QCOMPARE(Ask(link, MT_GET_LOGGING), QStringLiteral("ok"));

        // The dead unit comes back as standby.
        pair_->Revive(0);
        link.SetTarget(Address(0));
        QCOMPARE(Ask(link, MT_GET_LOGGING), QStringLiteral("handed over"));
        QCOMPARE(pair_->ActiveIndex(), 1);
    }

    // Without a fail-over the dead unit stays the active one: the standby keeps handing over.
    void deathWithoutFailOver()
    {
        UdpLink link(Address(0));
        QVERIFY(link.Open());
        pair_->Kill(0, false);
        QCOMPARE(pair_->ActiveIndex(), 0);
        link.SetTarget(Address(1));
        QCOMPARE(Ask(link, MT_UDP_OPEN_SESSION), QStringLiteral("handed over"));

        // Back after a cut cable, the session goes on; a restart would have ended it.
        pair_->Revive(0, true);
        link.SetTarget(Address(0));
        QCOMPARE(Ask(link, MT_GET_LOGGING), QStringLiteral("ok"));
        pair_->Kill(0, false);
        pair_->Revive(0);
        QCOMPARE(Ask(link, MT_GET_LOGGING), QStringLiteral("unknown session"));
    }
};

VM_TEST_MAIN(TestKyemuPair)
#include "tst_kyemu_pair.moc"
