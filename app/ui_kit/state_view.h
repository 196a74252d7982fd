#pragma once
// The place of a page's (or a pane's) content while it loads: busy, the failure "Hata: …", a note
// such as "Henüz tür tanımlanmadı", or the content itself.
#include <QStackedWidget>

class QLabel;

namespace koravel {

class ErrorState;

class StateView : public QStackedWidget {
    Q_OBJECT
public:
    explicit StateView(QWidget* parent = nullptr);

    // The content shown by `showContent()`; replaces any earlier one.
    void setContent(QWidget* content);
    QWidget* content() const { return _content; }

    void showBusy();
    // `errorText` is the failure's text form; the line reads "Hata: " and that text.
    void showFailure(const QString& errorText);
    void showNote(const QString& text);
    void showContent();

    bool isBusy() const { return currentWidget() == _busy; }
    bool isShowingContent() const { return _content && currentWidget() == _content; }
    // The failure line while it shows, else empty.
    QString failureText() const;
    // The note while it shows, else empty.
    QString noteText() const;

private:
    void _announce(QWidget* shown);

    QWidget* _busy;
    ErrorState* _failure;
    QLabel* _note;
    QWidget* _content = nullptr;
    bool _stateAsked = false;
};

}  // namespace koravel
