/*
 * Shows a short tour over a screen's own controls the first time the user meets that screen.
 * scheduleScreenHint() hangs a small watcher on the screen, which waits for it to be shown and for
 * the event loop to turn, then builds the steps and hands them to maybeShowScreenHint(). That
 * coroutine checks the conditions at that moment, runs the tour and records the hint. The step
 * builders only pair controls with texts and ids and keep no state.
 */
#include "screens/help/screen_hints.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "core/attempt.h"
#include "screens/help/automatic_help.h"
#include "screens/help/tour/tour_runner.h"
#include "screens/help/tour/tour_view.h"

namespace koravel {

namespace {

// Runs `run` once, after the first frame of `screen`.
class FirstFrameWatch : public QObject {
public:
    // Being a child of the screen, the watch is destroyed with it if the screen is never shown.
    FirstFrameWatch(QWidget* screen, std::function<void()> run) : QObject(screen), _run(std::move(run))
    {
        // A visible screen may send no further Show event, so waiting for one could wait forever.
        if (screen->isVisible())
            fire(screen);
        else
            screen->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show) {
            // Without this, a Show event arriving before the deferred deletion would call fire()
            // again, when _run has already been moved away.
            watched->removeEventFilter(this);
            fire(static_cast<QWidget*>(watched));
        }
        // False lets the Show event carry on to the screen itself.
        return false;
    }

private:
    void fire(QWidget* screen)
    {
        // A zero timer runs once control is back in the event loop. With the screen as its context
        // the call is dropped if the screen is destroyed first, and because _run is moved into the
        // timer it does not depend on this watch living on.
        QTimer::singleShot(0, screen, std::move(_run));
        // Deletion is deferred because fire() runs inside this object's own constructor or event
        // filter.
        deleteLater();
    }

    std::function<void()> _run;
};

}  // namespace

void scheduleScreenHint(QWidget* screen, QString screenKey, std::function<std::vector<TourStep>()> steps)
{
    if (!screen || !AutomaticHelp::enabled()) return;
    // The raw screen pointer in the lambda is usable because the timer's context is that same
    // screen. steps() runs before maybeShowScreenHint() makes its checks, so the builder is called
    // even for a hint already seen.
    new FirstFrameWatch(screen, [screen, key = std::move(screenKey), steps = std::move(steps)] {
        start(screen, maybeShowScreenHint(screen, key, steps()));
    });
}

std::vector<TourStep> ScreenHints::animalDetailSteps(QWidget* reproductionButton, QWidget* vaccineButton)
{
    // The 283 and 60 days are plain words in the text, not computed values, so a change to those
    // periods means editing this string and its translations.
    return {TourStep::at(reproductionButton, QStringLiteral("detail-repro"), QObject::tr("Üreme kaydı"),
                         QObject::tr("Tohumlama ve doğumu buradan girersiniz. Tohumlama tarihinden 283 gün sonrası "
                                     "tahmini buzağılama olarak hesaplanır, kuru döneme geçiş 60 gün öncesinden "
                                     "hatırlatılır. Tohum tutmadıysa “Tutmadı” işaretlemeniz yeter.")),
            TourStep::at(vaccineButton, QStringLiteral("detail-vaccine"), QObject::tr("Aşı kaydı"),
                         QObject::tr("Uyguladığınız aşıyı buradan girersiniz; sıradaki tarih türün tekrar aralığına "
                                     "göre kendiliğinden kurulur ve hatırlatma listesine düşer."))};
}

std::vector<TourStep> ScreenHints::animalFormSteps(QWidget* earTagField, QWidget* birthDateField)
{
    return {TourStep::at(earTagField, QStringLiteral("form-ear-tag"), QObject::tr("Küpe numarası"),
                         QObject::tr("Hayvan No ile birlikte küpe numarası her hayvanı benzersiz tanımlar; bildirimler "
                                     "de bu ikili ile gelir.")),
            TourStep::at(birthDateField, QStringLiteral("form-birth-date"), QObject::tr("Doğum tarihi"),
                         QObject::tr("Girerseniz yaş ve buzağı/düve/anaç durumu kendiliğinden hesaplanır; "
                                     "bilmiyorsanız boş bırakabilirsiniz."))};
}

std::vector<TourStep> ScreenHints::careTypeSteps(QWidget* repeatIntervalField, QWidget* reminderIntervalField)
{
    return {TourStep::at(repeatIntervalField, QStringLiteral("care-interval"), QObject::tr("Tekrar aralığı"),
                         QObject::tr("Zincirin kalbi burası: bir hayvana uyguladığınız tarihe bu kadar gün eklenerek "
                                     "sıradaki tarih kurulur ve her tekrardan sonra zincir kendiliğinden devam eder.")),
            TourStep::at(reminderIntervalField, QStringLiteral("care-reminder"), QObject::tr("Bildirim aralığı"),
                         QObject::tr("Hatırlatmanın kaç gün önceden düşeceğini belirler. Boş bırakırsanız varsayılan "
                                     "aralık kullanılır."))};
}

std::vector<TourStep> ScreenHints::reproductionFormSteps(QWidget* eventTypeField, QWidget* resultField)
{
    // The 21 days are likewise fixed in the text.
    return {TourStep::at(eventTypeField, QStringLiteral("repro-event-type"), QObject::tr("Olay türü"),
                         QObject::tr("Tohumlama mı doğum mu girdiğinizi buradan seçersiniz; alttaki alanlar "
                                     "seçiminize göre değişir.")),
            TourStep::at(resultField, QStringLiteral("repro-confirmed"), QObject::tr("Tohum tuttu mu?"),
                         QObject::tr("Sonucu henüz bilmiyorsanız “Henüz belli değil” kalsın. “Tutmadı” seçerseniz "
                                     "yaklaşık 21 gün sonrası için tekrar kızgınlık tarihi kurulur ve hatırlatma "
                                     "yeniden ayarlanır."))};
}

QCoro::Task<> maybeShowScreenHint(QWidget* screen, QString screenKey, std::vector<TourStep> steps,
                                  OnboardingStore store)
{
    // Checked again here because time has passed since scheduling, and a caller may also come
    // directly without scheduleScreenHint().
    if (!AutomaticHelp::enabled() || TourView::activeCount() > 0) co_return;
    // A null screen gives a null QPointer, so the next test covers it too.
    QPointer<QWidget> shown(screen);
    if (!shown || !shown->isVisible() || store.hasSeenHint(screenKey)) co_return;
    // Parameters are named, not temporaries of the co_await expression (GCC destroys those twice).
    TourHost noHost;
    QCoro::Task<bool> tour = startTour(screen, std::move(steps), std::move(noHost), screenHintAnchorTimeout);
    const bool any = co_await std::move(tour);
    // The screen may be gone once the tour ends, so only the store and the key are used here; both
    // are parameters held by the coroutine itself.
    if (any) store.markHintSeen(screenKey);
}

}  // namespace koravel
