#include <QApplication>

#include <gtest/gtest.h>

// GoogleTest reads its flags first; then the Qt application object exists for every test.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Qt WebEngine needs it before the application object exists; other tests do not mind.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
