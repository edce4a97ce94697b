// The plainest way to run a clock in Qt, for comparison with quelbin's ticks: a window whose
// title a repeating 1000 ms timer (default, coarse) sets to the current time.

#include <QApplication>
#include <QTime>
#include <QTimer>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.resize(240, 80);
    const auto showTime = [&window] {
        window.setWindowTitle(QTime::currentTime().toString(QStringLiteral("hh.mm.ss")));
    };
    showTime();
    QTimer timer;
    timer.setInterval(1000);
    QObject::connect(&timer, &QTimer::timeout, &window, showTime);
    timer.start();
    window.show();
    return app.exec();
}
