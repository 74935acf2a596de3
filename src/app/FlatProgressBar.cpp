/*
 * Keeps position, maximum and colour, and asks for a repaint at each change; the fill's width is
 * worked out only when painting.
 */
#include "app/FlatProgressBar.h"

#include "window/FormLayout.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace qv::app {

FlatProgressBar::FlatProgressBar(QWidget* parent) : QWidget(parent) {}

void FlatProgressBar::setMaximum(int value)
{
    maximum_ = value;
    update();
}

void FlatProgressBar::setPosition(int value)
{
    position_ = value;
    update();
}

void FlatProgressBar::setFillColor(int bgr)
{
    // Red sits in the low byte: 0x00FF8000 gives red 0, green 128, blue 255.
    fill_ = QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
    update();
}

double FlatProgressBar::filledFraction() const
{
    return window::filledFraction(position_, maximum_);
}

void FlatProgressBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Mid).lighter(150));
    // Rounded to the nearest pixel: a 201-pixel bar half done fills 101.
    const int filledWidth = static_cast<int>(std::lround(width() * filledFraction()));
    painter.fillRect(0, 0, filledWidth, height(), fill_);
}

}  // namespace qv::app
