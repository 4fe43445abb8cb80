// The memory examiner against a pair of emulated units: the page moves of the stepping keys and the
// row labels, the goto history, four selected bytes as an address, edits written to exactly the
// bytes edited in the unit shown and their undo records purged, the question before another unit or
// page is shown, the read-only cells, and the faults of the edits' life: a Cancel after a confirmed
// write, undo records left after a Cancel, the question asked before the view is in its frame, the
// top of the address space, and requests of the standby unit.
#include "common/testenv.h"
#include "tools/memory/memorydumpview.h"
#include "tools/memory/memoryfilterview.h"
#include "tools/memory/memoryhistory.h"
#include "tools/support/grab.h"
#include "tools/support/toolslink.h"

#include "kyemu/emulatorpair.h"
#include "model/context.h"
#include "model/hints.h"
#include "platform/settings.h"
#include "platform/stringtable.h"
#include "platform/ui/commands.h"
#include "screens/support/griddriver.h"
#include "shell/appservices.h"
#include "shell/history.h"
#include "shell/memoryedits.h"
#include "shell/screenhost.h"

#include <QMainWindow>
#include <QTest>
#include <QVBoxLayout>
#include <array>
#include <map>
#include <memory>
#include <optional>

namespace {

constexpr int kRow0 = CVelmorantGridCtrl::kFixedRows;

// The emulator's memory: unit is the unit whose own memory it is.
std::uint8_t SampleByte(int unit, std::uint32_t a)
{
    return static_cast<std::uint8_t>((a * 7 + (a >> 8) + static_cast<std::uint32_t>(unit) * 0x5A) & 0xFF);
}

QString Hex2(int value)
{
    return QStringLiteral("%1").arg(value, 2, 16, QLatin1Char('0'));
}

// The frame as the memory screen sees it: the contexts, the undo histories and their purge.
class CFrameStandIn final : public IScreenHost, public IMemoryEditHistory
{
public:
    CFrameStandIn() { InstallUndoHost(&history); }
    ~CFrameStandIn() override { InstallUndoHost(nullptr); }
    int GetCurrentScreen() const override { return VIEW_MEMORY; }
    CContext* GetContext(int kind) override
    {
        return kind >= 0 && kind < NUM_VIEWS ? &contexts[static_cast<std::size_t>(kind)] : nullptr;
    }
    void SwitchScreen(int) override {}
    void ShowScreen(int, bool) override {}
    void PushHistory(const CContext&) override {}
    IScreenView* GetActiveView() const override { return nullptr; }
    int RemoveMemoryEdits() override { return history.RemoveUndoRecordsIf(IsMemoryEditRecord); }

    // The memory byte records on the undo and redo histories.
    int MemoryRecords() const
    {
        int n = 0;
        const auto count = [&](const CStack<UndoStep>& stack) {
            for (int i = 0; i < stack.GetCount(); ++i) {
                const UndoStep& step = stack.At(i);
                if (const auto* record = std::get_if<std::unique_ptr<CUndoObject>>(&step))
                    n += IsMemoryEditRecord(**record) ? 1 : 0;
                else
                    for (const auto& r : std::get<std::unique_ptr<CUndoObList>>(step)->GetRecords())
                        n += IsMemoryEditRecord(*r) ? 1 : 0;
            }
        };
        count(history.GetUndoStack());
        count(history.GetRedoStack());
        return n;
    }

    std::array<CContext, NUM_VIEWS> contexts{CContext(0), CContext(1), CContext(2),  CContext(3),
                                             CContext(4), CContext(5), CContext(6),  CContext(7),
                                             CContext(8), CContext(9), CContext(10), CContext(11)};
    CFrameHistory history{*this};
};

class CPoster final : public IFrameCommandPoster
{
public:
    void PostCommand(unsigned int) override {}
};

// The data manager (online against the pair when connected) and the memory screen in a main window.
struct CMemoryScreen
{
    explicit CMemoryScreen(const kyemu::DeviceState& state = kyemu::MakeState(kyemu::Preset::Small))
        : pair(state)
    {
        theKeyvaroConfig() = CKeyvaroConfig();
        dm.SetLinkHost(&host);
        dm.SetReplyShell(&shell);
        dm.SetTiming(toolstest::FastLinkTiming());
        frame.refusedAnswer = 0;
        settings.AllowMemoryPeek = true;
        settings.AllowMemoryPoke = true;
    }
    ~CMemoryScreen()
    {
        window.reset();
        dm.Close();
    }

    bool Connect(QString* error)
    {
        appState.SetMode(MODE_CONNECTING);
        if (!pair.Start(error))
            return false;
        auto link =
            linktest::OpenUdpTransport(pair.Active().UdpAddress(), pair.Active().UdpPort(), 500, error);
        if (!link)
            return false;
        dm.SetUDPMode(true);
        if (!dm.Open(std::move(link), &sink, true)) {
            *error = QStringLiteral("the link did not open");
            return false;
        }
        if (!QTest::qWaitFor(
                [this] { return appState.GetMode() == MODE_ONLINE && dm.GetPartnerAddress() != 0; }, 5000)) {
            *error = QStringLiteral("the program did not get ONLINE with the partner known");
            return false;
        }
        // The upload is over before the screen asks.
        return QTest::qWaitFor([this] { return !dm.IsUploadProgressRunning(); }, 5000);
    }

    // The two panes in a main window, each given its initial update as the frame does.
    void Open(bool bInitialUpdate = true)
    {
        window = std::make_unique<QMainWindow>();
        auto* central = new QWidget(window.get());
        auto* layout = new QVBoxLayout(central);
        const ScreenViewArgs args{screens, doc, poster, dm, settings, VIEW_MEMORY};
        filter = new CMemoryFilterView(args);
        view = new CMemoryDumpView(args);
        // The frame's splitter gives the pane the height of its fields.
        filter->setFixedHeight(filter->AddressField().sizeHint().height());
        layout->addWidget(filter);
        layout->addWidget(view, 1);
        window->setCentralWidget(central);
        window->resize(900, 520);
        filter->SetCaption(QStringLiteral("Keyvaro Memory:"));
        window->show();
        if (bInitialUpdate)
            InitialUpdate();
    }
    void InitialUpdate()
    {
        filter->OnInitialUpdate();
        view->OnInitialUpdate();
    }

    CVelmorantGridCtrl& Grid() const { return *view->GetGridCtrl(); }
    QString Text(int row, int col) const { return Grid().GetItemText(kRow0 + row, col); }
    // The page at address of the selected unit has been read and is shown.
    bool WaitPage(std::uint32_t address, int unit)
    {
        return QTest::qWaitFor(
            [&] {
                return dm.GetWindowBase() == address && Text(0, 1) == Hex2(SampleByte(unit, address)) &&
                       Text(0, 2) == Hex2(SampleByte(unit, address + 1));
            },
            5000);
    }
    void Goto(std::uint32_t address) { Q_EMIT doc.UpdateAllViews(filter, HINT_MEMORY_ADDRESS, address); }
    // Types a byte into the cell of offset in the page (0..254).
    bool Edit(int offset, int value, QString* error)
    {
        screentest::CGridDriver driver(&Grid());
        return driver.TypeIntoCell(offset / 16, 1 + offset % 16, Hex2(value), error);
    }
    QByteArray Memory(int unit) { return pair.Unit(unit).State().memory[0]; }

    kyemu::EmulatorPair pair;
    vm::test::CScopedFakeUi ui;
    linktest::CRecordingLinkSink sink;
    CAppState appState;
    linktest::CFakeLinkHost host;
    dmtest::CFakeReplyShell shell;
    CVelmorantDoc doc{appState};
    CKYDataMgr dm{appState};
    dmtest::CFakeMainFrame frame{dm, sink, &doc};
    CFrameStandIn screens;
    CPoster poster;
    CSettings settings;
    std::unique_ptr<QMainWindow> window;
    CMemoryFilterView* filter = nullptr;
    CMemoryDumpView* view = nullptr;
};

// Each byte of memory is the sample's but those given.
bool OnlyChanged(const QByteArray& memory, int unit, const std::map<std::uint32_t, int>& changed)
{
    for (std::uint32_t a = 0; a < static_cast<std::uint32_t>(memory.size()); ++a) {
        const auto it = changed.find(a);
        const int expected = it != changed.end() ? it->second : SampleByte(unit, a);
        if (static_cast<std::uint8_t>(memory[static_cast<qsizetype>(a)]) != expected) {
            qWarning("unit %d byte %x is %x, not %x", unit, a, static_cast<std::uint8_t>(memory[a]),
                     expected);
            return false;
        }
    }
    return true;
}

} // namespace

class TestMemoryView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { vm::test::InitTestEnvironment(); }

    // Offline.
    void gotoHistory_data();
    void gotoHistory();
    void addressFromBytes_data();
    void addressFromBytes();
    void steppingKeys_data();
    void steppingKeys();
    void topOfTheAddressSpace();
    void readOnlyCells();
    void contextMenu();

    // Against the pair.
    void editsWriteExactlyThoseBytesAndPurgeUndo();
    void selectedBytesGoToTheirAddress_data();
    void selectedBytesGoToTheirAddress();
    void standbyWithPendingEditsAsksThenWritesToTheActive();
    void standbyPageAndWritesReachTheStandby();
    void cancelAfterAConfirmedWrite();
    void settlesOnceInTheFrame();
};

// --- The goto history ---------------------------------------------------------------------------

void TestMemoryView::gotoHistory_data()
{
    QTest::addColumn<QList<quint32>>("addresses");
    // Before the last address: the index to go back to (0: none).
    QTest::addColumn<int>("backTo");
    QTest::addColumn<quint32>("last");
    QTest::addColumn<QList<quint32>>("entries");
    QTest::addColumn<int>("current");

    QTest::newRow("newest first") << QList<quint32>{0x100, 0x200} << 0 << 0x300u
                                  << QList<quint32>{0x300, 0x200, 0x100} << 1;
    QTest::newRow("duplicate only moves the index")
        << QList<quint32>{0x100, 0x200, 0x300} << 0 << 0x100u << QList<quint32>{0x300, 0x200, 0x100} << 3;
    QTest::newRow("back then new drops the newer") << QList<quint32>{0x100, 0x200, 0x300, 0x400} << 3
                                                   << 0x500u << QList<quint32>{0x500, 0x200, 0x100} << 1;
    QTest::newRow("back to the oldest then new")
        << QList<quint32>{0x100, 0x200, 0x300} << 3 << 0x500u << QList<quint32>{0x500, 0x100} << 1;
    QList<quint32> eleven;
    QList<quint32> kept;
    for (quint32 a = 1; a <= 11; ++a)
        eleven.append(a * 0x100);
    for (quint32 a = 11; a >= 2; --a)
        kept.append(a * 0x100);
    kept.prepend(0xC00);
    QTest::newRow("the eleventh entry dropped") << eleven << 0 << 0xC00u << kept << 1;
    // Every 32-bit value is an address; none stands for an empty entry.
    QTest::newRow("top address is no empty entry")
        << QList<quint32>{0xFFFFFFFFu} << 0 << 0x80000000u << QList<quint32>{0x80000000u, 0xFFFFFFFFu} << 1;
    QTest::newRow("top address again is a duplicate")
        << QList<quint32>{0xFFFFFFFFu, 0x80000000u} << 0 << 0xFFFFFFFFu
        << QList<quint32>{0x80000000u, 0xFFFFFFFFu} << 2;
}

void TestMemoryView::gotoHistory()
{
    QFETCH(QList<quint32>, addresses);
    QFETCH(int, backTo);
    QFETCH(quint32, last);
    QFETCH(QList<quint32>, entries);
    QFETCH(int, current);

    CContext context(VIEW_MEMORY);
    CMemoryGotoHistory history(context);
    // A fresh context stands for address 0 and holds nothing, not even 0xFFFFFFFF.
    QCOMPARE(history.GetCount(), 0);
    QCOMPARE(history.GetCurrentAddress(), 0u);
    QCOMPARE(history.Find(0xFFFFFFFFu), 0);
    for (const quint32 a : addresses)
        history.Add(a);
    if (backTo > 0)
        history.Add(history.GetEntry(backTo));
    history.Add(last);
    QList<quint32> got;
    for (int k = 1; k <= history.GetCount(); ++k)
        got.append(history.GetEntry(k));
    QCOMPARE(got, entries);
    QCOMPARE(history.GetCurrentIndex(), current);
    QCOMPARE(history.GetCurrentAddress(), entries.at(current - 1));
}

// --- Addresses from bytes, stepping --------------------------------------------------------------

void TestMemoryView::addressFromBytes_data()
{
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<bool>("newKeyvaro");
    QTest::addColumn<qint64>("address"); // -1: none
    QTest::newRow("most significant left")
        << QStringList{"12", "34", "ab", "cd"} << false << qint64(0x1234abcd);
    QTest::newRow("reversed with NewKeyvaro")
        << QStringList{"12", "34", "ab", "cd"} << true << qint64(0xcdab3412);
    QTest::newRow("top") << QStringList{"ff", "ff", "ff", "ff"} << false << qint64(0xFFFFFFFF);
    QTest::newRow("three bytes") << QStringList{"12", "34", "56"} << false << qint64(-1);
    QTest::newRow("not a byte") << QStringList{"12", "-", "56", "78"} << false << qint64(-1);
}

void TestMemoryView::addressFromBytes()
{
    QFETCH(QStringList, texts);
    QFETCH(bool, newKeyvaro);
    QFETCH(qint64, address);
    const std::vector<QString> list(texts.begin(), texts.end());
    const std::optional<std::uint32_t> got = AddressFromByteTexts(list, newKeyvaro);
    QCOMPARE(got ? qint64(*got) : qint64(-1), address);
}

void TestMemoryView::steppingKeys_data()
{
    QTest::addColumn<int>("focusRow");
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("alt");
    QTest::addColumn<qint64>("moveBy"); // 0: not handled, the focus moves instead
    QTest::addColumn<int>("focusAfter");
    QTest::newRow("PgDn") << 4 << int(Qt::Key_PageDown) << false << qint64(256) << 4;
    QTest::newRow("PgUp") << 4 << int(Qt::Key_PageUp) << false << qint64(-256) << 4;
    QTest::newRow("Down in row 8 moves the focus") << 8 << int(Qt::Key_Down) << false << qint64(0) << 9;
    QTest::newRow("Down in row 15 moves the page") << 15 << int(Qt::Key_Down) << false << qint64(16) << 15;
    QTest::newRow("Up in row 8 moves the focus") << 8 << int(Qt::Key_Up) << false << qint64(0) << 7;
    QTest::newRow("Up in row 0 moves the page") << 0 << int(Qt::Key_Up) << false << qint64(-16) << 0;
    QTest::newRow("Alt+Down in row 8") << 8 << int(Qt::Key_Down) << true << qint64(16) << 8;
    QTest::newRow("Alt+Right a byte") << 8 << int(Qt::Key_Right) << true << qint64(1) << 8;
    QTest::newRow("Alt+Left a byte") << 8 << int(Qt::Key_Left) << true << qint64(-1) << 8;
}

void TestMemoryView::steppingKeys()
{
    QFETCH(int, focusRow);
    QFETCH(int, key);
    QFETCH(bool, alt);
    QFETCH(qint64, moveBy);
    QFETCH(int, focusAfter);
    CMemoryScreen s;
    s.Open();
    const std::uint32_t start = 0x00012340;
    s.Goto(start);
    QCOMPARE(s.view->GetCurrentAddress(), start);
    QCOMPARE(s.Text(0, 0), QStringLiteral("0001 2340"));
    s.Grid().setFocus();
    s.Grid().SetFocusCell({kRow0 + focusRow, 3});
    QTest::keyClick(&s.Grid(), static_cast<Qt::Key>(key), alt ? Qt::AltModifier : Qt::NoModifier);
    const auto expected = static_cast<std::uint32_t>(start + moveBy);
    QCOMPARE(s.view->GetCurrentAddress(), expected);
    QCOMPARE(CVelmorantGridCtrl::ModelRow(s.Grid().GetFocusCell().row), focusAfter);
    // Lower-case digits, a blank between the high and the low 16 bits, 16 bytes a row.
    for (int r = 0; r < CMemoryDumpView::kRows; ++r) {
        const std::uint32_t a = expected + 16u * static_cast<unsigned>(r);
        QCOMPARE(s.Text(r, 0), QStringLiteral("%1 %2")
                                   .arg(a >> 16, 4, 16, QLatin1Char('0'))
                                   .arg(a & 0xFFFF, 4, 16, QLatin1Char('0')));
    }
    // Stepping is no goto: the history keeps the address typed.
    CMemoryGotoHistory history(*s.screens.GetContext(VIEW_MEMORY));
    QCOMPARE(history.GetCount(), 1);
    QCOMPARE(history.GetEntry(1), start);
}

void TestMemoryView::topOfTheAddressSpace()
{
    CMemoryScreen s;
    s.Open();
    s.Goto(0xFFFFFF80u);
    QCOMPARE(s.Text(7, 0), QStringLiteral("ffff fff0"));
    // The page never wraps round to address 0: past the top there is nothing to show or edit.
    QVERIFY(s.Text(8, 0).isEmpty());
    QVERIFY(s.Grid().Cell(kRow0 + 8, 1).readOnly);
    QCOMPARE(s.Grid().Cell(kRow0 + 8, 1).object.m_nKind, 0);
    QCOMPARE(static_cast<std::uint32_t>(s.Grid().Cell(kRow0 + 7, 16).object.m_nIndex), 0xFFFFFFFFu);
    s.Grid().setFocus();
    s.Grid().SetFocusCell({kRow0 + 4, 3});
    QTest::keyClick(&s.Grid(), Qt::Key_PageDown);
    QCOMPARE(s.view->GetCurrentAddress(), 0xFFFFFFFFu);
    QCOMPARE(s.Text(0, 0), QStringLiteral("ffff ffff"));
    QVERIFY(s.Text(1, 0).isEmpty());
    QCOMPARE(s.Grid().Cell(kRow0, 2).object.m_nKind, 0);
    QTest::keyClick(&s.Grid(), Qt::Key_PageDown);
    QCOMPARE(s.view->GetCurrentAddress(), 0xFFFFFFFFu);
    s.Goto(0x10);
    QTest::keyClick(&s.Grid(), Qt::Key_PageUp);
    QCOMPARE(s.view->GetCurrentAddress(), 0u);
    // The address field shows the top address of the history as any other.
    s.Goto(0xFFFFFFFFu);
    QCOMPARE(s.filter->AddressField().GetValueText(), QStringLiteral("ffffffff"));
}

void TestMemoryView::readOnlyCells()
{
    CMemoryScreen s;
    const auto editable = [&](int row, int col) {
        return (s.Grid().Model().flags(s.Grid().Model().index(row, col)) & Qt::ItemIsEditable) != 0;
    };
    const auto countEditable = [&] {
        int n = 0;
        for (int r = 0; r < CMemoryDumpView::kRows; ++r)
            for (int c = 0; c < CMemoryDumpView::kColumns; ++c)
                n += editable(r, c) ? 1 : 0;
        return n;
    };
    // FILE mode: nothing to edit, every byte "-".
    s.Open();
    QCOMPARE(countEditable(), 0);
    QCOMPARE(s.Text(3, 4), QStringLiteral("-"));
    QCOMPARE(s.Text(3, CMemoryDumpView::kTextColumn), QStringLiteral("-"));

    // Online: 255 bytes of the 256, never the text column.
    s.appState.SetMode(MODE_ONLINE);
    Q_EMIT s.doc.UpdateAllViews(nullptr, HINT_REFRESH, 0);
    QCOMPARE(countEditable(), 255);
    QVERIFY(!editable(15, 16));
    QVERIFY(!editable(0, CMemoryDumpView::kTextColumn));
    QCOMPARE(s.Text(15, 16), QStringLiteral("-"));

    // Without AllowMemoryPoke the grid only shows.
    s.settings.AllowMemoryPoke = false;
    Q_EMIT s.doc.UpdateAllViews(nullptr, HINT_REBUILD, 0);
    QCOMPARE(countEditable(), 0);
    toolstest::GrabToPng(*s.window, QStringLiteral("memory_offline"));
}

void TestMemoryView::contextMenu()
{
    CMemoryScreen s;
    s.Open();
    const auto ids = [&] { return s.view->BuildContextMenu().Ids(); };
    using Ids = std::vector<unsigned int>;
    // A fresh screen has nothing to offer.
    QCOMPARE(ids(), Ids{});
    s.Goto(0x100);
    s.Goto(0xFFFFFFFFu);
    const unsigned int title = CMemoryDumpView::ID_MEMORY_HISTORY_TITLE;
    const unsigned int h1 = CMemoryDumpView::ID_MEMORY_HISTORY_0 + 1;
    QCOMPARE(ids(), (Ids{title, h1, h1 + 1}));
    const CPopupMenu menu = s.view->BuildContextMenu();
    QCOMPARE(menu.Find(h1)->text, QStringLiteral("&0: ffffffff"));
    QVERIFY(menu.Find(h1)->bChecked);
    QCOMPARE(menu.Find(h1 + 1)->text, QStringLiteral("&1: 00000100"));
    QVERIFY(!menu.Find(h1 + 1)->bChecked);
    QVERIFY(!menu.Find(title)->bEnabled);

    // A history item goes to its address without a new entry.
    s.view->RunMenuCommand(h1 + 1);
    QCOMPARE(s.view->GetCurrentAddress(), 0x100u);
    QCOMPARE(CMemoryGotoHistory(*s.screens.GetContext(VIEW_MEMORY)).GetCount(), 2);
    QCOMPARE(s.filter->AddressField().GetValueText(), QStringLiteral("00000100"));
}

// --- Against the pair ----------------------------------------------------------------------------

void TestMemoryView::editsWriteExactlyThoseBytesAndPurgeUndo()
{
    CMemoryScreen s;
    QString error;
    QVERIFY2(s.Connect(&error), qPrintable(error));
    s.Open();
    s.Goto(0x300);
    QVERIFY(s.WaitPage(0x300, 0));
    QVERIFY2(s.Edit(0, 0xA5, &error), qPrintable(error));
    QVERIFY2(s.Edit(17, 0x00, &error), qPrintable(error));
    QVERIFY2(s.Edit(254, 0x3C, &error), qPrintable(error));
    QCOMPARE(s.Text(0, 1), QStringLiteral("a5"));
    QCOMPARE(s.screens.MemoryRecords(), 3);
    QVERIFY(s.view->CanCancelChanges());
    toolstest::GrabToPng(*s.window, QStringLiteral("memory_edited"));

    QVERIFY(s.view->OnCmdMsg(ID_DIAGNOSTICS_WRITE_MEMORY_CHANGES));
    QCOMPARE(s.screens.MemoryRecords(), 0);
    QVERIFY(!s.view->CanCancelChanges());
    QVERIFY(QTest::qWaitFor([&] { return static_cast<std::uint8_t>(s.Memory(0)[0x3FE]) == 0x3C; }, 5000));
    QVERIFY(OnlyChanged(s.Memory(0), 0, {{0x300, 0xA5}, {0x311, 0x00}, {0x3FE, 0x3C}}));
    QVERIFY(OnlyChanged(s.Memory(1), 1, {}));
    // The page read again shows the bytes written.
    QVERIFY(QTest::qWaitFor([&] { return s.Text(1, 2) == QStringLiteral("00"); }, 5000));
    QCOMPARE(s.Text(0, 1), QStringLiteral("a5"));
    QVERIFY(s.ui->shown.isEmpty());
}

void TestMemoryView::selectedBytesGoToTheirAddress_data()
{
    QTest::addColumn<bool>("newKeyvaro");
    QTest::newRow("most significant byte left") << false;
    QTest::newRow("reversed on a NewKeyvaro") << true;
}

void TestMemoryView::selectedBytesGoToTheirAddress()
{
    QFETCH(bool, newKeyvaro);
    kyemu::DeviceState state = kyemu::MakeState(kyemu::Preset::Small);
    state.flags = static_cast<std::uint8_t>(newKeyvaro ? state.flags | kyemu::FLAG_NEW_KEYVARO
                                                       : state.flags & ~kyemu::FLAG_NEW_KEYVARO);
    CMemoryScreen s(state);
    QString error;
    QVERIFY2(s.Connect(&error), qPrintable(error));
    QCOMPARE(theKeyvaroConfig().HasFlag(CKeyvaroConfig::NewKeyvaro), newKeyvaro);
    s.Open();
    s.Goto(0x500);
    QVERIFY(s.WaitPage(0x500, 0));
    const auto select = [&](int row, int first, int n) {
        s.Grid().ResetSelection({kRow0 + row, first});
        for (int c = first; c < first + n; ++c)
            s.Grid().SetCellSelected({kRow0 + row, c}, true);
    };
    const auto formed = [&](int row, int first) {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            const int column = first - 1 + (newKeyvaro ? 3 - i : i);
            v = v * 256 +
                SampleByte(0, 0x500u + 16u * static_cast<unsigned>(row) + static_cast<unsigned>(column));
        }
        return v;
    };
    // Three bytes, or four across two groups of rows, form no address.
    select(2, 5, 3);
    QVERIFY(!s.view->GetSelectionAddress());
    QVERIFY(!s.view->BuildContextMenu().Find(CMemoryDumpView::ID_MEMORY_GOTO));
    s.Grid().ResetSelection({kRow0 + 2, 15});
    s.Grid().SetCellSelected({kRow0 + 2, 16}, true);
    s.Grid().SetCellSelected({kRow0 + 3, 1}, true);
    s.Grid().SetCellSelected({kRow0 + 3, 2}, true);
    QVERIFY(!s.view->GetSelectionAddress());

    select(2, 5, 4);
    const std::uint32_t target = formed(2, 5);
    QCOMPARE(s.view->GetSelectionAddress().value_or(0), target);
    QCOMPARE(s.view->BuildContextMenu().Find(CMemoryDumpView::ID_MEMORY_GOTO)->text,
             QStringLiteral("&Goto address: %1").arg(target, 8, 16, QLatin1Char('0')));
    QVERIFY(s.view->OnCmdMsg(ID_ITEM_ACTIVATE));
    QCOMPARE(s.view->GetCurrentAddress(), target);
    CMemoryGotoHistory history(*s.screens.GetContext(VIEW_MEMORY));
    QCOMPARE(history.GetEntry(1), target);
    QCOMPARE(s.filter->AddressField().GetValue(), target);

    // Enter on a cell of the selection goes there as well.
    s.Goto(0x500);
    QVERIFY(s.WaitPage(0x500, 0));
    s.Grid().setFocus();
    s.Grid().SetFocusCell({kRow0 + 3, 9});
    select(3, 9, 4);
    QTest::keyClick(&s.Grid(), Qt::Key_Return);
    QCOMPARE(s.view->GetCurrentAddress(), formed(3, 9));
    QVERIFY(!s.Grid().IsEditing());
}

void TestMemoryView::standbyWithPendingEditsAsksThenWritesToTheActive()
{
    CMemoryScreen s;
    QString error;
    QVERIFY2(s.Connect(&error), qPrintable(error));
    s.Open();
    CPopupList* units = s.filter->UnitField().GetPopupList();
    QCOMPARE(units->GetItemCount(), 2);
    QCOMPARE(units->GetItemText(1), QStringLiteral("Standby"));
    s.Goto(0x200);
    QVERIFY(s.WaitPage(0x200, 0));
    QVERIFY2(s.Edit(5, 0x11, &error), qPrintable(error));

    s.ui->answers = {MsgResult::Ok};
    s.filter->UnitField().SetCurSel(1);
    QCOMPARE(s.ui->Texts(), QStringList{vm::LoadString(IDS_MEMORY_NOT_WRITTEN)});
    QCOMPARE(s.ui->shown.at(0).buttons, MsgButtons::OkCancel);
    QCOMPARE(s.dm.GetSelectedMemoryUnit(), 1);
    QVERIFY(QTest::qWaitFor([&] { return static_cast<std::uint8_t>(s.Memory(0)[0x205]) == 0x11; }, 5000));
    QVERIFY(OnlyChanged(s.Memory(0), 0, {{0x205, 0x11}}));
    QVERIFY(OnlyChanged(s.Memory(1), 1, {}));
    QCOMPARE(s.screens.MemoryRecords(), 0);
    // The grid shows the standby's own memory now.
    QVERIFY(s.WaitPage(0x200, 1));

    // The screen going selects the active unit again.
    s.window.reset();
    QCOMPARE(s.dm.GetSelectedMemoryUnit(), 0);
}

void TestMemoryView::standbyPageAndWritesReachTheStandby()
{
    CMemoryScreen s;
    QString error;
    QVERIFY2(s.Connect(&error), qPrintable(error));
    s.Open();
    s.filter->UnitField().SetCurSel(1);
    s.Goto(0x700);
    QVERIFY(s.WaitPage(0x700, 1));
    QVERIFY2(s.Edit(1, 0xEE, &error), qPrintable(error));
    // A read of the active unit arriving meanwhile is the active's, not the page shown.
    QVERIFY(s.dm.SelectMemoryUnit(0));
    s.dm.RequestMemoryRead(0x900);
    QVERIFY(s.dm.SelectMemoryUnit(1));
    QVERIFY(QTest::qWaitFor(
        [&] {
            s.dm.SelectMemoryUnit(0);
            const bool read = s.dm.GetWindowBase() == 0x900;
            s.dm.SelectMemoryUnit(1);
            return read;
        },
        5000));
    QCOMPARE(s.dm.GetWindowBase(), 0x700u);
    QCOMPARE(s.Text(0, 1), Hex2(SampleByte(1, 0x700)));

    QVERIFY(s.view->OnCmdMsg(ID_DIAGNOSTICS_WRITE_MEMORY_CHANGES));
    QVERIFY(QTest::qWaitFor([&] { return static_cast<std::uint8_t>(s.Memory(1)[0x701]) == 0xEE; }, 5000));
    QVERIFY(OnlyChanged(s.Memory(1), 1, {{0x701, 0xEE}}));
    QVERIFY(OnlyChanged(s.Memory(0), 0, {}));
}

void TestMemoryView::cancelAfterAConfirmedWrite()
{
    CMemoryScreen s;
    QString error;
    QVERIFY2(s.Connect(&error), qPrintable(error));
    s.Open();
    s.Goto(0x400);
    QVERIFY(s.WaitPage(0x400, 0));
    QVERIFY2(s.Edit(2, 0x42, &error), qPrintable(error));
    // Confirmed: the bytes and their address go with the request at once.
    s.ui->answers = {MsgResult::Ok, MsgResult::Cancel};
    s.Goto(0x500);
    // Edits on the next page, then dropped.
    QVERIFY(s.WaitPage(0x500, 0));
    QVERIFY2(s.Edit(3, 0x99, &error), qPrintable(error));
    QCOMPARE(s.screens.MemoryRecords(), 1);
    s.Goto(0x600);
    QCOMPARE(s.ui->shown.size(), 2);
    QVERIFY(!s.view->CanCancelChanges());
    // Replayed now, the record would edit the page shown: it went with the Cancel.
    QCOMPARE(s.screens.MemoryRecords(), 0);
    QVERIFY(s.WaitPage(0x600, 0));
    QVERIFY(QTest::qWaitFor([&] { return static_cast<std::uint8_t>(s.Memory(0)[0x402]) == 0x42; }, 5000));
    QVERIFY(OnlyChanged(s.Memory(0), 0, {{0x402, 0x42}}));
}

void TestMemoryView::settlesOnceInTheFrame()
{
    CMemoryScreen s;
    QString error;
    QVERIFY2(s.Connect(&error), qPrintable(error));
    // The window the screen went on with reads 0x800 with an edit left.
    s.dm.RequestMemoryRead(0x800);
    QVERIFY(QTest::qWaitFor([&] { return s.dm.GetWindowBase() == 0x800; }, 5000));
    QVERIFY(s.dm.SetMemoryByte(0x810, 0x5E));
    CMemoryGotoHistory(*s.screens.GetContext(VIEW_MEMORY)).Add(0x800);

    s.ui->answers = {MsgResult::Ok};
    s.Open(false);
    // Built, not yet in its pane: no question, for OK could not write there.
    QVERIFY(s.ui->shown.isEmpty());
    s.InitialUpdate();
    QCOMPARE(s.ui->Texts(), QStringList{vm::LoadString(IDS_MEMORY_NOT_WRITTEN)});
    QVERIFY(QTest::qWaitFor([&] { return static_cast<std::uint8_t>(s.Memory(0)[0x810]) == 0x5E; }, 5000));
    QVERIFY(OnlyChanged(s.Memory(0), 0, {{0x810, 0x5E}}));
}

QTEST_MAIN(TestMemoryView)
#include "tst_memoryview.moc"
