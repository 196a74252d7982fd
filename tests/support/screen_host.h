#pragma once
// A window for screen tests: a page stack (the screen is its first page) and the transient
// messages over it, as the app's root provides them.
#include <QVBoxLayout>
#include <QWidget>

#include "ui_kit/page_stack.h"
#include "ui_kit/transient_messages.h"

namespace koravel::test {

class ScreenHost : public QWidget {
public:
    explicit ScreenHost(QSize size = {1100, 800})
    {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        stack = new PageStack(this);
        column->addWidget(stack);
        messages = new TransientMessages(this);
        resize(size);
    }

    // Shows `screen` as the first page and the window itself.
    template <typename Screen>
    Screen* open(Screen* screen)
    {
        stack->setFirstPage(screen);
        show();
        return screen;
    }

    PageStack* stack;
    TransientMessages* messages;
};

}  // namespace koravel::test
