/*
 * Tests CBitArray, which packs bits into bytes with bit 0 as the lowest bit of the first byte and
 * also carries an iteration position. The helpers build an array from bit indexes and read it back
 * as raw bytes or as a list of set bits, so storage and search methods can be checked against each
 * other. Many tests come back to one rule: unused high bits of the last byte stay clear, and bytes
 * left in a larger buffer do not show.
 */
#include "common/testenv.h"
#include "model/bitarray.h"

#include <QByteArray>
#include <QList>
#include <QTest>
#include <vector>

// Lets QVariant carry a CBitArray, as the data columns of equality_data need.
Q_DECLARE_METATYPE(CBitArray)

namespace {

CBitArray Make(unsigned nBits, std::initializer_list<unsigned> set)
{
    CBitArray bits(nBits);
    for (unsigned i : set)
        bits.SetBit(i, true);
    return bits;
}

// Copies only the bytes in use. After an assignment the buffer can be larger, and its stale rest
// must not enter a comparison.
QByteArray Bytes(const CBitArray& bits)
{
    return QByteArray(reinterpret_cast<const char*>(bits.Data()),
                      static_cast<qsizetype>(bits.GetByteCount()));
}

// Goes on one past each hit until FindNextSet returns -1. After a hit on the last bit the start
// equals the bit count, which must give -1 too.
QList<int> SetBits(const CBitArray& bits)
{
    QList<int> out;
    for (int i = bits.FindNextSet(0); i >= 0; i = bits.FindNextSet(static_cast<unsigned>(i) + 1))
        out.append(i);
    return out;
}

} // namespace

class TestBitArray : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void construction();
    void setAllKeepsTailClear_data();
    void setAllKeepsTailClear();
    void findNextSet_data();
    void findNextSet();
    void findLastSet_data();
    void findLastSet();
    void setFromList_data();
    void setFromList();
    void outOfRangeBitsIgnored();
    void iterationPosition();
    void assignmentKeepsLargerBuffer();
    void copyIsDeep();
    void equality_data();
    void equality();
    void copyBitsKeepsOtherBitsOfLastByte_data();
    void copyBitsKeepsOtherBitsOfLastByte();
    void copyBitsIntoOwnBytes();
};

void TestBitArray::construction()
{
    // Without bits there is no buffer, so Data() is null and GetBit has to return false without
    // reading.
    const CBitArray empty;
    QCOMPARE(empty.GetSize(), 0u);
    QVERIFY(empty.Data() == nullptr);
    QCOMPARE(empty.GetPosition(), -1);
    QVERIFY(!empty.GetBit(0));
    QCOMPARE(empty.CountSet(), 0u);

    const CBitArray bits(20);
    QCOMPARE(bits.GetSize(), 20u);
    // 20 bits take two full bytes and half of a third.
    QCOMPARE(bits.GetByteCount(), 3u);
    QCOMPARE(Bytes(bits), QByteArray(3, '\0'));
    QCOMPARE(bits.GetPosition(), -1);

    CBitArray resized = Make(20, {1, 19});
    resized.SetPosition(1);
    // Setting the size clears the bits and the position even when the size stays the same.
    resized.SetSize(20);
    QCOMPARE(resized.CountSet(), 0u);
    QCOMPARE(resized.GetPosition(), -1);
    resized.SetSize(0);
    QVERIFY(resized.Data() == nullptr);
    QCOMPARE(resized.GetSize(), 0u);
}

void TestBitArray::setAllKeepsTailClear_data()
{
    QTest::addColumn<unsigned>("nBits");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("1") << 1u << vm::test::FromHex("01");
    QTest::newRow("7") << 7u << vm::test::FromHex("7f");
    QTest::newRow("8") << 8u << vm::test::FromHex("ff");
    // Ten bits fill the first byte and the two low bits of the second, hence 03 and not ff.
    QTest::newRow("10") << 10u << vm::test::FromHex("ff 03");
    QTest::newRow("31") << 31u << vm::test::FromHex("ff ff ff 7f");
}

void TestBitArray::setAllKeepsTailClear()
{
    QFETCH(unsigned, nBits);
    QFETCH(QByteArray, bytes);
    CBitArray bits(nBits);
    bits.SetAll(true);
    QCOMPARE(Bytes(bits), bytes);
    QCOMPARE(bits.CountSet(), nBits);
    QCOMPARE(bits.FindLastSet(), static_cast<int>(nBits) - 1);
    bits.SetAll(false);
    QCOMPARE(bits.CountSet(), 0u);
    QCOMPARE(bits.FindNextSet(0), -1);
}

void TestBitArray::findNextSet_data()
{
    QTest::addColumn<unsigned>("from");
    QTest::addColumn<int>("expected");
    // A 10-bit array with bits 3 and 9 set.
    QTest::newRow("from 0") << 0u << 3;
    QTest::newRow("at a set bit") << 3u << 3;
    QTest::newRow("into the next byte") << 4u << 9;
    QTest::newRow("last bit") << 9u << 9;
    QTest::newRow("at the count") << 10u << -1;
    // Bit 16 would lie in a third byte, but ten bits take only two, so the start has to be checked
    // before a byte is read.
    QTest::newRow("past the bytes") << 16u << -1;
    // Adding 1 to this start wraps to 0, so a search that steps first and checks later would begin
    // again at bit 0.
    QTest::newRow("far past") << 0xFFFFFFFFu << -1;
}

void TestBitArray::findNextSet()
{
    QFETCH(unsigned, from);
    QFETCH(int, expected);
    QCOMPARE(Make(10, {3, 9}).FindNextSet(from), expected);
}

void TestBitArray::findLastSet_data()
{
    QTest::addColumn<unsigned>("nBits");
    QTest::addColumn<QList<unsigned>>("set");
    QTest::addColumn<int>("expected");
    QTest::newRow("3 and 9") << 10u << QList<unsigned>{3, 9} << 9;
    QTest::newRow("bit 0 only") << 10u << QList<unsigned>{0} << 0;
    QTest::newRow("all clear") << 10u << QList<unsigned>{} << -1;
    QTest::newRow("no bits") << 0u << QList<unsigned>{} << -1;
    // Bit 254 is bit 6 of the 32nd byte, right below the one unused bit.
    QTest::newRow("last of 255") << 255u << QList<unsigned>{17, 254} << 254;
}

void TestBitArray::findLastSet()
{
    QFETCH(unsigned, nBits);
    QFETCH(QList<unsigned>, set);
    QFETCH(int, expected);
    CBitArray bits(nBits);
    for (unsigned i : set)
        bits.SetBit(i, true);
    QCOMPARE(bits.FindLastSet(), expected);
}

void TestBitArray::setFromList_data()
{
    QTest::addColumn<QList<unsigned>>("indexes");
    QTest::addColumn<QList<int>>("expected");
    // A 10-bit array that holds bits 0 and 5 before the call.
    QTest::newRow("indexes outside are skipped") << QList<unsigned>{2, 40} << QList<int>{2};
    QTest::newRow("replaces the set") << QList<unsigned>{9, 1} << QList<int>{1, 9};
    QTest::newRow("empty list clears") << QList<unsigned>{} << QList<int>{};
    // Eleven indexes for ten bits are refused as a whole, so bits 0 and 5 from before the call
    // remain.
    QTest::newRow("more indexes than bits change nothing")
        << QList<unsigned>{1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 1} << QList<int>{0, 5};
    // Ten indexes are just accepted, as the limit concerns the length of the list and not the
    // distinct bits. Index 10 lies outside and is skipped.
    QTest::newRow("as many indexes as bits")
        << QList<unsigned>{1, 1, 1, 1, 1, 1, 1, 1, 1, 10} << QList<int>{1};
}

void TestBitArray::setFromList()
{
    QFETCH(QList<unsigned>, indexes);
    QFETCH(QList<int>, expected);
    CBitArray bits = Make(10, {0, 5});
    bits.SetFromList(std::vector<unsigned>(indexes.begin(), indexes.end()));
    QCOMPARE(SetBits(bits), expected);

    CBitArray empty;
    const unsigned one[] = {0};
    empty.SetFromList(one);
    QCOMPARE(empty.CountSet(), 0u);
}

void TestBitArray::outOfRangeBitsIgnored()
{
    CBitArray bits(10);
    // Bits 10 and 15 belong to the second byte, which exists, so only a check against the bit
    // count keeps them out of the tail.
    bits.SetBit(10, true);
    bits.SetBit(15, true);
    bits.SetBit(0xFFFFFFFFu, true);
    QCOMPARE(Bytes(bits), QByteArray(2, '\0'));
    QVERIFY(!bits.GetBit(10));
    bits.SetBit(9, true);
    QVERIFY(bits.GetBit(9));
    QCOMPARE(Bytes(bits), vm::test::FromHex("00 02"));
    bits.SetBit(9, false);
    QVERIFY(!bits.GetBit(9));
}

// Changing bits leaves the position alone, whereas an assignment does not take it over and SetSize
// puts it back to -1.
void TestBitArray::iterationPosition()
{
    CBitArray bits(10);
    bits.SetPosition(4);
    bits.SetBit(3, true);
    bits.SetAll(true);
    const unsigned list[] = {2};
    bits.SetFromList(list);
    QCOMPARE(bits.GetPosition(), 4);

    CBitArray other(10);
    other = bits;
    QCOMPARE(other.GetPosition(), -1);
    bits.SetSize(12);
    QCOMPARE(bits.GetPosition(), -1);
}

void TestBitArray::assignmentKeepsLargerBuffer()
{
    CBitArray big(1024);
    big.SetAll(true);
    CBitArray small = Make(7, {0, 6});

    CBitArray target(7);
    target = big;
    QCOMPARE(target.GetSize(), 1024u);
    QCOMPARE(target.CountSet(), 1024u);
    QVERIFY(target == big);
    const unsigned char* buffer = target.Data();

    // Seven bits fit into the 128 bytes already there, so the buffer is kept and the bytes after
    // the first still hold old set bits.
    target = small;
    QCOMPARE(target.Data(), buffer);
    QCOMPARE(target.GetSize(), 7u);
    QVERIFY(target == small);
    // The stale bytes beyond the new count are never seen.
    QCOMPARE(target.CountSet(), 2u);
    QCOMPARE(target.FindLastSet(), 6);
    QCOMPARE(target.FindNextSet(7), -1);
    QCOMPARE(SetBits(target), (QList<int>{0, 6}));
    target.SetAll(true);
    QCOMPARE(Bytes(target), vm::test::FromHex("7f"));

    // Growing within the kept buffer clears the bits again.
    target.SetSize(1000);
    QCOMPARE(target.Data(), buffer);
    QCOMPARE(target.CountSet(), 0u);

    target.SetBit(999, true);
    // Assigning through a reference is a self-assignment, which must keep both the size and the
    // bits.
    const CBitArray& alias = target;
    target = alias;
    QCOMPARE(target.GetSize(), 1000u);
    QVERIFY(target.GetBit(999));
}

void TestBitArray::copyIsDeep()
{
    CBitArray original = Make(12, {4});
    CBitArray copy(original);
    copy.SetBit(5, true);
    QVERIFY(!original.GetBit(5));
    QVERIFY(copy.GetBit(4));
    QVERIFY(copy.Data() != original.Data());
}

void TestBitArray::equality_data()
{
    QTest::addColumn<CBitArray>("a");
    QTest::addColumn<CBitArray>("b");
    QTest::addColumn<bool>("equal");
    // Arrays without bits do not compare equal, not even to each other.
    QTest::newRow("both empty") << CBitArray() << CBitArray() << false;
    QTest::newRow("equal 7-bit") << Make(7, {1, 6}) << Make(7, {1, 6}) << true;
    QTest::newRow("one bit differs") << Make(7, {1, 6}) << Make(7, {1}) << false;
    // Both arrays hold the single byte 02, so only the bit count tells them apart.
    QTest::newRow("counts differ") << Make(7, {1}) << Make(8, {1}) << false;
    // Leaves stale set bits behind the first byte, which a comparison of whole buffers would take
    // for a difference.
    CBitArray reused(1024);
    reused.SetAll(true);
    reused = Make(7, {2});
    QTest::newRow("kept buffer") << reused << Make(7, {2}) << true;
}

void TestBitArray::equality()
{
    QFETCH(CBitArray, a);
    QFETCH(CBitArray, b);
    QFETCH(bool, equal);
    QCOMPARE(a == b, equal);
    QCOMPARE(b == a, equal);
}

void TestBitArray::copyBitsKeepsOtherBitsOfLastByte_data()
{
    QTest::addColumn<unsigned>("nBits");
    QTest::addColumn<QByteArray>("src");
    QTest::addColumn<QByteArray>("dst");
    QTest::addColumn<QByteArray>("expected");
    // In the second byte the low two bits come from ff and the high six from f0, which makes f3.
    // The third byte lies beyond ten bits and keeps 11.
    QTest::newRow("10 bits") << 10u << vm::test::FromHex("a5 ff ee") << vm::test::FromHex("00 f0 11")
                             << vm::test::FromHex("a5 f3 11");
    QTest::newRow("10 bits clearing")
        << 10u << vm::test::FromHex("00 00") << vm::test::FromHex("ff ff") << vm::test::FromHex("00 fc");
    QTest::newRow("whole bytes") << 16u << vm::test::FromHex("12 34 56") << vm::test::FromHex("00 00 00")
                                 << vm::test::FromHex("12 34 00");
    // 05 supplies the low three bits and f8 keeps the high five, giving fd.
    QTest::newRow("3 bits") << 3u << vm::test::FromHex("05") << vm::test::FromHex("f8")
                            << vm::test::FromHex("fd");
    QTest::newRow("no bits") << 0u << vm::test::FromHex("ff") << vm::test::FromHex("00")
                             << vm::test::FromHex("00");
}

void TestBitArray::copyBitsKeepsOtherBitsOfLastByte()
{
    QFETCH(unsigned, nBits);
    QFETCH(QByteArray, src);
    QFETCH(QByteArray, dst);
    QFETCH(QByteArray, expected);
    // CopyBits takes only the bit count from the array; its own bits, all clear here, do not enter
    // the result.
    const CBitArray bits(nBits);
    bits.CopyBits(reinterpret_cast<unsigned char*>(dst.data()),
                  reinterpret_cast<const unsigned char*>(src.constData()));
    QCOMPARE(dst, expected);

    QByteArray untouched = vm::test::FromHex("aa bb");
    // A null pointer on either side makes the call do nothing.
    bits.CopyBits(reinterpret_cast<unsigned char*>(untouched.data()), nullptr);
    bits.CopyBits(nullptr, reinterpret_cast<const unsigned char*>(src.constData()));
    QCOMPARE(untouched, vm::test::FromHex("aa bb"));
}

void TestBitArray::copyBitsIntoOwnBytes()
{
    // Reading a bitmap whose unused high bits are set keeps the array's tail clear.
    CBitArray bits(10);
    const QByteArray wire = vm::test::FromHex("81 ff");
    // The destination is the array's own buffer. CopyBits keeps the destination's high six bits,
    // which are 0 in a new array, so ff arrives as 03. With the two bits of 81 that makes four set
    // bits.
    bits.CopyBits(bits.Data(), reinterpret_cast<const unsigned char*>(wire.constData()));
    QCOMPARE(Bytes(bits), vm::test::FromHex("81 03"));
    QCOMPARE(bits.CountSet(), 4u);
    QCOMPARE(bits.FindLastSet(), 9);

    // Writing it into a message buffer leaves the neighbouring bits alone.
    QByteArray out = vm::test::FromHex("00 fc");
    // The high six bits of fc stay and the low two come from 03, giving ff.
    bits.CopyBits(reinterpret_cast<unsigned char*>(out.data()), bits.Data());
    QCOMPARE(out, vm::test::FromHex("81 ff"));
}

VM_TEST_MAIN(TestBitArray)
#include "tst_bitarray.moc"
