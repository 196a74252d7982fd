#pragma once
// The key that lets the service recognise a POST it has already carried out. A form owns one per
// record being saved: the same key goes out with every attempt ("Kaydet" again after a time-out,
// the transport's repeat after a refresh, the HTTP stack's own resend) until the save succeeds;
// the next record gets a new key.
//
//     IdempotencyKey _saveKey;                      // member of the form
//     const QString key = _saveKey.value();         // before the call
//     co_await _api.createAnimal(input, key);
//     _saveKey.saved();                             // only after success
#include <QString>
#include <QUuid>

namespace koravel {

class IdempotencyKey {
public:
    // The key of the record being saved; made on first use, then the same until saved().
    QString value()
    {
        if (_value.isEmpty()) _value = fresh();
        return _value;
    }
    // The record was saved: the next save is another record.
    void saved() { _value.clear(); }

    static QString fresh() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

private:
    QString _value;
};

}  // namespace koravel
