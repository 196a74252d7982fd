#pragma once
// The onboarding pages: a pager of short illustrated pages that summarise each part of the app,
// opened over the current page. It closes itself and writes nothing to the onboarding flags.
#include <QWidget>
#include <functional>

class QLabel;
class QPushButton;

namespace koravel {

class OnboardingPager;
class OnboardingIndicators;

class OnboardingScreen : public QWidget {
    Q_OBJECT
public:
    // `startTour`: runs the guided tour; empty, the screen shows no "Rehberli tur" button.
    explicit OnboardingScreen(std::function<void()> startTour = {}, QWidget* parent = nullptr);

    static constexpr int slideMilliseconds = 280;

    int pageCount() const;
    // The page the pager shows or is sliding to.
    int currentIndex() const;
    // True while the pager slides between pages.
    bool isSliding() const;
    // The page at `index` (its scroll area), for tools and tests.
    QWidget* page(int index) const;

    // Slides to the next or previous page; nothing at either end.
    void next();
    void previous();

signals:
    void currentIndexChanged(int index);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void _mainAction();
    void _runTour();
    void _close();
    void _indexChanged(int index);

    std::function<void()> _startTour;
    QLabel* _counter;
    OnboardingPager* _pager;
    OnboardingIndicators* _indicators;
    QPushButton* _main;
    bool _focused = false;
};

}  // namespace koravel
