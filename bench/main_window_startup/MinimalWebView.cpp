// The least Qt WebEngine program: one shown view of the page named on the command line.
#include <QApplication>
#include <QUrl>
#include <QWebEngineView>

#include <unistd.h>

int main(int argc, char** argv) {
    // The browser the program starts on a fresh data root in the bench's English locale: the
    // switches BrowserConfig::fromSettings gives when "/Setting/EnableGpu" is not set. The
    // sandbox refuses to start as root; the program then turns it off, and so does this one.
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (!flags.isEmpty())
        flags += ' ';
    flags += "--lang=en-US --disable-plugins --disable-gpu --enable-media-stream "
             "--renderer-process-limit=1";
    if (geteuid() == 0)
        flags += " --no-sandbox";
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    if (argc < 2)
        return 2;
    QWebEngineView view;
    view.resize(1024, 720);
    view.load(QUrl(QString::fromLocal8Bit(argv[1])));
    view.show();
    return app.exec();
}
