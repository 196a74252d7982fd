#include "app_main.h"

namespace koravel {

QCoro::Task<QWidget*> appMain(QStringList args, QWidget* parent)
{
    Q_UNUSED(args);
    co_return new QWidget(parent);
}

}  // namespace koravel
