/*
 * Answers the app's HTTP requests from memory. The constructor hands the stub a handler that
 * passes each request to `_answer`, which looks for a scripted refusal first, then goes by path,
 * then by method. The two JSON arrays are the whole state; tests may change them directly, and the
 * next request sees the change. Ids for both lists come from one counter.
 */
#pragma once
// A small stand-in for the service's health routes over HttpStub: it keeps the farm's medicines
// and one animal's treatments, adds and removes as the service does, and answers a scripted
// refusal in place of any route ("POST /medicines" → 409 …).
#include <QDate>
#include <QString>
#include <map>
#include <nlohmann/json.hpp>

#include "core/dates.h"
#include "http_stub.h"

namespace koravel::test {

inline nlohmann::json medicineJson(const char* id, const char* name, const nlohmann::json& unit, int milk, int meat)
{
    // A nullptr unit is stored as JSON null, so the key is present even for a medicine without a
    // unit.
    return {{"id", id}, {"name", name}, {"unit", unit}, {"milkWithdrawalDays", milk}, {"meatWithdrawalDays", meat}};
}

inline QString apiDay(int daysFromToday) { return formatApiDate(todayDateOnly().addDays(daysFromToday)); }

struct HealthService {
    HttpStub stub;
    nlohmann::json medicines = nlohmann::json::array(
        {medicineJson("m1", "Penisilin", "ml", 3, 7), medicineJson("m2", "İyot Spreyi", nullptr, 0, 0)});
    nlohmann::json treatments = nlohmann::json::array();
    // The key must match method and path exactly: "DELETE /medicines/m1" leaves m2 alone. An entry
    // stays in force until it is cleared.
    std::map<QString, StubResponse> refusals;  // "METHOD /path" → the answer given instead
    // Shared by both lists: a medicine and then a treatment get "new1" and "t2".
    int created = 0;

    HealthService()
    {
        // The handler keeps `this`, so the object must stay where it was built.
        stub.setHandler([this](const StubRequest& r) -> std::optional<StubResponse> { return _answer(r); });
    }

    void refuse(const QString& route, int status, const char* message)
    {
        refusals[route] = StubResponse::json(status, {{"message", message}});
    }
    QList<StubRequest> sent(const QByteArray& method, const QString& path) const { return stub.requests(method, path); }
    QString bodyOf(const StubRequest& r) const { return QString::fromUtf8(r.body); }

private:
    // Counts the empty part before the first slash: "/medicines/m1" splits into "", "medicines"
    // and "m1".
    static QString _id(const QString& path) { return path.section(QLatin1Char('/'), 2, 2); }

    // The pointer goes into the list itself, so it must not be used after an insert or erase.
    static nlohmann::json* _find(nlohmann::json& list, const QString& id)
    {
        for (auto& item : list)
            if (item["id"] == id.toStdString()) return &item;
        return nullptr;
    }

    static void _erase(nlohmann::json& list, const QString& id)
    {
        // Returns straight after the erase, which invalidates the iterator; an unknown id changes
        // nothing.
        for (auto it = list.begin(); it != list.end(); ++it)
            if ((*it)["id"] == id.toStdString()) return void(list.erase(it));
    }

    // Only these four keys are taken from the body, so a PATCH can't change the id or the animal.
    // A missing key keeps its old value, while an explicit null replaces it. The name is then
    // looked up again from the medicine id.
    nlohmann::json _treatmentFrom(const nlohmann::json& body, nlohmann::json treatment)
    {
        for (const char* key : {"medicineId", "date", "dose", "note"})
            if (body.contains(key)) treatment[key] = body[key];
        for (const auto& m : medicines)
            if (m["id"] == treatment["medicineId"]) treatment["medicineName"] = m["name"];
        return treatment;
    }

    std::optional<StubResponse> _answer(const StubRequest& r)
    {
        const auto refused = refusals.find(QString::fromLatin1(r.method) + QLatin1Char(' ') + r.path);
        // Comes before any change to the lists, so a refused request stores nothing and uses up no
        // id.
        if (refused != refusals.end()) return refused->second;
        const nlohmann::json body = r.json();
        if (r.path == QLatin1String("/medicines")) {
            if (r.method == "GET") return StubResponse::json(200, medicines);
            nlohmann::json medicine = body;
            medicine["id"] = "new" + std::to_string(++created);
            // A client may leave the unit out; the stored medicine still carries the key.
            if (!medicine.contains("unit")) medicine["unit"] = nullptr;
            medicines.push_back(medicine);
            return StubResponse::json(201, medicine);
        }
        if (r.path.startsWith(QLatin1String("/medicines/"))) {
            nlohmann::json* medicine = _find(medicines, _id(r.path));
            if (!medicine) return StubResponse::json(404, {{"message", "Bu ilaç bulunamadı."}});
            if (r.method == "DELETE") {
                _erase(medicines, _id(r.path));
                return StubResponse::text(204, "");
            }
            // Merges key by key: {"unit":null} clears the unit and leaves the name and days.
            medicine->update(body);
            return StubResponse::json(200, *medicine);
        }
        if (r.path == QLatin1String("/treatments")) {
            if (r.method == "GET") return StubResponse::json(200, treatments);
            nlohmann::json treatment = _treatmentFrom(
                body, {{"id", "t" + std::to_string(++created)}, {"animalId", body.value("animalId", "")},
                       {"dose", nullptr}, {"note", nullptr}, {"milkWithdrawalUntil", nullptr},
                       {"meatWithdrawalUntil", nullptr}});
            // Put at the front, so the newest treatment is listed first.
            treatments.insert(treatments.begin(), treatment);
            return StubResponse::json(201, treatment);
        }
        if (r.path.startsWith(QLatin1String("/treatments/"))) {
            nlohmann::json* treatment = _find(treatments, _id(r.path));
            if (!treatment) return StubResponse::json(404, {{"message", "Bu tedavi kaydı bulunamadı."}});
            if (r.method == "DELETE") {
                _erase(treatments, _id(r.path));
                return StubResponse::text(204, "");
            }
            *treatment = _treatmentFrom(body, *treatment);
            return StubResponse::json(200, *treatment);
        }
        return StubResponse::json(404, {{"message", "Bulunamadı"}});
    }
};

}  // namespace koravel::test
