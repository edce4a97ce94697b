// The smallest Qt Widgets program with a window, for comparison with quelbin's start-up time
// and memory: one window holding one label.

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Minimal"));
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel(QStringLiteral("Quelbin"), &window));
    window.show();
    return app.exec();
}
