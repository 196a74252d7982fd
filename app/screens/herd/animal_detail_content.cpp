/*
 * Turns an animal's records into the captions, texts and icon names that the detail page draws.
 * The functions keep no state and call no service; they work only from the report and, where it
 * has been read, the animal. The screen wraps each FactTile in a tile and each HistoryEntry in a
 * card. It asks for the deletion text just before confirming, and that text takes its number from
 * historyRecordCount().
 */
#include "screens/herd/animal_detail_content.h"

#include <QCoreApplication>

#include "core/dates.h"

namespace koravel {

namespace {

// Free functions have no tr() of their own from QObject, so the translation context is passed by
// hand.
QString tr(const char* text) { return QCoreApplication::translate("AnimalDetailScreen", text); }

// Means not known, whereas "-" means the record was read and holds no value.
const QString pending = QStringLiteral("…");

QString dateOrDash(const std::optional<QDate>& date) { return date ? formatTrDate(date) : QStringLiteral("-"); }

}  // namespace

QList<FactTile> animalFactTiles(const AnimalReport& report, const Animal* animal)
{
    QList<FactTile> tiles;
    QString farmNo = pending;
    // A missing and an empty farm number look the same, "-"; the pending mark stays only when
    // there is no animal to ask.
    if (animal) farmNo = animal->farmNo && !animal->farmNo->isEmpty() ? *animal->farmNo : QStringLiteral("-");
    tiles.append({tr("ÇİFTLİK NO"), farmNo, QStringLiteral("home_work")});

    QString birth = dateOrDash(report.birthDate);
    // The age is tested apart from the date and appended to it: an age of 3 adds " (3 yaş)".
    if (report.ageInYears) birth += tr(" (%1 yaş)").arg(*report.ageInYears);
    tiles.append({tr("DOĞUM"), birth, QStringLiteral("cake")});

    const bool male = report.gender == QStringLiteral("MALE");
    tiles.append(
        {tr("CİNSİYET"), labels::gender(report.gender), male ? QStringLiteral("male") : QStringLiteral("female")});

    QString category = pending;
    if (animal) {
        const QString purpose = animal->purpose == QLatin1String("FATTENING") ? tr("Besi") : tr("Damızlık");
        category = labels::category(animal->category) + QStringLiteral(" (") + purpose + QStringLiteral(")");
    }
    tiles.append({tr("KATEGORİ"), category, QStringLiteral("category")});

    tiles.append({tr("BUZAĞI SAYISI"), QString::number(report.calvingCount), QStringLiteral("child_care")});

    QString magnet = tr("Atılmadı");
    // The date is optional even for an applied magnet, which then reads just "Atıldı".
    if (report.magnetApplied) {
        magnet = tr("Atıldı");
        if (report.magnetAppliedAt)
            magnet += QStringLiteral(" (") + formatTrDate(report.magnetAppliedAt) + QStringLiteral(")");
    }
    tiles.append({tr("MIKNATIS"), magnet, QStringLiteral("attractions")});

    // The seventh tile, after six that are always there. It needs both a status other than ALIVE
    // and a date; SOLD gets the sale caption, any other status the death caption.
    if (report.status != QLatin1String("ALIVE") && report.statusChangedAt) {
        const bool sold = report.status == QLatin1String("SOLD");
        tiles.append({sold ? tr("SATIŞ TARİHİ") : tr("ÖLÜM TARİHİ"), formatTrDate(report.statusChangedAt),
                      sold ? QStringLiteral("sell") : QStringLiteral("event_busy")});
    }
    return tiles;
}

// Vaccine and vitamin records share one shape, so the flag changes nothing but the icon.
HistoryEntry careHistoryEntry(const CareRecordSummary& record, bool vaccine)
{
    return {vaccine ? QStringLiteral("vaccines") : QStringLiteral("medication"),
            record.typeName,
            formatTrDate(record.givenDate),
            {tr("Sonraki uygulama: ") + formatTrDate(record.nextDueDate)}};
}

HistoryEntry reproductiveHistoryEntry(const ReproductiveEventSummary& event)
{
    if (event.eventType == QLatin1String("INSEMINATION")) {
        // Gives four lines, or five when a breed is known; an expected date that is missing keeps
        // its line and shows "-".
        QStringList details{tr("Durum: ") + labels::inseminationResult(event.confirmed)};
        if (event.semenBreed && !event.semenBreed->isEmpty()) details << tr("Irk: ") + *event.semenBreed;
        details << tr("Buzağılama: ") + dateOrDash(event.expectedCalvingDate)
                << tr("Kuru Dönem: ") + dateOrDash(event.expectedDryOffDate)
                << tr("Tekrar Tohumlama: ") + dateOrDash(event.expectedRebreedingDate);
        return {QStringLiteral("science"), tr("Tohumlama"), formatTrDate(event.eventDate), details};
    }
    return {QStringLiteral("child_care"),
            tr("Doğum"),
            formatTrDate(event.eventDate),
            {tr("Buzağı Cinsiyeti: ") + labels::gender(event.calfGender)}};
}

HistoryEntry motherEntry(const Animal& mother)
{
    return {QStringLiteral("female"), tr("Hayvan No: %1").arg(mother.animalNo), dateOrDash(mother.birthDate),
            {tr("Küpe No: ") + mother.earTagNo, labels::status(mother.status)}, QStringLiteral("chevron_right")};
}

HistoryEntry offspringEntry(const AnimalOffspring& calf)
{
    const bool male = calf.gender == QStringLiteral("MALE");
    return {male ? QStringLiteral("male") : QStringLiteral("female"),
            tr("Hayvan No: %1").arg(calf.animalNo),
            dateOrDash(calf.birthDate),
            {tr("Küpe No: ") + calf.earTagNo, labels::gender(calf.gender) + QStringLiteral(" · ") + labels::status(calf.status)},
            QStringLiteral("chevron_right")};
}

int historyRecordCount(const AnimalReport& report)
{
    // For example 2 reproductive, 3 vaccine and 1 vitamin entries give 6.
    return int(report.reproductiveHistory.size() + report.vaccineHistory.size() + report.vitaminHistory.size());
}

QString animalDeletionText(const AnimalReport& report)
{
    const QString who = report.animalNo + QStringLiteral(" / ") + report.earTagNo;
    const int count = historyRecordCount(report);
    if (count == 0) return who + tr(" silinsin mi? Bu işlem geri alınamaz.");
    // arg() applies to the translated sentence alone, before it is joined to the numbers, so a
    // "%1" inside an animal or ear tag number would not be replaced.
    return who +
        tr(" silinsin mi? Bu hayvana ait %1 kayıt (üreme/aşı/vitamin) ve zamanlanmış hatırlatmalar da "
           "silinecek. Bu işlem geri alınamaz.")
            .arg(count);
}

}  // namespace koravel
