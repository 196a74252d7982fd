#pragma once
// One-time hints: the first time a screen opens, a short tour of two steps over its own controls.
// A hint is marked seen only when one of its steps was actually shown, so a hint whose controls
// were not on screen is tried again the next time the screen opens.
#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <vector>

#include "screens/help/onboarding_store.h"
#include "screens/help/tour/tour_step.h"

class QWidget;

namespace koravel {

namespace ScreenHints {

inline const QString animalDetail = QStringLiteral("animal_detail");
inline const QString animalForm = QStringLiteral("animal_form");
inline const QString careType = QStringLiteral("care_type");
inline const QString reproductionForm = QStringLiteral("reproduction_form");

// The two steps of each screen's hint, over the controls the screen passes (null: a control the
// screen does not have; that step is skipped).
std::vector<TourStep> animalDetailSteps(QWidget* reproductionButton, QWidget* vaccineButton);
std::vector<TourStep> animalFormSteps(QWidget* earTagField, QWidget* birthDateField);
std::vector<TourStep> careTypeSteps(QWidget* repeatIntervalField, QWidget* reminderIntervalField);
std::vector<TourStep> reproductionFormSteps(QWidget* eventTypeField, QWidget* resultField);

}  // namespace ScreenHints

// Asks for the hint after the screen's first frame (now, when it is already shown). The steps are
// built then, so they point at the controls the screen has at that time.
void scheduleScreenHint(QWidget* screen, QString screenKey, std::function<std::vector<TourStep>()> steps);

// Call once when the screen opens, after its first frame. Does nothing while a tour is on screen,
// when the hint was seen, or when `screen` is no longer shown.
QCoro::Task<> maybeShowScreenHint(QWidget* screen, QString screenKey, std::vector<TourStep> steps,
                                  OnboardingStore store = {});

}  // namespace koravel
