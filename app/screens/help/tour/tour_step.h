#pragma once
// One step of a guided tour or a screen hint: what the bubble says and which control it points at.
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <chrono>
#include <functional>
#include <optional>
#include <vector>

#include "ui_kit/tour_anchors.h"

namespace koravel {

struct TourStep {
    QString id;  // not shown
    QString title;
    QString body;
    // The control pointed at: a registered anchor (the guided tour) or a screen's own control (the
    // screen hints). Neither: the bubble is shown in the middle without a spotlight.
    std::optional<TourAnchor> anchor{};
    QPointer<QWidget> control{};
    bool ownControl = false;   // points at `control`, even after it has died (then it is not found)
    std::optional<int> tab{};  // the shell destination to bring to front first
    double spotlightMargin = 6;
    double cornerRadius = 14;

    bool pointsAtSomething() const { return anchor.has_value() || ownControl; }
    // The control that carries the step's target now, or null.
    QWidget* target() const { return anchor ? TourAnchors::of(*anchor) : control.data(); }

    // A step of a screen hint, pointing at one of the screen's controls (null: a control the screen
    // does not have, as a male animal's reproduction button; the step is then skipped).
    static TourStep at(QWidget* control, QString id, QString title, QString body)
    {
        return {.id = std::move(id),
                .title = std::move(title),
                .body = std::move(body),
                .control = control,
                .ownControl = true};
    }
};

// Brings a shell destination to front; completes once it has been laid out.
using TourHost = std::function<QCoro::Task<>(int tab)>;

inline constexpr std::chrono::milliseconds guidedTourAnchorTimeout{2000};
inline constexpr std::chrono::milliseconds screenHintAnchorTimeout{1200};

}  // namespace koravel
