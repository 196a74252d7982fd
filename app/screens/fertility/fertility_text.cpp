/*
 * Turns the fertility screen's lists and figures into Turkish display text and fixed keys, without
 * widgets or stored state. A row's text goes through reason, which joins a label, the entry's day
 * and a distance worded by since or until. Figure texts start from figureOf, whose result can be
 * passed to figureValue, meetsTarget and animalsLine. The targets stand twice, as wording in
 * figureTarget and as numbers in meetsTarget, so the two must change together.
 */
#include "screens/fertility/fertility_text.h"

#include <QObject>

#include "core/dates.h"
#include "core/typed_number.h"
#include "screens/finance/finance_format.h"

namespace koravel::fertility_text {

namespace {

const QString kSeparator = QStringLiteral(" · ");

// Days since an event: "bugün", "20 gün önce".
QString since(qint64 days)
{
    if (days == 0) return QObject::tr("bugün");
    return QObject::tr("%1 gün önce").arg(days);
}

// Days until an expected day: "6 gün kaldı", "bugün", and once it has passed "3 gün geçti".
QString until(qint64 days)
{
    // Positive counts days still to come and negative counts days past, so -3 reads "3 gün geçti";
    // the sign is flipped because the wording already tells the direction.
    if (days > 0) return QObject::tr("%1 gün kaldı").arg(days);
    if (days < 0) return QObject::tr("%1 gün geçti").arg(-days);
    return QObject::tr("bugün");
}

}  // namespace

QString listKey(FertilityList list)
{
    // No default label here or in the other switches, so a compiler with enum switch warnings can
    // name a list that was added without its key.
    switch (list) {
    case FertilityList::HeatWatch: return QStringLiteral("heatWatch");
    case FertilityList::PregnancyCheck: return QStringLiteral("pregnancyCheck");
    case FertilityList::DryOff: return QStringLiteral("dryOff");
    case FertilityList::Calving: return QStringLiteral("calving");
    case FertilityList::NotInseminated: return QStringLiteral("notInseminated");
    case FertilityList::RepeatBreeder: return QStringLiteral("repeatBreeder");
    }
    return {};
}

QString listTitle(FertilityList list)
{
    switch (list) {
    case FertilityList::HeatWatch: return QObject::tr("Kızgınlık Takibi");
    case FertilityList::PregnancyCheck: return QObject::tr("Gebelik Kontrolü");
    case FertilityList::DryOff: return QObject::tr("Kuruya Çıkarılacak");
    case FertilityList::Calving: return QObject::tr("Doğumu Yaklaşan");
    case FertilityList::NotInseminated: return QObject::tr("Tohumlanmamış");
    case FertilityList::RepeatBreeder: return QObject::tr("Tekrar Tohumlanan");
    }
    return {};
}

// Dry-off and calving look ahead through until, the other four lists look back through since, so
// the same entry.days of 6 reads "6 gün kaldı" in the first group and "6 gün önce" in the second.
QString reason(FertilityList list, const FertilityEntry& entry)
{
    const QString day = formatTrDate(entry.since);
    switch (list) {
    case FertilityList::HeatWatch:
    case FertilityList::PregnancyCheck: return QObject::tr("Tohumlama: ") + day + kSeparator + since(entry.days);
    case FertilityList::DryOff: return QObject::tr("Kuruya çıkış: ") + day + kSeparator + until(entry.days);
    case FertilityList::Calving: return QObject::tr("Beklenen doğum: ") + day + kSeparator + until(entry.days);
    case FertilityList::NotInseminated: return QObject::tr("Son doğum: ") + day + kSeparator + since(entry.days);
    case FertilityList::RepeatBreeder: {
        QString line = QObject::tr("Son tohumlama: ") + day + kSeparator + since(entry.days);
        // The count is optional and the row stays complete without it; with 4 services the line
        // ends in " · 4 tohumlama".
        if (entry.inseminations) line += kSeparator + QObject::tr("%1 tohumlama").arg(*entry.inseminations);
        return line;
    }
    }
    return day;
}

QString figureKey(Figure figure)
{
    switch (figure) {
    case Figure::CalvingInterval: return QStringLiteral("calvingInterval");
    case Figure::DaysOpen: return QStringLiteral("daysOpen");
    case Figure::ServicesPerConception: return QStringLiteral("servicesPerConception");
    case Figure::ConceptionRate: return QStringLiteral("conceptionRate");
    }
    return {};
}

QString figureTitle(Figure figure)
{
    switch (figure) {
    case Figure::CalvingInterval: return QObject::tr("Buzağılama Aralığı");
    case Figure::DaysOpen: return QObject::tr("Boş Gün");
    case Figure::ServicesPerConception: return QObject::tr("Gebelik Başına Tohumlama");
    case Figure::ConceptionRate: return QObject::tr("Gebe Kalma Oranı");
    }
    return {};
}

// Returns a reference into summary, so summary must outlive the use of it; the fallback after the
// switch exists because a reference has to name some figure.
const FertilityFigure& figureOf(const FertilitySummary& summary, Figure figure)
{
    switch (figure) {
    case Figure::CalvingInterval: return summary.calvingInterval;
    case Figure::DaysOpen: return summary.daysOpen;
    case Figure::ServicesPerConception: return summary.servicesPerConception;
    case Figure::ConceptionRate: return summary.conceptionRate;
    }
    return summary.calvingInterval;
}

QString figureValue(Figure figure, const FertilityFigure& value)
{
    if (!value.value) return QObject::tr("Yeterli kayıt yok");
    // The service's decimals, the Turkish way, without trailing zeros: "362.0" is "362".
    const QString number = editableNumber(*value.value, NumberKind::Percent);
    switch (figure) {
    case Figure::CalvingInterval:
    case Figure::DaysOpen: return number + QObject::tr(" gün");
    case Figure::ServicesPerConception: return number;
    // The percent sign goes in front, the Turkish way: 42.9 becomes "%42,9".
    case Figure::ConceptionRate: return QStringLiteral("%") + number;
    }
    return number;
}

QString figureTarget(Figure figure)
{
    switch (figure) {
    case Figure::CalvingInterval: return QObject::tr("Hedef: ≤ 400 gün");
    case Figure::DaysOpen: return QObject::tr("Hedef: ≤ 120 gün");
    case Figure::ServicesPerConception: return QObject::tr("Hedef: ≤ 2");
    case Figure::ConceptionRate: return QObject::tr("Hedef: ≥ %40");
    }
    return {};
}

std::optional<bool> meetsTarget(Figure figure, const FertilityFigure& value)
{
    // No value is neither met nor missed, and the empty result lets the caller tell it from false.
    if (!value.value) return std::nullopt;
    const double x = toNumber(*value.value);
    // The limits are inclusive, matching the ≤ and ≥ of figureTarget: 400 days meets the interval
    // target and 400.5 misses it. The conception rate runs the other way, where more is better, so
    // 42.9 passes against 40.
    switch (figure) {
    case Figure::CalvingInterval: return x <= 400;
    case Figure::DaysOpen: return x <= 120;
    case Figure::ServicesPerConception: return x <= 2;
    case Figure::ConceptionRate: return x >= 40;
    }
    return std::nullopt;
}

QString animalsLine(const FertilityFigure& value) { return QObject::tr("%1 hayvan").arg(value.animals); }

}  // namespace koravel::fertility_text
