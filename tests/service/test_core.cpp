// Pieces of the service core without a server: days, the Turkish fold, tokens, derived dates.
#include "auth/crypto.h"
#include "auth/jwt.h"
#include "domain/dates.h"
#include "domain/reproduction.h"
#include "domain/text.h"

#include <QtTest>

using namespace koravel;

// Checks the date, text, token and password helpers by calling them directly and comparing the
// results with fixed values. QtTest runs initTestCase() once before the other slots. A slot with a
// _data twin runs once per row of that table, and QFETCH reads the columns by name, so the names
// must match. Apart from what crypto::init() sets up, the slots share no state.
class TestCore : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { crypto::init(); }

    void dates_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("plain") << "2025-01-31" << true;
        QTest::newRow("leap") << "2024-02-29" << true;
        QTest::newRow("not leap") << "2025-02-29" << false;
        QTest::newRow("month 13") << "2025-13-01" << false;
        QTest::newRow("short") << "2025-1-01" << false;
        QTest::newRow("turkish") << "31.01.2025" << false;
    }
    void dates()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        auto d = Date::parse(text.toStdString());
        QCOMPARE(d.has_value(), valid);
        // Only a parsed date is written back, so each accepted row also proves that iso() returns
        // the text it came from.
        if (d) QCOMPARE(QString::fromStdString(d->iso()), text);
    }

    void dayArithmetic()
    {
        auto d = *Date::parse("2024-12-31");
        QCOMPARE(d.plusDays(1).iso(), std::string("2025-01-01"));
        // 2024 has 366 days, so going back that many from its last day lands on the last day of
        // 2023.
        QCOMPARE(d.plusDays(-366).iso(), std::string("2023-12-31"));
        // Six months before 31 August would be 31 February, so the day is cut to the 29th.
        QCOMPARE(Date::parse("2024-08-31")->plusMonths(-6).iso(), std::string("2024-02-29"));
        QCOMPARE(d.tr(), std::string("31.12.2024"));
        // The fourth year is complete only on 1 March; one day earlier the count is still 3.
        QCOMPARE(wholeYearsBetween(*Date::parse("2020-03-01"), *Date::parse("2024-02-29")), 3);
        QCOMPARE(wholeYearsBetween(*Date::parse("2020-03-01"), *Date::parse("2024-03-01")), 4);
    }

    void expectedDates()
    {
        // From 10 January, calving is 283 days on, dry-off 60 days before calving, and rebreeding
        // 21 days on.
        auto e = reproduction::expectedDates("INSEMINATION", *Date::parse("2025-01-10"), std::nullopt);
        QCOMPARE(e.calving->iso(), std::string("2025-10-20"));
        QCOMPARE(e.dryOff->iso(), std::string("2025-08-21"));
        QCOMPARE(e.rebreeding->iso(), std::string("2025-01-31"));
        auto failed = reproduction::expectedDates("INSEMINATION", *Date::parse("2025-01-10"), false);
        QVERIFY(!failed.calving && !failed.dryOff);
        auto birth = reproduction::expectedDates("BIRTH", *Date::parse("2025-01-10"), std::nullopt);
        QCOMPARE(birth.rebreeding->iso(), std::string("2025-03-11"));
    }

    void turkishFold_data()
    {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        QTest::newRow("dotted I") << "İSTANBUL"
                                  << "istanbul";
        QTest::newRow("dotless") << "KIZ ılık"
                                 << "kiz ilik";
        QTest::newRow("others") << "ÇĞÖŞÜ"
                                << "çğöşü";
        QTest::newRow("ascii") << "TR-12ab"
                               << "tr-12ab";
    }
    void turkishFold()
    {
        QFETCH(QString, in);
        QFETCH(QString, out);
        QCOMPARE(QString::fromStdString(text::fold(in.toStdString())), out);
    }

    void utf8Check()
    {
        QVERIFY(text::isValidUtf8("Küpe ₺"));
        QVERIFY(!text::isValidUtf8("\xff"));
        // 0xC3 opens a two-byte sequence, so a string that ends there is incomplete.
        QVERIFY(!text::isValidUtf8("a\xc3"));
    }

    void jwtRoundTrip()
    {
        const std::string key(48, 'k');
        jwt::Claims c{"u1", "f1", "s1", 1000, 2000};
        auto token = jwt::sign(c, key);
        auto back = jwt::verify(token, key, 1500);
        QVERIFY(back);
        QCOMPARE(back->farmId, std::string("f1"));
        // The end time is exclusive: 1500 passes above, 2000 itself is refused.
        QVERIFY(!jwt::verify(token, key, 2000));                   // expired
        QVERIFY(!jwt::verify(token, std::string(48, 'x'), 1500));  // other key
        QVERIFY(!jwt::verify(token + "a", key, 1500));
    }

    void passwords()
    {
        auto hash = crypto::hashPassword("parola");
        // Searching from position 0 backwards can match only at the start, so this is a prefix
        // test.
        QVERIFY(hash.rfind("$argon2id$", 0) == 0);
        QVERIFY(crypto::verifyPassword(hash, "parola"));
        QVERIFY(!crypto::verifyPassword(hash, "Parola"));
        QCOMPARE(crypto::sha256Hex("abc"),
                 std::string("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
    }
};

QTEST_GUILESS_MAIN(TestCore)
#include "test_core.moc"
