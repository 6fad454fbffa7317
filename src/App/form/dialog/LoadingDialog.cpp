/*
 * A 200x200 translucent, frameless, modal dialog whose single label plays a loading GIF from
 * resources, scaled to the dialog's size at construction. The dialog owns the movie, and on
 * destruction it detaches the movie from the label before stopping it.
 */
#include "form/dialog/LoadingDialog.h"

#include <QLabel>
#include <QMovie>
#include <QVBoxLayout>

LoadingDialog::LoadingDialog(QWidget* parent) : QDialog(parent) {
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("LoadingDialog"));
    resize(200, 200);
    setWindowTitle(QStringLiteral("Dialog"));
    m_layout = new QVBoxLayout(this);
    m_layout->setObjectName(QStringLiteral("verticalLayout"));
    m_label = new QLabel(QString(), this);
    m_label->setObjectName(QStringLiteral("label"));
    m_layout->addWidget(m_label);

    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setModal(true);
    m_movie = std::make_unique<QMovie>(QStringLiteral(":/resource/image/gif/loading.gif"));
    // Scales the animation to the 200x200 size set above; resizing the dialog later doesn't
    // rescale it.
    m_movie->setScaledSize(size());
    m_label->setMovie(m_movie.get());
    m_movie->start();
}

LoadingDialog::~LoadingDialog() {
    // The label must not paint a movie that is gone.
    m_label->setMovie(nullptr);
    m_movie->stop();
}
