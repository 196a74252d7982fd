#pragma once
// The herd's records as the service sends them. Immutable values; screens keep them only while
// they show them.
#include <QDate>
#include <QList>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

namespace koravel {

// A calf of an animal, as its detail lists it.
struct AnimalOffspring {
    QString id;
    QString animalNo;
    QString earTagNo;
    std::optional<QString> gender;
    std::optional<QDate> birthDate;
    QString status;

    static AnimalOffspring fromJson(const nlohmann::json& json);
};

struct Animal {
    QString id;
    QString animalNo;
    QString earTagNo;
    std::optional<QString> farmNo;
    std::optional<QDate> birthDate;
    std::optional<QString> gender;    // "FEMALE", "MALE"
    QString purpose;                  // "BREEDING", "FATTENING"
    std::optional<QString> category;  // derived by the service
    bool magnetApplied = false;
    std::optional<QDate> magnetAppliedAt;
    QString status;  // "ALIVE", "SOLD", "DEAD"
    std::optional<QDate> statusChangedAt;
    std::optional<QString> motherId;
    // The last day of a running withdrawal (none when none runs today): milk kept out of the tank,
    // no slaughter.
    std::optional<QDate> milkWithdrawalUntil;
    std::optional<QDate> meatWithdrawalUntil;
    // Only the detail (GET /animals/{id}) lists them, oldest first.
    QList<AnimalOffspring> offspring;

    static Animal fromJson(const nlohmann::json& json);
};

struct AnimalPage {
    QList<Animal> data;
    qint64 total = 0;
    qint64 page = 0;

    static AnimalPage fromJson(const nlohmann::json& json);
};

struct AnimalStats {
    qint64 total = 0;
    qint64 calfTotal = 0;
    qint64 calfFemale = 0;
    qint64 calfMale = 0;
    qint64 heifer = 0;
    qint64 breedingCow = 0;
    qint64 fattening = 0;
    qint64 dryPeriod = 0;
    qint64 milkWithdrawal = 0;  // living animals whose milk is in withdrawal today
    qint64 meatWithdrawal = 0;

    static AnimalStats fromJson(const nlohmann::json& json);
};

// One vaccine or vitamin application in an animal's history.
struct CareRecordSummary {
    QString id;
    QString typeName;
    QDate givenDate;
    QDate nextDueDate;

    // `typeNameKey` is "vaccineTypeName" or "vitaminTypeName", by the list the record comes from.
    static CareRecordSummary fromJson(const nlohmann::json& json, const char* typeNameKey);
};

struct ReproductiveEventSummary {
    QString id;
    QString eventType;  // "INSEMINATION", "BIRTH"
    QDate eventDate;
    std::optional<bool> confirmed;
    std::optional<QString> semenBreed;
    std::optional<QString> calfGender;
    std::optional<QString> calfAnimalId;
    std::optional<QDate> expectedCalvingDate;
    std::optional<QDate> expectedDryOffDate;
    std::optional<QDate> expectedRebreedingDate;

    static ReproductiveEventSummary fromJson(const nlohmann::json& json);
};

struct AnimalReport {
    QString id;
    QString animalNo;
    QString earTagNo;
    std::optional<QDate> birthDate;
    std::optional<qint64> ageInYears;
    std::optional<QString> gender;
    qint64 calvingCount = 0;
    bool magnetApplied = false;
    std::optional<QDate> magnetAppliedAt;
    QString status;
    std::optional<QDate> statusChangedAt;
    QList<ReproductiveEventSummary> reproductiveHistory;
    QList<CareRecordSummary> vaccineHistory;
    QList<CareRecordSummary> vitaminHistory;

    static AnimalReport fromJson(const nlohmann::json& json);
};

// What the animal form sends on creation and update.
struct AnimalInput {
    QString animalNo;
    QString earTagNo;
    std::optional<QString> farmNo;
    std::optional<QString> birthDate;  // year-month-day
    std::optional<QString> gender;
    std::optional<QString> purpose;
    bool magnetApplied = false;
    std::optional<QString> magnetAppliedAt;
    QString status;
    std::optional<QString> statusChangedAt;
    std::optional<QString> motherId;  // none: no mother (an update clears it)
};

// Turkish labels of the code sets; one place for every screen.
namespace labels {
QString gender(const std::optional<QString>& code);                // "Dişi", "Erkek", "-"
QString purpose(const QString& code);                              // "Damızlık", "Besi"
QString category(const std::optional<QString>& code);              // "Buzağı", "Düve", "Anaç", "Besi", "-"
QString status(const QString& code);                               // "Sağ", "Satıldı", "Öldü"
QString eventType(const QString& code);                            // "Tohumlama", "Doğum"
QString inseminationResult(const std::optional<bool>& confirmed);  // "Henüz belli değil", "Tuttu", "Tutmadı"
}  // namespace labels

}  // namespace koravel
