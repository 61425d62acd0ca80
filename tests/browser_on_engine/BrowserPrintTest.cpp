#include "tests/support/EngineTest.h"
#include "tests/support/PrivateCupsd.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QTimer>
#include <iostream>

namespace navorin::test {
namespace {

TEST(Explore, Dump)
{
    PrivateCupsd cups;
    ASSERT_TRUE(cups.started()) << cups.whyNot().toStdString();
    cups.useFromThisThread();
    QPrinter printer(QPrinter::HighResolution);
    auto dump = [](QWidget* w) {
        for (QObject* o : w->findChildren<QObject*>()) {
            if (!o->objectName().isEmpty() && o->isWidgetType())
                std::cout << o->metaObject()->className() << " " << o->objectName().toStdString() << " "
                          << static_cast<QWidget*>(o)->isEnabled() << "\n";
        }
    };
    {
        QPrintDialog d(&printer);
        d.show();
        dump(&d);
    }
    {
        QPageSetupDialog d(&printer);
        d.show();
        dump(&d);
    }
}

}  // namespace
}  // namespace navorin::test
