#pragma once

#include <QApplication>
#include <QTest>

// Like QTEST_MAIN, but always on the offscreen platform so tests run headless.
#define LARKSPEN_TEST_MAIN(TestClass)                                                    \
    int main(int argc, char *argv[])                                                     \
    {                                                                                    \
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))                              \
            qputenv("QT_QPA_PLATFORM", "offscreen");                                     \
        /* the browser engine needs this before the application exists */               \
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);                      \
        QApplication app(argc, argv);                                                    \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                         \
        TestClass tc;                                                                    \
        QTEST_SET_MAIN_SOURCE_PATH                                                       \
        return QTest::qExec(&tc, argc, argv);                                            \
    }
