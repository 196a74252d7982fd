// Text from the service or the farmer is shown as it is: never read as markup, and exposed to a
// screen reader exactly as written.
#include <QAccessible>
#include <QLabel>
#include <QtTest>

#include "core/api/api_client.h"
#include "herd_fixtures.h"
#include "http_stub.h"
#include "screen_host.h"
#include "screens/care/care_type_screen.h"
#include "screens/herd/animal_detail_screen.h"
#include "screens/herd/history_card.h"
#include "screens/sign_in/sign_in_parts.h"
#include "ui_kit/confirm_dialog.h"
#include "ui_kit/error_state.h"
#include "ui_kit/theme.h"

using namespace koravel;
using namespace koravel::test;
using nlohmann::json;

namespace {

// Names the widgets under test; the switch in the test turns each value into a live widget. A new
// value needs a row in the data function and a case that sets root, because labelShowing
// dereferences root without a null check.
enum class Element { SignInError, ErrorState, TransientMessage, Confirmation, HistoryCard, CareTypeName, AnimalNumber };

// A whole HTML document with CRLF line ends. Labels are matched by exact string, so one that
// trimmed the page or changed its line ends would not be found.
const QString kProxyPage = QStringLiteral(
    "<html>\r\n<head><title>502 Bad Gateway</title></head>\r\n<body>\r\n<center><h1>502 Bad Gateway</h1></center>\r\n"
    "<hr><center>nginx</center>\r\n<img src='x'>\r\n</body>\r\n</html>");

// The label of `root` that shows exactly `text`.
QLabel* labelShowing(QWidget* root, const QString& text)
{
    // findChildren covers descendants at any depth but not root itself, which is why root is tried
    // separately below. The first match wins.
    for (QLabel* label : root->findChildren<QLabel*>())
        if (label->text() == text) return label;
    if (auto* label = qobject_cast<QLabel*>(root); label && label->text() == text) return label;
    return nullptr;
}

}  // namespace

// Lets Element travel through addColumn and QFETCH. The macro specialises a Qt template, so it has
// to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Element)

class PlainTextTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { applyAppTheme(*qApp); }
    void serviceTextIsShownLiterally_data();
    void serviceTextIsShownLiterally();
};

// Crosses 7 elements with 4 texts into 28 rows, named like "sign-in error, bold markup".
void PlainTextTest::serviceTextIsShownLiterally_data()
{
    QTest::addColumn<Element>("element");
    QTest::addColumn<QString>("text");
    const QList<QPair<const char*, Element>> elements{
        {"sign-in error", Element::SignInError},          {"error state", Element::ErrorState},
        {"transient message", Element::TransientMessage}, {"confirmation", Element::Confirmation},
        {"history card", Element::HistoryCard},           {"care type name", Element::CareTypeName},
        {"identity card", Element::AnimalNumber},
    };
    // Each text would look different if read as markup: "a &lt; b" would appear as "a < b", and
    // the b tags would vanish into bold type.
    const QList<QPair<const char*, QString>> texts{
        {"bold markup", QStringLiteral("<b>x</b>")},
        {"entity", QStringLiteral("a &lt; b")},
        {"markup and image", QStringLiteral("<b>Kalın</b> <i>yazı</i> &amp; <img src='x'>")},
        {"proxy error page", kProxyPage},
    };
    for (const auto& [elementName, element] : elements)
        for (const auto& [textName, text] : texts)
            QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(QLatin1String(elementName), QLatin1String(textName))))
                << element << text;
}

void PlainTextTest::serviceTextIsShownLiterally()
{
    QFETCH(Element, element);
    QFETCH(QString, text);
    HttpStub stub;
    // The care type and animal number rows receive the text through these JSON answers; the other
    // elements are handed it directly.
    stub.on(
        "GET", "/vaccine-types",
        StubResponse::json(200, json::array({{{"id", "t1"}, {"name", text.toStdString()}, {"intervalDays", 180}}})));
    json report = reportJson();
    report["animalNo"] = text.toStdString();
    stub.on("GET", "/reports/animals/a1", StubResponse::json(200, report));
    stub.on("GET", "/animals/a1", StubResponse::json(200, animalJson(1)));
    ApiClient api(stub.origin(), QStringLiteral("tok"));
    ScreenHost host;

    QWidget* root = nullptr;
    switch (element) {
    case Element::SignInError: {
        auto* box = new ErrorBox;
        box->setError(text);
        root = host.open(box);
        break;
    }
    case Element::ErrorState:
        root = host.open(new ErrorState(text, {}));
        break;
    case Element::TransientMessage:
        root = host.open(new QWidget);
        // The message is shown for the opened widget, but its label is searched for in
        // host.messages, so root is switched afterwards.
        host.messages->show(root, text);
        root = host.messages;
        break;
    case Element::Confirmation:
        root = new ConfirmDialog(Confirmation{QStringLiteral("Silme Onayı"), text, QStringLiteral("Sil"), true},
                                 host.open(new QWidget));
        root->show();
        break;
    case Element::HistoryCard:
        // The text goes in twice, as the second field and as the only list item; labelShowing
        // checks whichever label it meets first.
        root = host.open(
            new HistoryCard(HistoryEntry{QStringLiteral("vaccines"), text, QStringLiteral("05.03.2024"), {text}}));
        break;
    case Element::CareTypeName:
        root = host.open(new VaccineTypeScreen(api));
        break;
    case Element::AnimalNumber:
        root = host.open(new AnimalDetailScreen(api, QStringLiteral("a1")));
        break;
    }
    QLabel* label = nullptr;
    // Retries while the event loop runs, since two of the screens fill in only after the stub has
    // answered. The assignment keeps the label for the checks below.
    QTRY_VERIFY2((label = labelShowing(root, text)) != nullptr, "no label shows the text as it came");
    // QLabel::text() returns the source string even when it is drawn as rich text, so the match
    // above proves nothing about rendering; the format has to be checked too.
    QCOMPARE(label->textFormat(), Qt::PlainText);
    QAccessibleInterface* access = QAccessible::queryAccessibleInterface(label);
    QVERIFY(access);
    QVERIFY2(access->text(QAccessible::Name) == text || access->text(QAccessible::Description) == text,
             qPrintable(access->text(QAccessible::Name)));
}

QTEST_MAIN(PlainTextTest)
#include "test_plain_text.moc"
