/*
 * Sets up fixed-size windows, their placement and tab order, and keeps text colours readable on
 * the current palette. SetFixedWindow and FollowPalette each create a helper object that has the
 * widget as its parent and filters the widget's events. Each helper does its work once at creation
 * and again on the events that can change the layout or the colours: one refits the window, the
 * other re-adjusts the palette. The colour functions use WCAG 2 relative luminance: ContrastRatio
 * compares two colours, and ReadableOn changes only a colour's HSL lightness until the ratio
 * reaches ReadableContrast.
 */
#include "desktop/WindowLook.h"

#include <QApplication>
#include <QEvent>
#include <QLayout>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <utility>

namespace platform {
namespace {

// Turns a 0 to 1 sRGB channel into linear light: a straight segment up to 0.04045 and a power
// curve above it.
double LinearChannel(double channel) {
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

// The weights add up to 1, so white gives 1 and black gives 0.
double RelativeLuminance(const QColor& colour) {
    const QColor rgb = colour.toRgb();
    return 0.2126 * LinearChannel(rgb.redF()) + 0.7152 * LinearChannel(rgb.greenF()) +
           0.0722 * LinearChannel(rgb.blueF());
}

// Keeps hue, saturation and alpha and replaces only the lightness, so ReadableOn never changes the
// hue.
QColor WithLightness(const QColor& colour, double lightness) {
    const QColor hsl = colour.toHsl();
    return QColor::fromHslF(hsl.hslHueF(), hsl.hslSaturationF(), static_cast<float>(lightness),
                            hsl.alphaF())
        .toRgb();
}

// Keeps a window at its design size or at what its layout needs, whichever is larger, each
// time the layout's needs may have changed.
class WindowFit final : public QObject {
public:
    // Qt deletes the filter along with its parent window. Fitting at once gives the window its
    // size before any event arrives.
    WindowFit(QWidget* window, QSize designSize) : QObject(window), designSize_(designSize) {
        window->installEventFilter(this);
        fit(window);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::LayoutRequest:
        case QEvent::FontChange:
        case QEvent::StyleChange:
        case QEvent::Show:
            fit(static_cast<QWidget*>(watched));
            break;
        default:
            break;
        }
        // Returning false lets the window still handle the event itself.
        return false;
    }

private:
    void fit(QWidget* window) const {
        QSize needed = designSize_;
        if (QLayout* layout = window->layout()) {
            // Activating first makes totalMinimumSize reflect the current contents. For example, a
            // design size of 400x300 with a layout that needs 420x280 gives 420x300.
            layout->activate();
            needed = needed.expandedTo(layout->totalMinimumSize());
        }
        // When the size already matches, setFixedSize is skipped, so repeated layout requests do
        // no work.
        if (window->minimumSize() != needed || window->maximumSize() != needed)
            window->setFixedSize(needed);
    }

    QSize designSize_;
};

// Applies a palette adjustment again whenever the palette the widget inherits may have
// changed.
class PaletteFollower final : public QObject {
public:
    PaletteFollower(QWidget* widget, std::function<void(QPalette&)> adjust)
        : QObject(widget), adjust_(std::move(adjust)) {
        widget->installEventFilter(this);
        apply(widget);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::PaletteChange:
        case QEvent::ApplicationPaletteChange:
        case QEvent::StyleChange:
            apply(static_cast<QWidget*>(watched));
            break;
        default:
            break;
        }
        return false;
    }

private:
    void apply(QWidget* widget) {
        // The setPalette calls below send this widget palette events, which would otherwise
        // re-enter apply.
        if (applying_)
            return;
        applying_ = true;
        // Back to what the widget inherits, so that the adjustment starts from the desktop's
        // colours and not from its own earlier result.
        widget->setPalette(QPalette());
        QPalette palette = widget->palette();
        adjust_(palette);
        widget->setPalette(palette);
        applying_ = false;
    }

    std::function<void(QPalette&)> adjust_;
    bool applying_ = false;
};

} // namespace

void SetFixedWindow(QWidget* window, QSize clientSize, TitleButtons buttons, WindowRole role) {
    const Qt::WindowType type = role == WindowRole::Dialog ? Qt::Dialog : Qt::Window;
    Qt::WindowFlags flags = type | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    switch (buttons) {
    case TitleButtons::None:
        break;
    case TitleButtons::Close:
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
        break;
    case TitleButtons::MinimizeClose:
        flags |=
            Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint;
        break;
    }
    window->setWindowFlags(flags);
    // The window owns the filter as its QObject parent, so nothing needs to keep or delete it.
    new WindowFit(window, clientSize);
}

void CenterOnScreen(QWidget* window) {
    QScreen* screen = window->screen() ? window->screen() : QApplication::primaryScreen();
    // If there is neither the window's screen nor a primary screen, the window is left where it
    // is.
    if (!screen)
        return;
    // The frame geometry includes the title bar, so the whole window is centred and not just its
    // client area.
    QRect frame = window->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    window->move(frame.topLeft());
}

void SetTabOrder(const QList<QWidget*>& order) {
    // Links each neighbouring pair. A list with fewer than two widgets changes nothing.
    for (qsizetype i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
}

double ContrastRatio(const QColor& first, const QColor& second) {
    const double a = RelativeLuminance(first);
    const double b = RelativeLuminance(second);
    // The 0.05 offsets bound the ratio: black on white gives (1 + 0.05) / (0 + 0.05) = 21, and
    // equal luminances give 1.
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

QColor ReadableOn(const QColor& colour, const QColor& background) {
    if (ContrastRatio(colour, background) >= ReadableContrast)
        return colour;
    // Towards black on a background that black contrasts with more, else towards white.
    const bool darker =
        ContrastRatio(Qt::black, background) >= ContrastRatio(Qt::white, background);
    const QColor extreme = darker ? QColor(Qt::black) : QColor(Qt::white);
    // If even pure black or white falls short, no lightness of this colour can pass, so the
    // extreme is the closest result available.
    if (ContrastRatio(extreme, background) < ReadableContrast)
        return extreme;
    // The lightness nearest the colour's own that still reads: found by halving the range
    // between the colour's lightness (too weak) and the extreme's (strong enough).
    double weak = colour.toHsl().lightnessF();
    double strong = darker ? 0.0 : 1.0;
    // Twenty halvings narrow the range to less than a millionth of the lightness scale. strong
    // only ever moves to a value that passed, so the returned colour reads.
    for (int step = 0; step < 20; ++step) {
        const double middle = (weak + strong) / 2;
        if (ContrastRatio(WithLightness(colour, middle), background) >= ReadableContrast)
            strong = middle;
        else
            weak = middle;
    }
    return WithLightness(colour, strong);
}

void FollowPalette(QWidget* widget, std::function<void(QPalette&)> adjust) {
    new PaletteFollower(widget, std::move(adjust));
}

void UseDesignColour(QPalette& palette, QPalette::ColorRole text, const QColor& design,
                     QPalette::ColorRole background) {
    // The disabled group is left unchanged.
    for (const auto group : {QPalette::Active, QPalette::Inactive})
        palette.setColor(group, text, ReadableOn(design, palette.color(group, background)));
}

} // namespace platform
