// The emulator's link behaviour over UDP loopback and a pseudo-terminal: sessions and their
// addresses, exclusive control and the update task, armed faults, death and revival.
#include "common/testenv.h"
#include "kyemu/emulator.h"
#include "rawpeer.h"

#include <QElapsedTimer>

using namespace kyemu;
using kyemu::test::RawSerialPeer;
using kyemu::test::RawUdpPeer;
using kyemu::test::UdpLink;
using vm::test::FromHex;
using vm::test::ToHex;

namespace {

// An upper bound, not a pause: a reply that comes sooner ends the wait at once, so a generous
// value costs time only when a test fails.
constexpr int kReplyWaitMs = 2000;
// How long a test listens to be sure that nothing comes; and for more after a first reply (a
// duplicate goes out right behind it).
constexpr int kSilenceMs = 150;
constexpr int kMoreMs = 50;

// Trunk 3's ends, as one MT_SET_TRUNK_DEFS entry.
const char* const kSetTrunk3 = "00 03 00 01 01 01 01 10 05 02 20 06 03 30 07 00 40 08 03";

// "ok <data>", "NAK" or "NAK <data>", then the address word when it is not the session's.
QString Describe(const Frame& f, std::uint16_t session)
{
    // flagA set on a reply is what the tests read as a refusal.
    QString text = f.flagA ? QStringLiteral("NAK") : QStringLiteral("ok");
    if (!f.data.isEmpty())
        text += QLatin1Char(' ') + ToHex(f.data);
    // flagB on a reply tells the peer that it has lost control; it can stand beside either
    // outcome, as in "ok 00 CTRL".
    if (f.flagB)
        text += QStringLiteral(" CTRL");
    // Four hex digits with leading zeros, so a refusal sent with address word 0xFFFF reads "NAK
    // @ffff" on an open session, but plain "NAK" when the link itself uses 0xFFFF.
    if (f.address != session)
        text += QStringLiteral(" @%1").arg(f.address, 4, 16, QLatin1Char('0'));
    return text;
}

// The reply to one request as Describe gives it, or "none".
QString Ask(UdpLink& link, std::uint16_t type, const QByteArray& payload = {}, int timeoutMs = kReplyWaitMs)
{
    Frame reply;
    // Exchange reads a single datagram, so "none" stands for silence but also for a damaged reply
    // or one whose type or sequence is not the request's. Tests that must tell these apart call
    // Receive themselves.
    if (!link.Exchange(type, payload, reply, timeoutMs))
        return QStringLiteral("none");
    return Describe(reply, link.Address());
}

// Expects the bytes to make exactly one event. Nothing, or several events, gives a default Frame
// and Framing; a single broken frame gives a default Frame too, but with its own status, so a
// caller can tell a bad checksum from the rest.
Frame DecodeSerial(const QByteArray& wire, FrameStatus* status = nullptr)
{
    SerialDeframer d;
    std::vector<SerialDeframer::Event> events;
    d.Feed({reinterpret_cast<const std::uint8_t*>(wire.constData()), static_cast<std::size_t>(wire.size())},
           events);
    if (status)
        *status = events.size() == 1 ? events[0].status : FrameStatus::Framing;
    return events.size() == 1 && events[0].kind == SerialDeframer::Event::Kind::Frame ? events[0].frame
                                                                                      : Frame{};
}

} // namespace

// The UDP tests share one emulator and one link, and Fresh puts both back to a known state at the
// start of most of them. Tests that use the serial side build an emulator of their own, so nothing
// they arm or stop reaches the shared one.
class TestKyemuLink : public QObject
{
    Q_OBJECT

    std::unique_ptr<Emulator> emu_;
    std::unique_ptr<UdpLink> link_;

    // A fresh small unit with an open, connected session on link_.
    void Fresh(const std::function<void(DeviceState&)>& setup = {})
    {
        // The setup function changes the state before the unit receives it, so the session opened
        // below already meets the changed limits and rules.
        DeviceState s = MakeState(Preset::Small);
        if (setup)
            setup(s);
        // All of this has to come before the Open below: a fault left armed could hit the
        // handshake, and a killed unit would not answer. The log is cleared last, so it starts
        // with this session's own opening and front() finds a test's first request of a type.
        emu_->SetState(std::move(s));
        emu_->ClearFaults();
        emu_->Revive();
        emu_->ClearRequests();
        // A failed check in here returns from Fresh only; the calling test runs on, already marked
        // as failed.
        QVERIFY(link_->Open());
        // Only the first eight characters, "ok 9e 5c", are compared; the rest of the status is
        // left open.
        QCOMPARE(Ask(*link_, MT_LINK_CONTROL_UDP, FromHex("9E")).left(8), QStringLiteral("ok 9e 5c"));
    }

private Q_SLOTS:
    // Runs once before the first test. The link is built after StartUdp has succeeded, because it
    // needs the address the unit listens on.
    void initTestCase()
    {
        emu_ = std::make_unique<Emulator>(Preset::Small);
        QString error;
        QVERIFY2(emu_->StartUdp(&error), qPrintable(error));
        link_ = std::make_unique<UdpLink>(emu_->UdpAddressValue());
        QVERIFY(link_->IsValid());
    }

    // The link goes first, so no peer is left when the emulator is taken down.
    void cleanupTestCase()
    {
        link_.reset();
        emu_.reset();
    }

    // --- Sessions -------------------------------------------------------------------------------

    void sessionAddressesSkipTheReservedWords_data()
    {
        QTest::addColumn<int>("last");
        QTest::addColumn<QList<int>>("inUse");
        QTest::addColumn<QList<int>>("granted");
        QTest::newRow("from the start") << 0 << QList<int>{} << QList<int>{1, 2, 3};
        // From 0xFFFC the next address is 0xFFFD, the last one that may be granted. The count then
        // goes on at 1, since 0, 0xFFFE and 0xFFFF are never given to a session.
        QTest::newRow("wraps after 0xFFFD") << 0xFFFC << QList<int>{} << QList<int>{0xFFFD, 1, 2};
        QTest::newRow("skips addresses in use") << 0xFFFD << QList<int>{1, 2} << QList<int>{3, 4, 5};
        QTest::newRow("last already past the range") << 0xFFFE << QList<int>{} << QList<int>{1, 2, 3};
    }

    void sessionAddressesSkipTheReservedWords()
    {
        QFETCH(int, last);
        QFETCH(QList<int>, inUse);
        QFETCH(QList<int>, granted);
        // Works without Fresh, as it sets the fields that matter itself. Ten connections leave
        // room for the sessions put in here and the three opened below, so none has to give way
        // and the addresses depend on last and inUse alone.
        emu_->Update([&](DeviceState& s) {
            s.ForgetSessions();
            s.totalConnections = 10;
            s.lastSessionAddress = static_cast<std::uint16_t>(last);
            for (int a : inUse)
                s.sessions[static_cast<std::uint16_t>(a)] = Session{0x7F000001, 1, false, 0};
        });
        for (int expected : granted) {
            QVERIFY(link_->Open());
            QCOMPARE(int{link_->Address()}, expected);
            // The address word of every reply is the session's.
            Frame reply;
            // Exchange checks type and sequence but not the address word, so the reply is examined
            // here directly.
            QVERIFY(link_->Exchange(MT_GET_LOGGING, {}, reply));
            QCOMPARE(int{reply.address}, expected);
            QVERIFY(!reply.flagA);
        }
    }

    void unknownSessionsAreRefused()
    {
        Fresh();
        const std::uint16_t session = link_->Address();
        // Shows that the request is good with the right session, so the refusals below can only
        // come from the address or the sender.
        QCOMPARE(Ask(*link_, MT_GET_TRUNK_DEFS, FromHex("00 00 00 01")).left(3), QStringLiteral("ok "));

        // An address never handed out, none at all, and the right one from another socket.
        link_->SetAddress(static_cast<std::uint16_t>(session + 7));
        QCOMPARE(Ask(*link_, MT_GET_TRUNK_DEFS, FromHex("00 00 00 01")), QStringLiteral("NAK @ffff"));
        link_->SetAddress(ADDRESS_NONE);
        // The link now uses ADDRESS_NONE, the same word the refusal carries, so Describe has no
        // differing address to add.
        QCOMPARE(Ask(*link_, MT_LINK_CONTROL_UDP, FromHex("9E")), QStringLiteral("NAK"));
        UdpLink stranger(emu_->UdpAddressValue());
        // The address is valid, but this link sends from its own socket and so from another port.
        // A session belongs to the peer that opened it, not to whoever knows its number.
        stranger.SetAddress(session);
        QCOMPARE(Ask(stranger, MT_GET_LOGGING), QStringLiteral("NAK @ffff"));

        // The partner address and the search need no session.
        QCOMPARE(Ask(*link_, MT_GET_PARTNER_ADDRESS), QStringLiteral("ok 00 00 00 00"));

        // The goodbye is echoed and ends the session.
        link_->SetAddress(session);
        // The address word stays in link_ after the goodbye, so the next request uses a session
        // that no longer exists and is refused like an unknown one.
        QCOMPARE(Ask(*link_, MT_LINK_CONTROL_UDP, FromHex("1A")), QStringLiteral("ok 1a"));
        QVERIFY(emu_->State().sessions.empty());
        QCOMPARE(Ask(*link_, MT_GET_LOGGING), QStringLiteral("NAK @ffff"));
        QVERIFY(emu_->RequestsOfType(MT_GET_LOGGING).back().refused);
    }

    // A full unit refuses a new peer; a peer that opens again gives up its oldest session.
    void sessionsAreLimited()
    {
        // Room for two sessions; Fresh takes the first.
        Fresh([](DeviceState& s) { s.totalConnections = 2; });
        const std::uint16_t first = link_->Address();
        UdpLink second(emu_->UdpAddressValue());
        QVERIFY(second.Open());
        QCOMPARE(emu_->State().AvailableConnections(), std::uint16_t{0});

        UdpLink third(emu_->UdpAddressValue());
        Frame reply;
        // UdpLink::Open would only return false here, so the reply is fetched by hand. A full unit
        // does not answer with NAK: the reply is an ordinary one whose address word is
        // ADDRESS_NONE, which is how the peer learns that it got no session.
        QVERIFY(third.Exchange(MT_UDP_OPEN_SESSION, {}, reply));
        QCOMPARE(Describe(reply, ADDRESS_NONE), QStringLiteral("ok"));

        // The unit is still full, yet this peer succeeds where the third failed, because it pays
        // with its own older session. The number of sessions stays at two and the second peer is
        // not disturbed.
        QVERIFY(link_->Open());
        QVERIFY(link_->Address() != first);
        const DeviceState s = emu_->State();
        QCOMPARE(s.sessions.size(), std::size_t{2});
        QVERIFY(!s.sessions.contains(first));
        QVERIFY(s.sessions.contains(second.Address()));
        QCOMPARE(Ask(second, MT_GET_LOGGING), QStringLiteral("ok 00"));
    }

    // --- Exclusive control and the update task --------------------------------------------------

    void sendUnderControl()
    {
        // Three busy answers are spread over the end request and the polls after it: MT_END_UPDATE
        // gives the first 03, two MT_UPDATE_STATUS polls the others, and the third poll gives the
        // result 00.
        Fresh([](DeviceState& s) { s.busyAnswers = 3; });
        // No setup message outside an update under control.
        QCOMPARE(Ask(*link_, MT_SET_TRUNK_DEFS, FromHex(kSetTrunk3)), QStringLiteral("NAK"));
        QCOMPARE(Ask(*link_, MT_BEGIN_UPDATE), QStringLiteral("NAK"));
        QCOMPARE(Ask(*link_, MT_REQUEST_CONTROL), QStringLiteral("ok"));
        QCOMPARE(Ask(*link_, MT_REQUEST_CONTROL), QStringLiteral("ok")); // asked again: still granted
        // Holding control is not enough; setup messages also need an update that has begun.
        QCOMPARE(Ask(*link_, MT_SET_TRUNK_DEFS, FromHex(kSetTrunk3)), QStringLiteral("NAK"));
        QCOMPARE(Ask(*link_, MT_UPDATE_STATUS), QStringLiteral("NAK"));
        QCOMPARE(Ask(*link_, MT_BEGIN_UPDATE), QStringLiteral("ok"));
        QCOMPARE(Ask(*link_, MT_UPDATE_STATUS), QStringLiteral("NAK")); // nothing is ending yet
        QCOMPARE(Ask(*link_, MT_SET_TRUNK_DEFS, FromHex(kSetTrunk3)), QStringLiteral("ok"));
        QCOMPARE(emu_->State().trunks[3].end1, (ResourceRef{1, 1, 5}));
        QCOMPARE(Ask(*link_, MT_SET_OPTIONS_1, FromHex("01 01")), QStringLiteral("ok"));
        // Messages outside the send are taken at any time.
        QCOMPARE(Ask(*link_, MT_SET_LOGGING, FromHex("01")), QStringLiteral("ok"));

        QCOMPARE(Ask(*link_, MT_END_UPDATE), QStringLiteral("ok 03"));
        // Once the end has been asked for, setup is refused again, although the update is still
        // busy and control is still held.
        QCOMPARE(Ask(*link_, MT_SET_OPTIONS_1, FromHex("01 00")), QStringLiteral("NAK"));
        QCOMPARE(Ask(*link_, MT_UPDATE_STATUS), QStringLiteral("ok 03"));
        QCOMPARE(Ask(*link_, MT_UPDATE_STATUS), QStringLiteral("ok 03"));
        // The commit counts only when the final result is given, not when the end is requested.
        QCOMPARE(emu_->State().commits, 0);
        QCOMPARE(Ask(*link_, MT_UPDATE_STATUS), QStringLiteral("ok 00"));
        // The repeated poll must give the same result without a second commit, so that a peer
        // whose reply got lost can simply ask again.
        QCOMPARE(Ask(*link_, MT_UPDATE_STATUS), QStringLiteral("ok 00")); // asked again after a lost reply
        QCOMPARE(emu_->State().commits, 1);
        QCOMPARE(Ask(*link_, MT_RELEASE_CONTROL), QStringLiteral("ok"));
        QVERIFY(!emu_->State().ControlHeld());
        // Giving back control that is not held changes nothing and is answered like a real
        // release, so a peer may release without knowing whether it still holds control.
        QCOMPARE(Ask(*link_, MT_RELEASE_CONTROL), QStringLiteral("ok")); // nothing to release: no error
        QCOMPARE(Ask(*link_, MT_SET_TRUNK_DEFS, FromHex(kSetTrunk3)), QStringLiteral("NAK"));
    }

    void updateEndings_data()
    {
        QTest::addColumn<int>("busy");
        QTest::addColumn<int>("result");
        QTest::addColumn<QStringList>("answers"); // MT_END_UPDATE, then MT_UPDATE_STATUS polls
        QTest::addColumn<int>("commits");
        QTest::newRow("done at once") << 0 << 0 << QStringList{"ok 00"} << 1;
        QTest::newRow("busy once, done 1") << 1 << 1 << QStringList{"ok 03", "ok 01"} << 1;
        // Two busy answers, then the failure code 02; an update that ends this way is not counted
        // as a commit.
        QTest::newRow("EEPROM failure after busy") << 2 << 2 << QStringList{"ok 03", "ok 03", "ok 02"} << 0;
        // The result is itself 03, the busy code, so with no busy answers configured each poll
        // still reads as busy and no commit follows.
        QTest::newRow("busy for ever") << 0 << 3 << QStringList{"ok 03", "ok 03", "ok 03"} << 0;
        // The code is passed on as it is and not counted as a commit; of the results tried here,
        // only 0 and 1 count.
        QTest::newRow("a status the program does not know") << 0 << 7 << QStringList{"ok 07"} << 0;
    }

    void updateEndings()
    {
        QFETCH(int, busy);
        QFETCH(int, result);
        QFETCH(QStringList, answers);
        QFETCH(int, commits);
        Fresh([&](DeviceState& s) {
            s.busyAnswers = busy;
            s.updateResult = static_cast<std::uint8_t>(result);
        });
        QCOMPARE(Ask(*link_, MT_REQUEST_CONTROL), QStringLiteral("ok"));
        QCOMPARE(Ask(*link_, MT_BEGIN_UPDATE), QStringLiteral("ok"));
        // The first answer belongs to the request that ends the update, the others to the polls.
        // With one busy answer and result 1 that is "ok 03" to the end request and "ok 01" to the
        // first poll.
        for (int i = 0; i < answers.size(); ++i)
            QCOMPARE(Ask(*link_, i == 0 ? MT_END_UPDATE : MT_UPDATE_STATUS), answers[i]);
        QCOMPARE(emu_->State().commits, commits);
        // Every update counts its busy answers afresh.
        QCOMPARE(Ask(*link_, MT_BEGIN_UPDATE), QStringLiteral("ok"));
        QCOMPARE(Ask(*link_, MT_END_UPDATE), answers.front());
    }

    void controlRefusals()
    {
        // Two requests are refused although nobody holds control; the count is then used up and
        // the third is granted.
        Fresh([](DeviceState& s) { s.controlRefusals = 2; });
        QCOMPARE(Ask(*link_, MT_REQUEST_CONTROL), QStringLiteral("NAK"));
        QCOMPARE(Ask(*link_, MT_REQUEST_CONTROL), QStringLiteral("NAK"));
        QCOMPARE(Ask(*link_, MT_REQUEST_CONTROL), QStringLiteral("ok"));

        // Control is exclusive: another session is refused until the holder says goodbye.
        UdpLink other(emu_->UdpAddressValue());
        QVERIFY(other.Open());
        QCOMPARE(Ask(other, MT_REQUEST_CONTROL), QStringLiteral("NAK"));
        // A release from a session that is not the holder is answered with ok but must leave the
        // real holder's control alone, which the next line checks.
        QCOMPARE(Ask(other, MT_RELEASE_CONTROL), QStringLiteral("ok"));
        QVERIFY(emu_->State().ControlHeld());
        // The goodbye ends the holder's session and frees control with it; otherwise no other
        // session could get it.
        QCOMPARE(Ask(*link_, MT_LINK_CONTROL_UDP, FromHex("1A")), QStringLiteral("ok 1a"));
        QCOMPARE(Ask(other, MT_REQUEST_CONTROL), QStringLiteral("ok"));

        // Someone at the unit holds it; or every request is refused.
        emu_->Update([](DeviceState& s) { s.controlOwner = CONTROL_ELSEWHERE; });
        QCOMPARE(Ask(other, MT_REQUEST_CONTROL), QStringLiteral("NAK"));
        emu_->Update([](DeviceState& s) {
            s.controlOwner = CONTROL_NONE;
            // A negative count does not run down, unlike the 2 above, so each of the three
            // requests is refused.
            s.controlRefusals = -1;
        });
        for (int i = 0; i < 3; ++i)
            QCOMPARE(Ask(other, MT_REQUEST_CONTROL), QStringLiteral("NAK"));
    }

    void lostControl()
    {
        // Loses control in two ways: with the reply to a chosen message, and between two messages.
        // Each time the peer learns of it from flagB on a reply, and has to ask for control again.
        Fresh();
        QCOMPARE(Ask(*link_, MT_REQUEST_CONTROL), QStringLiteral("ok"));
        QCOMPARE(Ask(*link_, MT_BEGIN_UPDATE), QStringLiteral("ok"));
        // On a chosen reply: the message is taken, then control is gone.
        emu_->ArmFault(MT_SET_TRUNK_DEFS, Fault::LostControl);
        QCOMPARE(Ask(*link_, MT_SET_TRUNK_DEFS, FromHex(kSetTrunk3)), QStringLiteral("ok CTRL"));
        // Losing control also drops the running update, so the same setup message that was just
        // accepted is refused next.
        QVERIFY(!emu_->State().ControlHeld());
        QCOMPARE(emu_->State().updatePhase, UpdatePhase::Idle);
        QCOMPARE(Ask(*link_, MT_SET_TRUNK_DEFS, FromHex(kSetTrunk3)), QStringLiteral("NAK"));
        // front() is the first of the two requests logged, the one that carried the fault; the
        // refused repeat is behind it.
        QVERIFY(emu_->RequestsOfType(MT_SET_TRUNK_DEFS).front().lostControl);

        // Taken away between messages: the holder's next reply, whatever it is, says so once.
        QCOMPARE(Ask(*link_, MT_REQUEST_CONTROL), QStringLiteral("ok"));
        // No message is under way, so the unit has to remember the loss until this session's next
        // reply. The poll gets the mark, and the request after it is answered without one.
        emu_->RevokeControl();
        QCOMPARE(Ask(*link_, MT_LINK_CONTROL_UDP, FromHex("9E")).right(5), QStringLiteral(" CTRL"));
        QCOMPARE(Ask(*link_, MT_GET_LOGGING), QStringLiteral("ok 00"));
    }

    // The serial link holds control by itself; its disconnect byte gives it back.
    void serialControl()
    {
        // An emulator of its own, with just the serial side started.
        Emulator emu(Preset::Small);
        QVERIFY(emu.StartSerial());
        RawSerialPeer port;
        QVERIFY(port.Open(emu.SerialPath()));
        // The bare poll byte is answered with a framed MT_STATUS, which shows that the link is up
        // before any framed request is sent.
        QVERIFY(port.Write(FromHex("9E")));
        QCOMPARE(DecodeSerial(port.ReadFrame(kReplyWaitMs)).type, MT_STATUS);
        // The fields are type, sequence, the two flags, address and data. The address stays 0, as
        // a serial frame does not carry it.
        QVERIFY(port.Write(EncodeFrame({MT_REQUEST_CONTROL, 1, false, false, 0, {}}, FrameKind::Serial)));
        QVERIFY(!DecodeSerial(port.ReadFrame(kReplyWaitMs)).flagA);
        QCOMPARE(emu.State().controlOwner, CONTROL_SERIAL);
        QVERIFY(port.Write(EncodeFrame({MT_BEGIN_UPDATE, 2, false, false, 0, {}}, FrameKind::Serial)));
        QVERIFY(!DecodeSerial(port.ReadFrame(kReplyWaitMs)).flagA);
        QVERIFY(port.Write(
            EncodeFrame({MT_SET_OPTIONS_2, 3, false, false, 0, FromHex("01 01")}, FrameKind::Serial)));
        QVERIFY(!DecodeSerial(port.ReadFrame(kReplyWaitMs)).flagA);
        QCOMPARE(emu.State().options.dynamicAllocationMode, std::uint8_t{1});
        QVERIFY(port.Write(FromHex("1A")));
        // The disconnect byte is not checked through a reply, so the test waits for the log
        // instead. Both bare bytes are logged as MT_LINK_CONTROL, hence a count of two: the 9E
        // above and this 1A.
        QVERIFY(emu.WaitForRequests(MT_LINK_CONTROL, 2, kReplyWaitMs));
        QVERIFY(!emu.State().ControlHeld());
    }

    // --- Faults ---------------------------------------------------------------------------------

    void faults_data()
    {
        // Each fault is armed once on MT_GET_LOGGING. The last column shows whether its effect
        // outlives that one reply.
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<QString>("seen");  // what the peer receives
        QTest::addColumn<QString>("after"); // the next request of the same type

        QTest::newRow("nak") << Fault::Nak << "NAK"
                             << "ok 00";
        QTest::newRow("drop") << Fault::Drop << "none"
                              << "ok 00";
        QTest::newRow("duplicate") << Fault::Duplicate << "ok 00, ok 00"
                                   << "ok 00";
        QTest::newRow("bad checksum") << Fault::BadChecksum << "checksum"
                                      << "ok 00";
        QTest::newRow("framing") << Fault::Framing << "framing (4 bytes)"
                                 << "ok 00";
        QTest::newRow("lost control") << Fault::LostControl << "ok 00 CTRL"
                                      << "ok 00";
        // The session itself is gone, not just this reply, so the next request is refused as well
        // although no fault is left.
        QTest::newRow("unknown session") << Fault::UnknownSession << "NAK @ffff"
                                         << "NAK @ffff";
        // This fault acts only on the opening of a session. On another type the reply is normal
        // and the log records no fault.
        QTest::newRow("refuse session, armed elsewhere") << Fault::RefuseSession << "ok 00"
                                                         << "ok 00";
        // Differs from an unknown session only in the address word, 0xFFFE instead of 0xFFFF, and
        // the next request is answered the same way.
        QTest::newRow("handover") << Fault::Handover << "NAK @fffe"
                                  << "NAK @fffe";
    }

    void faults()
    {
        QFETCH(Fault, fault);
        QFETCH(QString, seen);
        QFETCH(QString, after);
        Fresh();
        emu_->ArmFault(MT_GET_LOGGING, fault);
        QVERIFY(link_->Send(MT_GET_LOGGING));
        QStringList got;
        // Collects whatever arrives until the line is quiet, so a reply too many shows up as well
        // as a missing one.
        for (;;) {
            Frame reply;
            QByteArray raw;
            // The first reply gets the long wait, except after a drop, where silence is expected
            // and the short one is enough. Once something has come, only a duplicate close behind
            // it is of interest.
            const int waitMs = !got.isEmpty() ? kMoreMs : fault == Fault::Drop ? kSilenceMs : kReplyWaitMs;
            const auto status = link_->Receive(reply, waitMs, &raw);
            // Tested before the status, because a time-out also gives Framing; only the empty raw
            // datagram tells it from a broken frame.
            if (raw.isEmpty())
                break;
            if (status == FrameStatus::Checksum)
                got << QStringLiteral("checksum");
            else if (status == FrameStatus::Framing)
                got << QStringLiteral("framing (%1 bytes)").arg(raw.size());
            else
                got << Describe(reply, link_->Address());
        }
        QCOMPARE(got.isEmpty() ? QStringLiteral("none") : got.join(QStringLiteral(", ")), seen);
        QCOMPARE(Ask(*link_, MT_GET_LOGGING), after);
        const auto log = emu_->RequestsOfType(MT_GET_LOGGING);
        QCOMPARE(log.front().fault, fault == Fault::RefuseSession ? Fault::None : fault);
        QCOMPARE(log.back().fault, Fault::None);
        // Each fault's name must lead back to the same fault.
        QCOMPARE(FaultFromName(FaultName(fault)), std::optional<Fault>(fault));
    }

    // A dropped reply still had its effect; a refused message had none.
    void faultsAndEffects()
    {
        // With this rule off, a trunk message is taken without an update, so the NAK below can
        // come only from the armed fault.
        Fresh([](DeviceState& s) { s.rules.setupNeedsUpdate = false; });
        emu_->ArmFault(MT_SET_LOGGING, Fault::Drop);
        // Silence is the expected outcome, so the short wait is used. The state check behind it
        // shows that the request was carried out and only its reply was lost.
        QCOMPARE(Ask(*link_, MT_SET_LOGGING, FromHex("01"), kSilenceMs), QStringLiteral("none"));
        QVERIFY(emu_->State().logging);
        emu_->ArmFault(MT_SET_LOGGING, Fault::Nak);
        QCOMPARE(Ask(*link_, MT_SET_LOGGING, FromHex("00")), QStringLiteral("NAK"));
        QVERIFY(emu_->State().logging);
        emu_->ArmFault(MT_SET_TRUNK_DEFS, Fault::Nak);
        const ResourceRef before = emu_->State().trunks[3].end1;
        QCOMPARE(Ask(*link_, MT_SET_TRUNK_DEFS, FromHex(kSetTrunk3)), QStringLiteral("NAK"));
        QCOMPARE(emu_->State().trunks[3].end1, before);
    }

    void refusedSession()
    {
        Fresh();
        emu_->ArmFault(MT_UDP_OPEN_SESSION, Fault::RefuseSession, 2);
        QCOMPARE(emu_->FaultsRemaining(MT_UDP_OPEN_SESSION), 2);
        for (int i = 0; i < 2; ++i) {
            // With the link's own address at ADDRESS_NONE, a plain "ok" means that the reply
            // carried that same word, so no session was granted.
            link_->SetAddress(ADDRESS_NONE);
            QCOMPARE(Ask(*link_, MT_UDP_OPEN_SESSION), QStringLiteral("ok"));
            QCOMPARE(emu_->RequestsOfType(MT_UDP_OPEN_SESSION).back().replyAddress, ADDRESS_NONE);
        }
        QCOMPARE(emu_->State().sessions.size(), std::size_t{1}); // only Fresh's
        // Both armed refusals are used up, so the same request now succeeds.
        QVERIFY(link_->Open());
    }

    // Counted faults, for ever, scripts of several on one type, and faults on every type.
    void countedAndScripted()
    {
        Fresh();
        // The counter is read first and only the difference compared, so earlier tests on the
        // shared emulator do not matter.
        const auto injected = emu_->Counters().faultsInjected;
        emu_->ArmFault(MT_GET_LOGGING, Fault::Drop, 2);
        emu_->ArmFault(MT_GET_LOGGING, Fault::Nak);
        // Faults on one type queue up in the order they were armed: two drops, then one NAK. A
        // request of another type in between uses none of them up.
        QCOMPARE(emu_->FaultsRemaining(MT_GET_LOGGING), 3);
        QCOMPARE(emu_->FaultsRemaining(MT_GET_CLOCK), 0);
        QCOMPARE(Ask(*link_, MT_GET_LOGGING, {}, kSilenceMs), QStringLiteral("none"));
        QCOMPARE(Ask(*link_, MT_GET_CLOCK).left(3), QStringLiteral("ok ")); // other types pass
        QCOMPARE(Ask(*link_, MT_GET_LOGGING, {}, kSilenceMs), QStringLiteral("none"));
        QCOMPARE(Ask(*link_, MT_GET_LOGGING), QStringLiteral("NAK"));
        QCOMPARE(Ask(*link_, MT_GET_LOGGING), QStringLiteral("ok 00"));
        QCOMPARE(emu_->FaultsRemaining(), 0);

        // Armed for every type without a count, so it goes on until ClearFaults.
        emu_->ArmFault(ANY_TYPE, Fault::Nak, FAULT_FOREVER);
        QCOMPARE(emu_->FaultsRemaining(MT_GET_CLOCK), FAULT_FOREVER);
        for (const auto type : {MT_GET_LOGGING, MT_GET_CLOCK, MT_GET_LOGGING})
            QCOMPARE(Ask(*link_, type), QStringLiteral("NAK"));
        emu_->ClearFaults();
        QCOMPARE(Ask(*link_, MT_GET_LOGGING), QStringLiteral("ok 00"));
        // Two drops and one NAK from the script, and three NAKs from the fault on every type.
        QCOMPARE(emu_->Counters().faultsInjected, injected + 6);
    }

    void delayedReply()
    {
        Fresh();
        emu_->ArmFault(MT_GET_LOGGING, Fault::Delay, 1, 300);
        QElapsedTimer timer;
        timer.start();
        // Send does not wait, so a second request can go out while this reply is held back. Its
        // sequence is kept now, because the next Ask raises the link's number.
        QVERIFY(link_->Send(MT_GET_LOGGING));
        const std::uint16_t late = link_->LastSequence();
        // The unit goes on answering while the late reply waits: the answer comes first, however
        // long it takes on a loaded machine.
        QCOMPARE(Ask(*link_, MT_GET_CLOCK).left(3), QStringLiteral("ok "));
        Frame reply;
        QCOMPARE(link_->Receive(reply, kReplyWaitMs), FrameStatus::Ok);
        // Ten milliseconds under the delay asked for, to allow for timer rounding. There is no
        // upper limit, as a loaded machine may be late.
        QVERIFY(timer.elapsed() >= 290);
        QCOMPARE(reply.type, MT_GET_LOGGING);
        QCOMPARE(reply.sequence, late);
    }

    // Stop() does not wait for replies still delayed, however long the delay asked for.
    void stopWithDelayedReplies()
    {
        Emulator emu(Preset::Small);
        QVERIFY(emu.StartUdp());
        QVERIFY(emu.StartSerial());
        // A minute's delay on every reply, far beyond the half second allowed below, so a Stop
        // that waited for a reply would be noticed.
        emu.ArmFault(ANY_TYPE, Fault::Delay, FAULT_FOREVER, 60000);
        UdpLink link(emu.UdpAddressValue());
        QVERIFY(link.Send(MT_UDP_OPEN_SESSION));
        RawSerialPeer port;
        QVERIFY(port.Open(emu.SerialPath()));
        QVERIFY(port.Write(FromHex("9E")));
        // Both requests must be in the log before Stop is called; otherwise there might be no
        // delayed reply for it to abandon.
        QVERIFY(emu.Log().WaitForCount(2, kReplyWaitMs));
        QElapsedTimer timer;
        timer.start();
        emu.Stop();
        QVERIFY(timer.elapsed() < 500);
    }

    void serialFaults_data()
    {
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<QString>("seen");
        // A whole frame: type 1, flagA as 80, sequence 0, and checksum 7F, since 01+80+7F is
        // 0x100.
        QTest::newRow("nak") << Fault::Nak << "d5 01 80 00 7f dd";
        QTest::newRow("bad checksum") << Fault::BadChecksum << "checksum";
        // One header byte and the checksum are missing. Such replies match neither named case
        // below and so are listed as their raw bytes.
        QTest::newRow("framing") << Fault::Framing << "d5 01 00 dd";
        QTest::newRow("duplicate") << Fault::Duplicate << "status, status";
        QTest::newRow("drop") << Fault::Drop << "";
        QTest::newRow("delay") << Fault::Delay << "status";
    }

    // Faults on the serial poll (the bare 0x9E and its framed status).
    void serialFaults()
    {
        QFETCH(Fault, fault);
        QFETCH(QString, seen);
        Emulator emu(Preset::Legacy);
        QVERIFY(emu.StartSerial());
        RawSerialPeer port;
        QVERIFY(port.Open(emu.SerialPath()));
        // The bare 9E is armed under MT_LINK_CONTROL. The 200 ms matter only for the delay row.
        emu.ArmFault(MT_LINK_CONTROL, fault, 1, 200);
        QVERIFY(port.Write(FromHex("9E")));
        QElapsedTimer timer;
        timer.start();
        QStringList got;
        for (;;) {
            const int waitMs = !got.isEmpty() ? kMoreMs : fault == Fault::Drop ? kSilenceMs : kReplyWaitMs;
            // ReadFrame stops at the first end byte, so two status frames sent back to back are
            // still listed one by one.
            const QByteArray wire = port.ReadFrame(waitMs);
            if (wire.isEmpty())
                break;
            FrameStatus status = FrameStatus::Ok;
            const Frame f = DecodeSerial(wire, &status);
            // A refusal decodes correctly too, so flagA is checked as well and a NAK falls through
            // to the raw bytes.
            if (status == FrameStatus::Checksum)
                got << QStringLiteral("checksum");
            else if (status == FrameStatus::Ok && f.type == MT_STATUS && !f.flagA)
                got << QStringLiteral("status");
            else
                got << ToHex(wire);
        }
        QCOMPARE(got.join(QStringLiteral(", ")), seen);
        // The clock starts only after the write has returned, so slightly less than the full 200
        // ms may be measured.
        if (fault == Fault::Delay)
            QVERIFY(timer.elapsed() >= 190);
        // The fault was armed once, so the link must be back to normal for the next poll.
        QVERIFY(port.Write(FromHex("9E")));
        QCOMPARE(DecodeSerial(port.ReadFrame(kReplyWaitMs)).type, MT_STATUS);
    }

    // --- Death and revival ----------------------------------------------------------------------

    void deathAndRevival()
    {
        Fresh();
        const auto ignored = emu_->Counters().ignoredWhileDead;
        emu_->Kill();
        QVERIFY(!emu_->IsAlive());
        QCOMPARE(Ask(*link_, MT_GET_LOGGING, {}, kSilenceMs), QStringLiteral("none"));
        // A dead unit sends nothing to wait for, so the log shows when the request has been
        // received. It is recorded there and counted, but not acted on.
        QVERIFY(emu_->WaitForRequest(MT_GET_LOGGING, kReplyWaitMs));
        QVERIFY(emu_->RequestsOfType(MT_GET_LOGGING).back().unitDead);
        QCOMPARE(emu_->Counters().ignoredWhileDead, ignored + 1);

        // Back as after a cut cable: the session goes on.
        emu_->Revive(true);
        QCOMPARE(Ask(*link_, MT_GET_LOGGING), QStringLiteral("ok 00"));

        // Back as after a restart: the session is unknown and control is gone.
        QCOMPARE(Ask(*link_, MT_REQUEST_CONTROL), QStringLiteral("ok"));
        emu_->Kill();
        emu_->Revive();
        QCOMPARE(Ask(*link_, MT_GET_LOGGING), QStringLiteral("NAK @ffff"));
        QVERIFY(!emu_->State().ControlHeld());
        QVERIFY(link_->Open());
        QCOMPARE(Ask(*link_, MT_GET_LOGGING), QStringLiteral("ok 00"));
    }
};

// The test class is declared in this .cpp file, so its moc output is included behind it; without
// that, the functions Q_OBJECT declares would have no definition.
VM_TEST_MAIN(TestKyemuLink)
#include "tst_kyemu_link.moc"
